// The engine's per-picture deinterlacer.
#include "engine/Deinterlace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zv::engine {
namespace {

bool ByteSamples(const AVPixFmtDescriptor* desc) {
  if (!desc || desc->nb_components == 0) return false;
  if (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)) return false;
  for (int i = 0; i < desc->nb_components; ++i)
    if (desc->comp[i].depth != 8 || desc->comp[i].shift != 0) return false;
  return true;
}

// One plane of rows rows of bytes bytes. Odd rows are filtered from the
// source rows around them; the original of the odd row two above is kept
// aside, since in place it has already been replaced.
void DeinterlacePlane(uint8_t* givenDst, int dstStride, const uint8_t* givenSrc, int srcStride, int bytes, int rows) {
  auto src = [&](int y) { return givenSrc + static_cast<ptrdiff_t>(std::clamp(y, 0, rows - 1)) * srcStride; };
  auto dst = [&](int y) { return givenDst + static_cast<ptrdiff_t>(y) * dstStride; };
  std::vector<uint8_t> above(src(0), src(0) + bytes), line(static_cast<size_t>(bytes));
  for (int y = 0; y < rows; ++y) {
    if (y % 2 == 0) {
      if (givenDst != givenSrc) std::memcpy(dst(y), src(y), static_cast<size_t>(bytes));
      continue;
    }
    const uint8_t* m2 = above.data();  // row y-2 (row 0 for the first odd row)
    const uint8_t *m1 = src(y - 1), *c = src(y), *p1 = src(y + 1), *p2 = src(y + 2);
    for (int x = 0; x < bytes; ++x) {
      const int v = (-m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x] + 4) >> 3;
      line[static_cast<size_t>(x)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    std::memcpy(above.data(), c, static_cast<size_t>(bytes));
    std::memcpy(dst(y), line.data(), static_cast<size_t>(bytes));
  }
}

}  // namespace

int DeinterlacePicture(const Picture& dst, const Picture& src, AVPixelFormat pixFmt, int width, int height) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(pixFmt);
  if (!ByteSamples(desc) || width <= 0 || height <= 0) return AVERROR(EINVAL);
  int bytes[4] = {};
  if (ff::av_image_fill_linesizes(bytes, pixFmt, width) < 0) return AVERROR(EINVAL);
  for (int plane = 0; plane < 4 && bytes[plane] > 0; ++plane) {
    if (!src.data[plane] || !dst.data[plane]) return AVERROR(EINVAL);
    const int rows = (plane == 1 || plane == 2) ? -((-height) >> desc->log2_chroma_h) : height;
    DeinterlacePlane(dst.data[plane], dst.linesize[plane], src.data[plane], src.linesize[plane], bytes[plane], rows);
  }
  return 0;
}

}  // namespace zv::engine
