// The engine's per-picture deinterlacer.
#include "Deinterlace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zv {
namespace {

bool ByteSamples(const AVPixFmtDescriptor* ADesc) {
  if (!ADesc || ADesc->nb_components == 0) return false;
  if (ADesc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)) return false;
  for (int i = 0; i < ADesc->nb_components; ++i)
    if (ADesc->comp[i].depth != 8 || ADesc->comp[i].shift != 0) return false;
  return true;
}

// One plane of ARows rows of ABytes bytes. Odd rows are filtered from the
// source rows around them; the original of the odd row two above is kept
// aside, since in place it has already been replaced.
void DeinterlacePlane(uint8_t* ADst, int ADstStride, const uint8_t* ASrc, int ASrcStride, int ABytes, int ARows) {
  auto src = [&](int y) { return ASrc + static_cast<ptrdiff_t>(std::clamp(y, 0, ARows - 1)) * ASrcStride; };
  auto dst = [&](int y) { return ADst + static_cast<ptrdiff_t>(y) * ADstStride; };
  std::vector<uint8_t> above(src(0), src(0) + ABytes), line(static_cast<size_t>(ABytes));
  for (int y = 0; y < ARows; ++y) {
    if (y % 2 == 0) {
      if (ADst != ASrc) std::memcpy(dst(y), src(y), static_cast<size_t>(ABytes));
      continue;
    }
    const uint8_t* m2 = above.data();  // row y-2 (row 0 for the first odd row)
    const uint8_t *m1 = src(y - 1), *c = src(y), *p1 = src(y + 1), *p2 = src(y + 2);
    for (int x = 0; x < ABytes; ++x) {
      const int v = (-m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x] + 4) >> 3;
      line[static_cast<size_t>(x)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    std::memcpy(above.data(), c, static_cast<size_t>(ABytes));
    std::memcpy(dst(y), line.data(), static_cast<size_t>(ABytes));
  }
}

}  // namespace

int DeinterlacePicture(const TPicture& ADst, const TPicture& ASrc, AVPixelFormat APixFmt, int AWidth, int AHeight) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(APixFmt);
  if (!ByteSamples(desc) || AWidth <= 0 || AHeight <= 0) return AVERROR(EINVAL);
  int bytes[4] = {};
  if (ff::av_image_fill_linesizes(bytes, APixFmt, AWidth) < 0) return AVERROR(EINVAL);
  for (int plane = 0; plane < 4 && bytes[plane] > 0; ++plane) {
    if (!ASrc.Data[plane] || !ADst.Data[plane]) return AVERROR(EINVAL);
    const int rows = (plane == 1 || plane == 2) ? -((-AHeight) >> desc->log2_chroma_h) : AHeight;
    DeinterlacePlane(ADst.Data[plane], ADst.Linesize[plane], ASrc.Data[plane], ASrc.Linesize[plane], bytes[plane],
                     rows);
  }
  return 0;
}

}  // namespace zv
