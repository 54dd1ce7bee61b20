// The Output Options dialog's preview of its source: one picture at a time
// from the shared decoder, its time, and a scrubber spanning the frames.
// Stepping the scrubber by one decodes one frame forward or back; a larger
// move seeks and decodes up to the chosen time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Bitmap.h"
#include "profiles/OutputOptionsView.h"

namespace zv::engine {
class Decoder;
}  // namespace zv::engine

namespace zv::profiles {

// "hh:mm:ss.mmm" of microseconds.
std::string FormatTimestamp(int64_t time);

// source's shape fitted into target, centred: full width or full height.
Rect FitRect(const Rect& source, const Rect& target);

class SourcePreview {
 public:
  SourcePreview(OutputOptionsView& view, engine::Decoder& decoder);
  SourcePreview(const SourcePreview&) = delete;
  SourcePreview& operator=(const SourcePreview&) = delete;

  void ResetPreview();
  // Once, when the dialog is created: scrubber, duration, frame count and
  // the first picture.
  void PreparePreview();
  void ConfigureScrubber();
  void ShowCurrentFrame();
  void StepForward();
  void StepBack();
  void SeekPreview(int64_t target);

  // The scrubber moved (by the user, or by the logic itself).
  void ScrubberMoved();
  void Hide();
  void PreviewClicked() {}

  const engine::Bitmap& FrameBitmap() const { return frameBitmap_; }
  int64_t SourceDuration() const { return sourceDuration_; }
  int FrameCount() const { return frameCount_; }
  int64_t CurrentTime() const { return currentTime_; }
  int LastPosition() const { return lastPosition_; }
  bool PreviewBusy() const { return previewBusy_; }
  bool ScrubberEnabled() const { return scrubberEnabled_; }

 private:
  void SetScrubberEnabled(bool enabled);
  int FirstVideoStream() const;

  OutputOptionsView& view_;
  engine::Decoder& decoder_;
  engine::Bitmap frameBitmap_;
  int64_t sourceDuration_ = 0;  // microseconds; -1 when unknown
  int frameCount_ = 0;          // 0 when unknown
  int64_t currentTime_ = 0;
  int lastPosition_ = 0;
  // Set while the preview moves the scrubber itself or handles a move, so
  // the scrubber's own notifications start no second decode.
  bool previewBusy_ = false;
  bool scrubberEnabled_ = false;
};

}  // namespace zv::profiles
