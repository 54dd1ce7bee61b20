// The application exception handler's entry for the Qt views: every user
// action a view forwards to a controller runs inside Guarded, so an
// exception that escapes it reaches the one handler instead of unwinding
// through Qt's event loop.
#pragma once

#include <exception>
#include <functional>

namespace zv::ui {

using TExceptionHandler = std::function<void(const std::exception&)>;

// Installs the handler (nullptr: exceptions are dropped).
void SetExceptionHandler(TExceptionHandler AHandler);

// Hands AError to the installed handler.
void HandleException(const std::exception& AError);

// Runs ACall; an exception it throws goes to the handler.
void Guarded(const std::function<void()>& ACall);

}  // namespace zv::ui
