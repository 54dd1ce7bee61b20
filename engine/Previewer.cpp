#include "Previewer.h"

#include <mutex>

#include "Bitmap.h"
#include "FFUtils.h"
#include "MainThread.h"

namespace zv {
namespace {
std::mutex gFactoryLock;
TPreviewerFactory gFactory;
}  // namespace

bool THeadlessPreviewer::ShowFrame(const TBitmap& ABitmap, int AFrameNumber, int64_t ATime) {
  if (Closed) return false;
  CallInMainThread([&] {
    if (Closed) return;
    if (Shown++ == 0) {
      Width = ABitmap.Width();
      Height = ABitmap.Height();
    }
    FrameNumber = AFrameNumber;
    Time = ATime;
    Caption = FormatTime(ATime);
    if (OnShow) OnShow(*this);
  });
  return !Closed;
}

void SetPreviewerFactory(TPreviewerFactory AFactory) {
  std::lock_guard lock(gFactoryLock);
  gFactory = std::move(AFactory);
}

std::unique_ptr<TPreviewer> CreatePreviewer() {
  std::lock_guard lock(gFactoryLock);
  return gFactory ? gFactory() : nullptr;
}

}  // namespace zv
