/*
 * Turns 8-bit planar YUV frames by working backwards: each output sample is mapped to a source
 * position and takes the nearest sample there, or black outside the picture. The constructor
 * parses the angle, Configure derives the sine, cosine, shifts and output size, and Process
 * applies them to a frame. Configure must run before Process, and again when the input's size or
 * format changes.
 */
#include "vf_rotate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace zv {
namespace {

constexpr uint8_t BackColor[3] = {16, 128, 128};  // black

}  // namespace

TRotateFilter::TRotateFilter(const std::string& AArgs) {
  if (AArgs.empty()) return;
  char* end = nullptr;
  errno = 0;
  const long angle = std::strtol(AArgs.c_str(), &end, 10);
  // No digits leaves end at the start, trailing text as in "90x" leaves *end non-zero, and a value
  // too large for long sets ERANGE.
  if (end == AArgs.c_str() || *end || errno == ERANGE)
    throw std::invalid_argument("rotate: the angle must be a whole number of degrees, not \"" + AArgs + "\"");
  // The remainder keeps its sign: 450 becomes 90, -450 becomes -90.
  FAngle = static_cast<int>(angle % 360);
}

const AVPixelFormat* TRotateFilter::PixelFormats() {
  // Process relies on one byte per sample and separate U and V planes, so a deeper or interleaved
  // format needs changes there too.
  static const AVPixelFormat formats[] = {AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV420P,
                                          AV_PIX_FMT_YUV411P,  AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUVJ444P,
                                          AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV440P,
                                          AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_NONE};
  return formats;
}

void TRotateFilter::Configure(int AWidth, int AHeight, AVPixelFormat AFormat) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(AFormat);
  FFormat = AFormat;
  FHSub = desc ? desc->log2_chroma_w : 0;
  FVSub = desc ? desc->log2_chroma_h : 0;
  const float w = static_cast<float>(AWidth), h = static_cast<float>(AHeight);
  const float radians = static_cast<float>(FAngle) * static_cast<float>(M_PI) / 180.0f;
  FSinX = std::sin(radians);
  FCosX = std::cos(radians);
  // The shifts move the turned picture's corners out of negative coordinates. For 640x480 at 90
  // degrees, FTransX is about 480 and FTransY about 0, giving a 480x640 output.
  FTransX = std::max(0.0f, h * FSinX) + std::max(0.0f, -w * FCosX);
  FTransY = std::max(0.0f, -h * FCosX) + std::max(0.0f, -w * FSinX);
  FOutputW = static_cast<int>(std::floor(std::max(0.0f, FCosX * w) + std::max(0.0f, -FSinX * h) + FTransX));
  FOutputH = static_cast<int>(std::floor(std::max(0.0f, FCosX * h) + std::max(0.0f, FSinX * w) + FTransY));
}

TFramePtr TRotateFilter::Process(const AVFrame* AInput) const {
  TFramePtr out = MakeFrame();
  out->width = FOutputW;
  out->height = FOutputH;
  out->format = FFormat;
  if (ff::av_frame_get_buffer(out.get(), 0) < 0) throw std::bad_alloc();
  ff::av_frame_copy_props(out.get(), AInput);
  // Must follow av_frame_copy_props, which overwrites the output's ratio.
  const AVRational sar = AInput->sample_aspect_ratio;
  out->sample_aspect_ratio = sar.num ? AVRational{sar.den, sar.num} : sar;

  const int inW = AInput->width, inH = AInput->height;
  for (int i = 0; i < FOutputH; ++i) {
    uint8_t* row = out->data[0] + i * out->linesize[0];
    for (int j = 0; j < FOutputW; ++j) {
      // Inverse rotation: x runs along the source width, y down its height. For 640x480 at 90
      // degrees, output row 10, column 100 reads x 10, y 380.
      const float x = (i - FTransY) * FSinX + (j - FTransX) * FCosX;
      const float y = (i - FTransY) * FCosX - (j - FTransX) * FSinX;
      const int line = static_cast<int>(std::floor(x + 0.5f));
      const int column = static_cast<int>(std::floor(y + 0.5f));
      row[j] = line >= 0 && line < inW && column >= 0 && column < inH ? AInput->data[0][column * AInput->linesize[0] + line]
                                                                      : BackColor[0];
    }
  }
  // Rounded up: an odd size has a last chroma row and column too, which
  // would otherwise be left unwritten.
  const int chromaH = -((-FOutputH) >> FVSub), chromaW = -((-FOutputW) >> FHSub);
  for (int plane = 1; plane <= 2; ++plane) {
    for (int i = 0; i < chromaH; ++i) {
      uint8_t* row = out->data[plane] + i * out->linesize[plane];
      for (int j = 0; j < chromaW; ++j) {
        // The mapping works in luma coordinates, so chroma positions are scaled up first and the
        // source position scaled down again; with 4:2:0, chroma row 5 maps as luma row 10.
        const int i2 = (i + FVSub / 2) << FVSub, j2 = (j + FHSub / 2) << FHSub;
        const float x = (i2 - FTransY) * FSinX + (j2 - FTransX) * FCosX;
        const float y = (i2 - FTransY) * FCosX - (j2 - FTransX) * FSinX;
        const int line = static_cast<int>(x + 0.5f);
        const int column = static_cast<int>(y + 0.5f);
        row[j] = line >= 0 && line < inW && column >= 0 && column < inH
                     ? AInput->data[plane][((column + FVSub / 2) >> FVSub) * AInput->linesize[plane] +
                                           ((line + FHSub / 2) >> FHSub)]
                     : BackColor[plane];
      }
    }
  }
  return out;
}

}  // namespace zv
