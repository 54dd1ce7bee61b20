// What the video path does to a picture besides filtering and encoding:
// deinterlacing, the application's hooks, frame-hook modules, the preview.
#pragma once

#include "engine/core/Transcoder.h"

namespace zv::engine {

// Counts the decoded picture and runs the input side on it (deinterlace,
// frame input hook, bitmap input hook or frame-hook modules). frame may be
// replaced by a writable copy.
void PreProcessVideoFrame(Transcoder& task, InputStream& ist, AVFrame* frame);

// The output-side hooks on the picture about to be encoded (made writable
// first). Returns whether the preview converter's bitmap holds this picture.
bool RunOutputHooks(Transcoder& task, OutputStream& ost, AVFrame* picture);

// The preview window or the preview-bitmap callback, at most once per
// PreviewInterval.
void UpdatePreview(Transcoder& task, const AVFrame* picture, bool bitmapCurrent, int64_t pts, int frameNumber);

}  // namespace zv::engine
