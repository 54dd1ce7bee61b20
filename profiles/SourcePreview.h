// The Output Options dialog's preview of its source: one picture at a time
// from the shared decoder, its time, and a scrubber spanning the frames.
// Stepping the scrubber by one decodes one frame forward or back; a larger
// move seeks and decodes up to the chosen time.
#pragma once

#include <cstdint>
#include <string>

#include "Bitmap.h"
#include "OptionsView.h"

namespace zv {

class TFFDecoder;

// "hh:mm:ss.mmm" of microseconds.
std::string FormatTimestamp(int64_t ATime);

// ASource's shape fitted into ATarget, centred: full width or full height.
TRect FitRect(const TRect& ASource, const TRect& ATarget);

class TSourcePreview {
 public:
  TSourcePreview(TOptionsView& AView, TFFDecoder& ADecoder);
  TSourcePreview(const TSourcePreview&) = delete;
  TSourcePreview& operator=(const TSourcePreview&) = delete;

  void ResetPreview();
  // Once, when the dialog is created: scrubber, duration, frame count and
  // the first picture.
  void PreparePreview();
  void ConfigureScrubber();
  void ShowCurrentFrame();
  void StepForward();
  void StepBack();
  void SeekPreview(int64_t ATarget);

  // The scrubber moved (by the user, or by the logic itself).
  void trcPreviewChange();
  void FormHide();
  void imgPreviewClick() {}

  const TBitmap& FrameBitmap() const { return FFrameBitmap; }
  int64_t SourceDuration() const { return FSourceDuration; }
  int FrameCount() const { return FFrameCount; }
  int64_t CurrentTime() const { return FCurrentTime; }
  int LastPosition() const { return FLastPosition; }
  bool PreviewBusy() const { return FPreviewBusy; }
  bool ScrubberEnabled() const { return FScrubberEnabled; }

 private:
  void SetScrubberEnabled(bool AEnabled);
  int FirstVideoStream() const;

  TOptionsView& FView;
  TFFDecoder& FDecoder;
  TBitmap FFrameBitmap;
  int64_t FSourceDuration = 0;  // microseconds; -1 when unknown
  int FFrameCount = 0;          // 0 when unknown
  int64_t FCurrentTime = 0;
  int FLastPosition = 0;
  // Set while the preview moves the scrubber itself or handles a move, so
  // the scrubber's own notifications start no second decode.
  bool FPreviewBusy = false;
  bool FScrubberEnabled = false;
};

}  // namespace zv
