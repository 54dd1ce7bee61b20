// The source preview of the Output Options dialog.
#include "SourcePreview.h"

#include <algorithm>

#include "FFDecode.h"
#include "FFUtils.h"
#include "OptionText.h"

namespace zv {

namespace {

constexpr int64_t Second = 1000000;

// Clears PreviewBusy however the handler ends.
class TBusyScope {
 public:
  explicit TBusyScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TBusyScope() { FFlag = false; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

std::string FormatTimestamp(int64_t ATime) {
  const long long seconds = ATime / Second;
  return Fmt("%.2lld:%.2lld:%.2lld.%.3lld", seconds / 60 / 60, seconds / 60 % 60, seconds % 60,
             static_cast<long long>(ATime % Second * 1000 / Second));
}

TRect FitRect(const TRect& ASource, const TRect& ATarget) {
  const double a = static_cast<double>(ASource.Width()) / ATarget.Width();
  const double b = static_cast<double>(ASource.Height()) / ATarget.Height();
  TRect result = ATarget;
  if (a >= b) {
    const int c = static_cast<int>(RoundHalfEven((ATarget.Height() - ASource.Height() / a) / 2));
    result.Top += c;
    result.Bottom -= c;
  } else {
    const int c = static_cast<int>(RoundHalfEven((ATarget.Width() - ASource.Width() / b) / 2));
    result.Left += c;
    result.Right -= c;
  }
  return result;
}

TSourcePreview::TSourcePreview(TOptionsView& AView, TFFDecoder& ADecoder)
    : FView(AView), FDecoder(ADecoder), FFrameBitmap(0, 0, TPixelFormat::pf24bit) {}

int TSourcePreview::FirstVideoStream() const { return FDecoder.FirstVideoStreamIndex(); }

void TSourcePreview::SetScrubberEnabled(bool AEnabled) {
  FScrubberEnabled = AEnabled;
  FView.SetEnabled(TOptionControl::trcPreview, AEnabled);
}

void TSourcePreview::ResetPreview() {
  FSourceDuration = 0;
  FFrameCount = 0;
  FCurrentTime = 0;
  FFrameBitmap.SetSize(0, 0);
  FView.FillPreviewBlack();
  SetScrubberEnabled(false);
  FView.SetScrubberPosition(0);
  ConfigureScrubber();
  FView.SetLabel(TOptionControl::lblPTS, FormatTimestamp(0) + " ");
}

void TSourcePreview::PreparePreview() {
  const bool hasVideo = FDecoder.VideoStreamCount() > 0;
  SetScrubberEnabled(FDecoder.FormatName() != "image2" && hasVideo);

  TFileStreamInfo fileInfo{};
  FDecoder.GetFileStreamInfo(fileInfo);
  FSourceDuration = fileInfo.Duration;

  TVideoStreamInfo videoInfo{};
  if (hasVideo && FDecoder.GetVideoStreamInfo(videoInfo) && videoInfo.FrameRateDen > 0) {
    const int64_t d = videoInfo.DurationUS > 0 ? videoInfo.DurationUS : FSourceDuration;
    // An unknown duration (-1) must not give a negative count.
    FFrameCount = static_cast<int>(std::max<int64_t>(
        0, RoundHalfEven(static_cast<double>(d) / Second * videoInfo.FrameRateNum / videoInfo.FrameRateDen)));
  }
  if (hasVideo) StepForward();
  ConfigureScrubber();
}

void TSourcePreview::ConfigureScrubber() {
  const bool enabled = FScrubberEnabled;
  SetScrubberEnabled(false);
  int max = FView.ScrubberMax();
  const double p = max > 0 ? static_cast<double>(FView.ScrubberPosition()) / max : 0;
  if (FFrameCount > 0) {
    FView.SetScrubberMax(FFrameCount);
    max = FView.ScrubberMax();
  }
  FView.SetScrubberTickFrequency(max <= 10 ? 1 : max / 10);
  FView.SetScrubberPageSize(max <= 9 ? 2 : max >= 100 ? max / 20 : 5);
  FView.SetScrubberPosition(static_cast<int>(RoundHalfEven(p * max)));
  FLastPosition = FView.ScrubberPosition();
  SetScrubberEnabled(enabled);
  FView.SetScrubberSliderVisible(enabled);
}

void TSourcePreview::ShowCurrentFrame() {
  const int64_t pts = FDecoder.FramePTS();
  FCurrentTime = pts == AV_NOPTS_VALUE ? 0 : pts;
  FView.SetLabel(TOptionControl::lblPTS, FormatTimestamp(FCurrentTime) + " ");
  if (!FPreviewBusy && FSourceDuration > 0) {
    TBusyScope busy(FPreviewBusy);
    const int max = FView.ScrubberMax();
    const int64_t at = RoundHalfEven(static_cast<double>(max) * FCurrentTime / FSourceDuration);
    FView.SetScrubberPosition(static_cast<int>(std::min<int64_t>(max, at)));
  }
  if (FDecoder.CopyToBitmap(FFrameBitmap) && FFrameBitmap.Width() * FFrameBitmap.Height() != 0)
    FView.DrawPreview(FFrameBitmap,
                      FitRect({0, 0, FFrameBitmap.Width(), FFrameBitmap.Height()}, FView.PreviewArea()));
}

void TSourcePreview::StepForward() {
  if (FDecoder.Decode(FirstVideoStream())) ShowCurrentFrame();
}

void TSourcePreview::StepBack() {
  if (FDecoder.DecodePreviousFrame(FirstVideoStream())) ShowCurrentFrame();
}

void TSourcePreview::SeekPreview(int64_t ATarget) {
  if (FDecoder.DecodeAt(ATarget, FirstVideoStream())) ShowCurrentFrame();
}

void TSourcePreview::trcPreviewChange() {
  if (FPreviewBusy || !FScrubberEnabled || FDecoder.VideoStreamCount() <= 0) return;
  const int position = FView.ScrubberPosition();
  if (position == FLastPosition) return;
  TBusyScope busy(FPreviewBusy);
  const int max = FView.ScrubberMax();
  const int64_t target =
      max < 1 ? 0 : RoundHalfEven(static_cast<double>(position) / max * static_cast<double>(FSourceDuration));
  if (position == FLastPosition + 1)
    StepForward();
  else if (position == FLastPosition - 1)
    StepBack();
  else
    SeekPreview(target);
  FLastPosition = FView.ScrubberPosition();
}

void TSourcePreview::FormHide() { FView.SetScrubberMax(0); }

}  // namespace zv
