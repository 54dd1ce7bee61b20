#include "Previewer.h"

#include <mutex>

namespace zv {
namespace {
std::mutex gFactoryLock;
TPreviewerFactory gFactory;
}  // namespace

void SetPreviewerFactory(TPreviewerFactory AFactory) {
  std::lock_guard lock(gFactoryLock);
  gFactory = std::move(AFactory);
}

std::unique_ptr<TPreviewer> CreatePreviewer() {
  std::lock_guard lock(gFactoryLock);
  return gFactory ? gFactory() : nullptr;
}

}  // namespace zv
