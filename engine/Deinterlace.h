// Deinterlacing of one picture on its own, with no frame of delay (the
// library's deinterlacers are filters that hold a frame back). Used by the
// decoder and the transcoding core.
#pragma once

#include "engine/Picture.h"

namespace zv::engine {

// Keeps the top field and rebuilds every bottom-field line from its vertical
// neighbours (a -1 4 2 4 -1 low-pass over five lines). Works on any format
// whose samples are whole bytes; dst may be src. Returns 0, or
// AVERROR(EINVAL) for formats it cannot handle (bit-packed, paletted, more
// than 8 bits per sample, hardware).
int DeinterlacePicture(const Picture& dst, const Picture& src, AVPixelFormat pixFmt, int width, int height);

}  // namespace zv::engine
