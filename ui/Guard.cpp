// The application exception handler's entry for the Qt views.
#include "Guard.h"

#include <stdexcept>
#include <utility>

namespace zv::ui {
namespace {
TExceptionHandler gHandler;
}  // namespace

void SetExceptionHandler(TExceptionHandler AHandler) { gHandler = std::move(AHandler); }

void HandleException(const std::exception& AError) {
  if (gHandler) gHandler(AError);
}

void Guarded(const std::function<void()>& ACall) {
  try {
    ACall();
  } catch (const std::exception& error) {
    HandleException(error);
  } catch (...) {
    HandleException(std::runtime_error("Unknown error"));
  }
}

}  // namespace zv::ui
