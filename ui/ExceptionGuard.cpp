// The application exception handler's entry for the Qt views.
#include "ui/ExceptionGuard.h"

#include <stdexcept>
#include <utility>

namespace zv::ui {
namespace {
ExceptionHandler gHandler;
}  // namespace

void SetExceptionHandler(ExceptionHandler handler) { gHandler = std::move(handler); }

void HandleException(const std::exception& error) {
  if (gHandler) gHandler(error);
}

void Guarded(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    HandleException(error);
  } catch (...) {
    HandleException(std::runtime_error("Unknown error"));
  }
}

}  // namespace zv::ui
