#include "VideoHooks.h"

#include "FFLog.h"

namespace zv {

void PreProcessVideoFrame(TCustomFFmpeg& AFF, TInputStream& AIst, AVFrame* AFrame) {
  ++AIst.DecodedPictures;
  const int64_t pts = AIst.Pts;
  if (!AFF.OnFrameInputHook) return;
  // The decoder may still refer to its pictures: hooks work on a copy.
  if (ff::av_frame_make_writable(AFrame) < 0) {
    FFLogger().Log(&AFF, llError, "hook buf malloc error in pre_process_video_frame().");
    return;
  }
  AFF.OnFrameInputHook(&AFF, AFrame, pts, AFrame->height, AFrame->width, static_cast<int>(AIst.DecodedPictures),
                       static_cast<AVPixelFormat>(AFrame->format));
}

bool RunOutputHooks(TCustomFFmpeg& AFF, TOutputStream& AOst, AVFrame* APicture) {
  if (!AFF.OnFrameOutputHook) return false;
  if (ff::av_frame_make_writable(APicture) < 0) {
    FFLogger().Log(&AFF, llError, "hook buf malloc error.");
    return false;
  }
  const int64_t pts = ff::av_rescale_q(APicture->pts, AOst.EncCtx->time_base, AVRational{1, AV_TIME_BASE});
  AFF.OnFrameOutputHook(&AFF, APicture, pts, APicture->height, APicture->width, static_cast<int>(AOst.FrameNumber + 1),
                        static_cast<AVPixelFormat>(APicture->format));
  return false;
}

void UpdatePreview(TCustomFFmpeg& AFF, const AVFrame* APicture, bool ABitmapCurrent, int64_t APts, int AFrameNumber) {
  (void)AFF;
  (void)APicture;
  (void)ABitmapCurrent;
  (void)APts;
  (void)AFrameNumber;
}

}  // namespace zv
