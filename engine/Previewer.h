// The realtime preview of a running conversion: a window that shows each
// previewed picture unscaled, with its time as the caption. The engine only
// knows this interface; the program installs the factory of its window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zv {

class TBitmap;

class TPreviewer {
 public:
  virtual ~TPreviewer() = default;
  // Shows the bitmap (in the main thread) unless the user closed the window;
  // false tells the core to switch its preview off.
  virtual bool ShowFrame(const TBitmap& ABitmap, int AFrameNumber, int64_t ATime) = 0;
  // Set when the user closed the window.
  std::atomic<bool> Closed{false};
};

using TPreviewerFactory = std::function<std::unique_ptr<TPreviewer>()>;
void SetPreviewerFactory(TPreviewerFactory AFactory);
std::unique_ptr<TPreviewer> CreatePreviewer();

}  // namespace zv
