/*
 * Holds the installed previewer factory behind a lock and runs the windowless previewer's display
 * step in the main thread.
 */
#include "engine/Previewer.h"

#include <mutex>

#include "engine/Bitmap.h"
#include "engine/MainThread.h"
#include "engine/MediaUtils.h"

namespace zv::engine {
namespace {
std::mutex gFactoryLock;
PreviewerFactory gFactory;
}  // namespace

bool HeadlessPreviewer::ShowFrame(const Bitmap& bitmap, int givenFrameNumber, int64_t givenTime) {
  if (closed) return false;
  CallInMainThread([&] {
    // Asked again because closed may be set while the step waits for the main thread.
    if (closed) return;
    // Later pictures of another size leave width and height unchanged.
    if (shown++ == 0) {
      width = bitmap.Width();
      height = bitmap.Height();
    }
    frameNumber = givenFrameNumber;
    time = givenTime;
    caption = FormatTime(givenTime);
    if (onShow) onShow(*this);
  });
  return !closed;
}

void SetPreviewerFactory(PreviewerFactory factory) {
  std::lock_guard lock(gFactoryLock);
  gFactory = std::move(factory);
}

std::unique_ptr<Previewer> CreatePreviewer() {
  std::lock_guard lock(gFactoryLock);
  return gFactory ? gFactory() : nullptr;
}

}  // namespace zv::engine
