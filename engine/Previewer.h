// The realtime preview of a running conversion: a window that shows each
// previewed picture unscaled, with its time as the caption. The engine only
// knows this interface; the program installs the factory of its window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zv::engine {

class Bitmap;

class Previewer {
 public:
  virtual ~Previewer() = default;
  // Shows the bitmap (in the main thread) unless the user closed the window;
  // false tells the core to switch its preview off.
  virtual bool ShowFrame(const Bitmap& bitmap, int frameNumber, int64_t time) = 0;
  // Set when the user closed the window.
  std::atomic<bool> closed{false};
};

// A previewer without a window (for programs without a display, and for
// tests): the display step keeps what it was given. Close() stands for the
// user closing the window.
class HeadlessPreviewer : public Previewer {
 public:
  bool ShowFrame(const Bitmap& bitmap, int frameNumber, int64_t time) override;
  void Close() { closed = true; }

  // Runs at the end of each display step, in the main thread.
  std::function<void(HeadlessPreviewer&)> onShow;

  // What the display step kept (read them in the main thread, or once the
  // task has ended).
  int shown = 0;
  int frameNumber = 0;
  int64_t time = 0;
  int width = 0, height = 0;  // of the first picture, as a window would be
  std::string caption;        // the picture's time, as a window would show it
};

using PreviewerFactory = std::function<std::unique_ptr<Previewer>()>;
void SetPreviewerFactory(PreviewerFactory factory);
// The installed factory's previewer, or nullptr when none is installed.
std::unique_ptr<Previewer> CreatePreviewer();

}  // namespace zv::engine
