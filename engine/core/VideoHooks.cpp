#include "VideoHooks.h"

#include "Deinterlace.h"
#include "FFLog.h"
#include "FormatConverter.h"

namespace zv {
namespace {

// Hands the picture to a bitmap hook through AConverter and writes the
// bitmap back when the hook leaves Update set. Returns whether the bitmap
// now shows the picture as it is.
bool RunBitmapHook(TCustomFFmpeg& AFF, const TVideoHookCallback& AHook, TFormatConverter& AConverter, bool& AStopped,
                   AVFrame* APicture, int64_t APts, int AFrameNumber) {
  const auto format = static_cast<AVPixelFormat>(APicture->format);
  if (!AConverter.ToRGB(PictureOf(APicture), format, APicture->width, APicture->height, true)) {
    FFLogger().Log(&AFF, llError, AConverter.LastErrMsg());
    AStopped = true;
    return false;
  }
  bool stop = false, update = true;
  try {
    AHook(&AFF, &AConverter.Bitmap(), stop, update, APts, AFrameNumber);
  } catch (const std::exception& e) {
    FFLogger().Log(&AFF, llError, std::string("Error occurs VideoHook event: ") + e.what());
    update = false;
  }
  if (stop) AStopped = true;
  if (!update) return false;
  AConverter.BitmapToPicture();
  if (!AConverter.FromRGB(PictureOf(APicture), format, APicture->width, APicture->height)) {
    FFLogger().Log(&AFF, llError, AConverter.LastErrMsg());
    AStopped = true;
    return false;
  }
  return true;
}

}  // namespace

void PreProcessVideoFrame(TCustomFFmpeg& AFF, TInputStream& AIst, AVFrame* AFrame) {
  ++AIst.DecodedPictures;
  const int64_t pts = AIst.Pts;
  const bool inputHook = AFF.OnVideoInputHook && !AFF.VideoInputHookStopped;
  if (!AFF.DoDeinterlace && !AFF.OnFrameInputHook && !inputHook && !AFF.UsingVHook) return;
  // The decoder may still refer to its pictures: everything below works on
  // a picture of our own.
  if (ff::av_frame_make_writable(AFrame) < 0) {
    FFLogger().Log(&AFF, llError, "hook buf malloc error in pre_process_video_frame().");
    return;
  }
  const auto format = static_cast<AVPixelFormat>(AFrame->format);
  if (AFF.DoDeinterlace) {
    const TPicture picture = PictureOf(AFrame);
    if (DeinterlacePicture(picture, picture, format, AFrame->width, AFrame->height) < 0)
      FFLogger().Log(&AFF, llWarning, "Deinterlacing failed.");
  }
  const int counter = static_cast<int>(AIst.DecodedPictures);
  if (AFF.OnFrameInputHook) AFF.OnFrameInputHook(&AFF, AFrame, pts, AFrame->height, AFrame->width, counter, format);
  if (inputHook)
    RunBitmapHook(AFF, AFF.OnVideoInputHook, *AFF.HookConverter, AFF.VideoInputHookStopped, AFrame, pts, counter);
  else if (AFF.UsingVHook) {
    TFrameHookPicture picture{};
    for (int i = 0; i < 4; ++i) {
      picture.data[i] = AFrame->data[i];
      picture.linesize[i] = AFrame->linesize[i];
    }
    FrameHookProcess(AFF.FrameHooks, &picture, format, AFrame->width, AFrame->height, pts);
  }
}

bool RunOutputHooks(TCustomFFmpeg& AFF, TOutputStream& AOst, AVFrame* APicture) {
  const bool outputHook = AFF.OnVideoOutputHook && !AFF.VideoOutputHookStopped;
  if (!outputHook && !AFF.OnFrameOutputHook) return false;
  if (ff::av_frame_make_writable(APicture) < 0) {
    FFLogger().Log(&AFF, llError, "hook buf malloc error.");
    return false;
  }
  const int64_t pts = ff::av_rescale_q(APicture->pts, AOst.EncCtx->time_base, AVRational{1, AV_TIME_BASE});
  const int frameNumber = static_cast<int>(AOst.FrameNumber + 1);
  bool current = false;
  if (outputHook)
    current = RunBitmapHook(AFF, AFF.OnVideoOutputHook, *AFF.PreviewConverter, AFF.VideoOutputHookStopped, APicture,
                            pts, frameNumber);
  if (AFF.OnFrameOutputHook) {
    AFF.OnFrameOutputHook(&AFF, APicture, pts, APicture->height, APicture->width, frameNumber,
                          static_cast<AVPixelFormat>(APicture->format));
    current = false;  // the frame hook may have changed the picture after the bitmap was made
  }
  return current;
}

void UpdatePreview(TCustomFFmpeg& AFF, const AVFrame* APicture, bool ABitmapCurrent, int64_t APts, int AFrameNumber) {
  bool callback, convert;
  std::shared_ptr<TPreviewer> previewer;
  {
    std::lock_guard lock(PreviewLock());
    const uint8_t flags = AFF.PreviewFlags;
    callback = (flags & 2) && AFF.OnPreviewBitmap;
    if (!callback && !(flags & 1)) return;
    const int64_t now = ff::av_gettime();
    if (now - AFF.LastPreviewTime <= AFF.PreviewInterval) return;
    AFF.LastPreviewTime = now;
    convert = !ABitmapCurrent || AFF.PreviewFlagsChanged;
    AFF.PreviewFlagsChanged = false;
    // The window only when the bitmap callback does not take the picture.
    if (!callback) {
      if (!AFF.Previewer) AFF.Previewer = CreatePreviewer();
      previewer = AFF.Previewer;
    }
  }
  TFormatConverter& converter = *AFF.PreviewConverter;
  const bool ok = !convert || converter.ToRGB(PictureOf(APicture), static_cast<AVPixelFormat>(APicture->format),
                                              APicture->width, APicture->height, true);
  if (!ok) FFLogger().Log(&AFF, llError, converter.LastErrMsg());

  // The picture goes out without the lock: the receiver may be the main
  // thread, which may itself be changing the flags.
  uint8_t clear = 0;
  if (callback) {
    if (ok)
      AFF.OnPreviewBitmap(&AFF, &converter.Bitmap(), APts, AFrameNumber);
    else
      clear = 2;
  } else if (!ok || !previewer || !previewer->ShowFrame(converter.Bitmap(), AFrameNumber, APts)) {
    clear = 1;
  }
  if (!clear) return;
  // Freed once the lock is released: a window is destroyed in the main
  // thread, which may be waiting for this lock.
  std::shared_ptr<TPreviewer> released;
  std::lock_guard lock(PreviewLock());
  AFF.PreviewFlags &= static_cast<uint8_t>(~clear);
  if (clear & 1) released = std::move(AFF.Previewer);
}

}  // namespace zv
