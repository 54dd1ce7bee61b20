#include "engine/core/VideoHooks.h"

#include "engine/Deinterlace.h"
#include "engine/EngineLog.h"
#include "engine/FormatConverter.h"

namespace zv::engine {
namespace {

// Hands the picture to a bitmap hook through converter and writes the
// bitmap back when the hook leaves Update set. Returns whether the bitmap
// now shows the picture as it is.
bool RunBitmapHook(Transcoder& task, const VideoHookCallback& hook, FormatConverter& converter, bool& stopped,
                   AVFrame* picture, int64_t pts, int frameNumber) {
  const auto format = static_cast<AVPixelFormat>(picture->format);
  if (!converter.ToRGB(PictureOf(picture), format, picture->width, picture->height, true)) {
    EngineLogger().Log(&task, LogLevel::Error, converter.LastErrMsg());
    stopped = true;
    return false;
  }
  bool stop = false, update = true;
  try {
    hook(&task, &converter.Bitmap(), stop, update, pts, frameNumber);
  } catch (const std::exception& e) {
    EngineLogger().Log(&task, LogLevel::Error, std::string("Error occurs VideoHook event: ") + e.what());
    update = false;
  }
  if (stop) stopped = true;
  if (!update) return false;
  converter.BitmapToPicture();
  if (!converter.FromRGB(PictureOf(picture), format, picture->width, picture->height)) {
    EngineLogger().Log(&task, LogLevel::Error, converter.LastErrMsg());
    stopped = true;
    return false;
  }
  return true;
}

}  // namespace

void PreProcessVideoFrame(Transcoder& task, InputStream& ist, AVFrame* frame) {
  ++ist.decodedPictures;
  const int64_t pts = ist.pts;
  const bool inputHook = task.callbacks.onVideoInputHook && !task.preview.videoInputHookStopped;
  if (!task.settings.doDeinterlace && !task.callbacks.onFrameInputHook && !inputHook && !task.settings.usingVHook)
    return;
  // The decoder may still refer to its pictures: everything below works on
  // a picture of our own.
  if (ff::av_frame_make_writable(frame) < 0) {
    EngineLogger().Log(&task, LogLevel::Error, "hook buf malloc error in pre_process_video_frame().");
    return;
  }
  const auto format = static_cast<AVPixelFormat>(frame->format);
  if (task.settings.doDeinterlace) {
    const Picture picture = PictureOf(frame);
    if (DeinterlacePicture(picture, picture, format, frame->width, frame->height) < 0)
      EngineLogger().Log(&task, LogLevel::Warning, "Deinterlacing failed.");
  }
  const int counter = static_cast<int>(ist.decodedPictures);
  if (task.callbacks.onFrameInputHook)
    task.callbacks.onFrameInputHook(&task, frame, pts, frame->height, frame->width, counter, format);
  if (inputHook)
    RunBitmapHook(task, task.callbacks.onVideoInputHook, *task.preview.hookConverter,
                  task.preview.videoInputHookStopped, frame, pts, counter);
  else if (task.settings.usingVHook) {
    FrameHookPicture picture{};
    for (int i = 0; i < 4; ++i) {
      picture.data[i] = frame->data[i];
      picture.linesize[i] = frame->linesize[i];
    }
    FrameHookProcess(task.preview.frameHooks, &picture, format, frame->width, frame->height, pts);
  }
}

bool RunOutputHooks(Transcoder& task, OutputStream& ost, AVFrame* picture) {
  const bool outputHook = task.callbacks.onVideoOutputHook && !task.preview.videoOutputHookStopped;
  if (!outputHook && !task.callbacks.onFrameOutputHook) return false;
  if (ff::av_frame_make_writable(picture) < 0) {
    EngineLogger().Log(&task, LogLevel::Error, "hook buf malloc error.");
    return false;
  }
  const int64_t pts = ff::av_rescale_q(picture->pts, ost.encCtx->time_base, AVRational{1, AV_TIME_BASE});
  const int frameNumber = static_cast<int>(ost.frameNumber + 1);
  bool current = false;
  if (outputHook)
    current = RunBitmapHook(task, task.callbacks.onVideoOutputHook, *task.preview.previewConverter,
                            task.preview.videoOutputHookStopped, picture, pts, frameNumber);
  if (task.callbacks.onFrameOutputHook) {
    task.callbacks.onFrameOutputHook(&task, picture, pts, picture->height, picture->width, frameNumber,
                                     static_cast<AVPixelFormat>(picture->format));
    current = false;  // the frame hook may have changed the picture after the bitmap was made
  }
  return current;
}

void UpdatePreview(Transcoder& task, const AVFrame* picture, bool bitmapCurrent, int64_t pts, int frameNumber) {
  bool callback, convert;
  std::shared_ptr<Previewer> previewer;
  {
    std::lock_guard lock(PreviewLock());
    const uint8_t flags = task.preview.previewFlags;
    callback = (flags & 2) && task.callbacks.onPreviewBitmap;
    if (!callback && !(flags & 1)) return;
    const int64_t now = ff::av_gettime();
    if (now - task.preview.lastPreviewTime <= task.run.previewInterval) return;
    task.preview.lastPreviewTime = now;
    convert = !bitmapCurrent || task.preview.previewFlagsChanged;
    task.preview.previewFlagsChanged = false;
    // The window only when the bitmap callback does not take the picture.
    if (!callback) {
      if (!task.preview.previewer) task.preview.previewer = CreatePreviewer();
      previewer = task.preview.previewer;
    }
  }
  FormatConverter& converter = *task.preview.previewConverter;
  const bool ok = !convert || converter.ToRGB(PictureOf(picture), static_cast<AVPixelFormat>(picture->format),
                                              picture->width, picture->height, true);
  if (!ok) EngineLogger().Log(&task, LogLevel::Error, converter.LastErrMsg());

  // The picture goes out without the lock: the receiver may be the main
  // thread, which may itself be changing the flags.
  uint8_t clear = 0;
  if (callback) {
    if (ok)
      task.callbacks.onPreviewBitmap(&task, &converter.Bitmap(), pts, frameNumber);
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
  task.preview.previewFlags = task.preview.previewFlags & static_cast<uint8_t>(~clear);
  if (clear & 1) released = std::move(task.preview.previewer);
}

}  // namespace zv::engine
