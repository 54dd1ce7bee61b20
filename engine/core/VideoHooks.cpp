#include "engine/core/VideoHooks.h"

#include "engine/Deinterlace.h"
#include "engine/EngineLog.h"
#include "engine/FormatConverter.h"

namespace zv::engine {
namespace {

// Hands the picture to a bitmap hook through converter and writes the
// bitmap back when the hook leaves Update set. Returns whether the bitmap
// now shows the picture as it is.
bool RunBitmapHook(Transcoder& ff, const VideoHookCallback& hook, FormatConverter& converter, bool& stopped,
                   AVFrame* picture, int64_t pts, int frameNumber) {
  const auto format = static_cast<AVPixelFormat>(picture->format);
  if (!converter.ToRGB(PictureOf(picture), format, picture->width, picture->height, true)) {
    EngineLogger().Log(&ff, LogLevel::Error, converter.LastErrMsg());
    stopped = true;
    return false;
  }
  bool stop = false, update = true;
  try {
    hook(&ff, &converter.Bitmap(), stop, update, pts, frameNumber);
  } catch (const std::exception& e) {
    EngineLogger().Log(&ff, LogLevel::Error, std::string("Error occurs VideoHook event: ") + e.what());
    update = false;
  }
  if (stop) stopped = true;
  if (!update) return false;
  converter.BitmapToPicture();
  if (!converter.FromRGB(PictureOf(picture), format, picture->width, picture->height)) {
    EngineLogger().Log(&ff, LogLevel::Error, converter.LastErrMsg());
    stopped = true;
    return false;
  }
  return true;
}

}  // namespace

void PreProcessVideoFrame(Transcoder& ff, InputStream& ist, AVFrame* frame) {
  ++ist.decodedPictures;
  const int64_t pts = ist.pts;
  const bool inputHook = ff.callbacks.onVideoInputHook && !ff.preview.videoInputHookStopped;
  if (!ff.settings.doDeinterlace && !ff.callbacks.onFrameInputHook && !inputHook && !ff.settings.usingVHook) return;
  // The decoder may still refer to its pictures: everything below works on
  // a picture of our own.
  if (ff::av_frame_make_writable(frame) < 0) {
    EngineLogger().Log(&ff, LogLevel::Error, "hook buf malloc error in pre_process_video_frame().");
    return;
  }
  const auto format = static_cast<AVPixelFormat>(frame->format);
  if (ff.settings.doDeinterlace) {
    const Picture picture = PictureOf(frame);
    if (DeinterlacePicture(picture, picture, format, frame->width, frame->height) < 0)
      EngineLogger().Log(&ff, LogLevel::Warning, "Deinterlacing failed.");
  }
  const int counter = static_cast<int>(ist.decodedPictures);
  if (ff.callbacks.onFrameInputHook)
    ff.callbacks.onFrameInputHook(&ff, frame, pts, frame->height, frame->width, counter, format);
  if (inputHook)
    RunBitmapHook(ff, ff.callbacks.onVideoInputHook, *ff.preview.hookConverter, ff.preview.videoInputHookStopped, frame,
                  pts, counter);
  else if (ff.settings.usingVHook) {
    FrameHookPicture picture{};
    for (int i = 0; i < 4; ++i) {
      picture.data[i] = frame->data[i];
      picture.linesize[i] = frame->linesize[i];
    }
    FrameHookProcess(ff.preview.frameHooks, &picture, format, frame->width, frame->height, pts);
  }
}

bool RunOutputHooks(Transcoder& ff, OutputStream& ost, AVFrame* picture) {
  const bool outputHook = ff.callbacks.onVideoOutputHook && !ff.preview.videoOutputHookStopped;
  if (!outputHook && !ff.callbacks.onFrameOutputHook) return false;
  if (ff::av_frame_make_writable(picture) < 0) {
    EngineLogger().Log(&ff, LogLevel::Error, "hook buf malloc error.");
    return false;
  }
  const int64_t pts = ff::av_rescale_q(picture->pts, ost.encCtx->time_base, AVRational{1, AV_TIME_BASE});
  const int frameNumber = static_cast<int>(ost.frameNumber + 1);
  bool current = false;
  if (outputHook)
    current = RunBitmapHook(ff, ff.callbacks.onVideoOutputHook, *ff.preview.previewConverter,
                            ff.preview.videoOutputHookStopped, picture, pts, frameNumber);
  if (ff.callbacks.onFrameOutputHook) {
    ff.callbacks.onFrameOutputHook(&ff, picture, pts, picture->height, picture->width, frameNumber,
                                   static_cast<AVPixelFormat>(picture->format));
    current = false;  // the frame hook may have changed the picture after the bitmap was made
  }
  return current;
}

void UpdatePreview(Transcoder& ff, const AVFrame* picture, bool bitmapCurrent, int64_t pts, int frameNumber) {
  bool callback, convert;
  std::shared_ptr<Previewer> previewer;
  {
    std::lock_guard lock(PreviewLock());
    const uint8_t flags = ff.preview.previewFlags;
    callback = (flags & 2) && ff.callbacks.onPreviewBitmap;
    if (!callback && !(flags & 1)) return;
    const int64_t now = ff::av_gettime();
    if (now - ff.preview.lastPreviewTime <= ff.run.previewInterval) return;
    ff.preview.lastPreviewTime = now;
    convert = !bitmapCurrent || ff.preview.previewFlagsChanged;
    ff.preview.previewFlagsChanged = false;
    // The window only when the bitmap callback does not take the picture.
    if (!callback) {
      if (!ff.preview.previewer) ff.preview.previewer = CreatePreviewer();
      previewer = ff.preview.previewer;
    }
  }
  FormatConverter& converter = *ff.preview.previewConverter;
  const bool ok = !convert || converter.ToRGB(PictureOf(picture), static_cast<AVPixelFormat>(picture->format),
                                              picture->width, picture->height, true);
  if (!ok) EngineLogger().Log(&ff, LogLevel::Error, converter.LastErrMsg());

  // The picture goes out without the lock: the receiver may be the main
  // thread, which may itself be changing the flags.
  uint8_t clear = 0;
  if (callback) {
    if (ok)
      ff.callbacks.onPreviewBitmap(&ff, &converter.Bitmap(), pts, frameNumber);
    else
      clear = 2;
  } else if (!ok || !previewer || !previewer->ShowFrame(converter.Bitmap(), frameNumber, pts)) {
    clear = 1;
  }
  if (!clear) return;
  // Freed once the lock is released: a window is destroyed in the main
  // thread, which may be waiting for this lock.
  std::shared_ptr<Previewer> released;
  std::lock_guard lock(PreviewLock());
  ff.preview.previewFlags &= static_cast<uint8_t>(~clear);
  if (clear & 1) released = std::move(ff.preview.previewer);
}

}  // namespace zv::engine
