// The application exception handler's entry for the Qt views: every user
// action a view forwards to a controller runs inside Guarded, so an
// exception that escapes it reaches the one handler instead of unwinding
// through Qt's event loop.
#pragma once

#include <exception>
#include <functional>

namespace zv::ui {

using ExceptionHandler = std::function<void(const std::exception&)>;

// Installs the handler (nullptr: exceptions are dropped).
void SetExceptionHandler(ExceptionHandler handler);

// Hands error to the installed handler.
void HandleException(const std::exception& error);

// Runs call; an exception it throws goes to the handler.
void Guarded(const std::function<void()>& call);

}  // namespace zv::ui
