// The source preview of the Output Options dialog.
#include "profiles/SourcePreview.h"

#include <algorithm>

#include "engine/Decoder.h"
#include "engine/MediaUtils.h"
#include "profiles/OptionText.h"

namespace zv::profiles {

namespace {

// Shows pictures from the shared decoder and keeps the scrubber in step with them. PreparePreview
// reads duration and frame count, decodes a first picture and then sizes the scrubber. Later,
// ScrubberMoved turns a move into a single step or a seek, and a successful decode ends in
// ShowCurrentFrame, which updates time label, scrubber and picture. Code that moves the scrubber
// triggers ScrubberMoved again, so previewBusy_, scrubberEnabled_ and lastPosition_ together keep
// that from decoding twice. Times are in microseconds.
constexpr int64_t Second = 1000000;

// Clears PreviewBusy however the handler ends.
class BusyScope {
 public:
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  // Resets to false, not to the earlier value, so scopes on one flag must not nest;
  // ShowCurrentFrame tests the flag before opening its own.
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// Fractions are cut, not rounded: 3723456789 gives "01:02:03.456".
std::string FormatTimestamp(int64_t time) {
  const long long seconds = time / Second;
  return engine::Fmt("%.2lld:%.2lld:%.2lld.%.3lld", seconds / 60 / 60, seconds / 60 % 60, seconds % 60,
                     static_cast<long long>(time % Second * 1000 / Second));
}

Rect FitRect(const Rect& source, const Rect& target) {
  const double a = static_cast<double>(source.Width()) / target.Width();
  const double b = static_cast<double>(source.Height()) / target.Height();
  Rect result = target;
  // The larger ratio decides which side is filled. 1920x1080 into 320x240 gives a = 6 and b = 4.5,
  // so the picture is 180 high and c = 30 is taken off top and bottom.
  if (a >= b) {
    const int c = static_cast<int>(RoundHalfEven((target.Height() - source.Height() / a) / 2));
    result.top += c;
    result.bottom -= c;
  } else {
    const int c = static_cast<int>(RoundHalfEven((target.Width() - source.Width() / b) / 2));
    result.left += c;
    result.right -= c;
  }
  return result;
}

SourcePreview::SourcePreview(OutputOptionsView& view, engine::Decoder& decoder)
    : view_(view), decoder_(decoder), frameBitmap_(0, 0, engine::PixelFormat::pf24bit) {}

int SourcePreview::FirstVideoStream() const { return decoder_.FirstVideoStreamIndex(); }

void SourcePreview::SetScrubberEnabled(bool enabled) {
  scrubberEnabled_ = enabled;
  view_.SetEnabled(OptionControl::Scrubber, enabled);
}

void SourcePreview::ResetPreview() {
  sourceDuration_ = 0;
  frameCount_ = 0;
  currentTime_ = 0;
  frameBitmap_.SetSize(0, 0);
  view_.FillPreviewBlack();
  // Disabled before the position changes, so that the resulting notification is ignored.
  // ConfigureScrubber then records position 0 as the last one.
  SetScrubberEnabled(false);
  view_.SetScrubberPosition(0);
  ConfigureScrubber();
  view_.SetLabel(OptionControl::PreviewTime, FormatTimestamp(0) + " ");
}

void SourcePreview::PreparePreview() {
  const bool hasVideo = decoder_.VideoStreamCount() > 0;
  SetScrubberEnabled(decoder_.FormatName() != "image2" && hasVideo);

  engine::FileStreamInfo fileInfo{};
  decoder_.GetFileStreamInfo(fileInfo);
  sourceDuration_ = fileInfo.duration;

  engine::VideoStreamInfo videoInfo{};
  if (hasVideo && decoder_.GetVideoStreamInfo(videoInfo) && videoInfo.frameRateDen > 0) {
    // The stream's own duration wins over the file's. Ten seconds at 30000/1001 make 299.7, so 300
    // frames.
    const int64_t d = videoInfo.durationUS > 0 ? videoInfo.durationUS : sourceDuration_;
    // An unknown duration (-1) must not give a negative count.
    frameCount_ = static_cast<int>(std::max<int64_t>(
        0, RoundHalfEven(static_cast<double>(d) / Second * videoInfo.frameRateNum / videoInfo.frameRateDen)));
  }
  // A view that shows no picture gets none decoded: no decoder is opened and
  // no picture memory taken for it.
  if (hasVideo && view_.ShowsPreview()) StepForward();
  // Must follow the first picture, which placed the scrubber against the old maximum; this
  // rescales it to the frame count.
  ConfigureScrubber();
}

void SourcePreview::ConfigureScrubber() {
  const bool enabled = scrubberEnabled_;
  SetScrubberEnabled(false);
  int max = view_.ScrubberMax();
  // Keeps the relative place when the maximum changes: 50 of 100 becomes 150 of 300. A maximum of
  // 0 counts as the start.
  const double p = max > 0 ? static_cast<double>(view_.ScrubberPosition()) / max : 0;
  if (frameCount_ > 0) {
    view_.SetScrubberMax(frameCount_);
    max = view_.ScrubberMax();
  }
  view_.SetScrubberTickFrequency(max <= 10 ? 1 : max / 10);
  view_.SetScrubberPageSize(max <= 9 ? 2 : max >= 100 ? max / 20 : 5);
  view_.SetScrubberPosition(static_cast<int>(RoundHalfEven(p * max)));
  lastPosition_ = view_.ScrubberPosition();
  SetScrubberEnabled(enabled);
  view_.SetScrubberSliderVisible(enabled);
}

void SourcePreview::ShowCurrentFrame() {
  const int64_t pts = decoder_.FramePTS();
  currentTime_ = pts == AV_NOPTS_VALUE ? 0 : pts;
  view_.SetLabel(OptionControl::PreviewTime, FormatTimestamp(currentTime_) + " ");
  // While ScrubberMoved runs the flag is already set, so the scrubber stays where the user put it.
  if (!previewBusy_ && sourceDuration_ > 0) {
    BusyScope busy(previewBusy_);
    const int max = view_.ScrubberMax();
    const int64_t at = RoundHalfEven(static_cast<double>(max) * currentTime_ / sourceDuration_);
    view_.SetScrubberPosition(static_cast<int>(std::min<int64_t>(max, at)));
  }
  // An empty bitmap must not reach FitRect, whose divisions need a real size.
  if (decoder_.CopyToBitmap(frameBitmap_) && frameBitmap_.Width() * frameBitmap_.Height() != 0)
    view_.DrawPreview(frameBitmap_, FitRect({0, 0, frameBitmap_.Width(), frameBitmap_.Height()}, view_.PreviewArea()));
}

void SourcePreview::StepForward() {
  if (decoder_.Decode(FirstVideoStream())) ShowCurrentFrame();
}

void SourcePreview::StepBack() {
  if (decoder_.DecodePreviousFrame(FirstVideoStream())) ShowCurrentFrame();
}

void SourcePreview::SeekPreview(int64_t target) {
  if (decoder_.DecodeAt(target, FirstVideoStream())) ShowCurrentFrame();
}

void SourcePreview::ScrubberMoved() {
  if (previewBusy_ || !scrubberEnabled_ || !view_.ShowsPreview() || decoder_.VideoStreamCount() <= 0) return;
  const int position = view_.ScrubberPosition();
  if (position == lastPosition_) return;
  BusyScope busy(previewBusy_);
  const int max = view_.ScrubberMax();
  const int64_t target =
      max < 1 ? 0 : RoundHalfEven(static_cast<double>(position) / max * static_cast<double>(sourceDuration_));
  // Neighbouring positions step one frame; others seek by time, so 150 of 300 in a 10 second
  // source seeks to 5000000.
  if (position == lastPosition_ + 1)
    StepForward();
  else if (position == lastPosition_ - 1)
    StepBack();
  else
    SeekPreview(target);
  // Updated even when decoding failed, so the same position is not tried again.
  lastPosition_ = view_.ScrubberPosition();
}

void SourcePreview::Hide() { view_.SetScrubberMax(0); }

}  // namespace zv::profiles
