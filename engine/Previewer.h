// The realtime preview of a running conversion: a window that shows each
// previewed picture unscaled, with its time as the caption. The engine only
// knows this interface; the program installs the factory of its window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

// A previewer without a window (for programs without a display, and for
// tests): the display step keeps what it was given. Close() stands for the
// user closing the window.
class THeadlessPreviewer : public TPreviewer {
 public:
  bool ShowFrame(const TBitmap& ABitmap, int AFrameNumber, int64_t ATime) override;
  void Close() { Closed = true; }

  // Runs at the end of each display step, in the main thread.
  std::function<void(THeadlessPreviewer&)> OnShow;

  // What the display step kept (read them in the main thread, or once the
  // task has ended).
  int Shown = 0;
  int FrameNumber = 0;
  int64_t Time = 0;
  int Width = 0, Height = 0;  // of the first picture, as a window would be
  std::string Caption;         // the picture's time, as a window would show it
};

using TPreviewerFactory = std::function<std::unique_ptr<TPreviewer>()>;
void SetPreviewerFactory(TPreviewerFactory AFactory);
// The installed factory's previewer, or nullptr when none is installed.
std::unique_ptr<TPreviewer> CreatePreviewer();

}  // namespace zv
