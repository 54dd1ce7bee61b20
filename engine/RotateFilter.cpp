/*
 * Rotates planar YUV pictures by nearest-neighbour lookup. The constructor fixes the angle,
 * Configure turns it into sine, cosine, shifts and an output size, and Process uses these for each
 * picture. Configure therefore has to run before Process, and again when the input's size or
 * format changes. Process goes through the output pixels and computes the source position of each,
 * so the result has no holes.
 */
#include "engine/RotateFilter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace zv::engine {
namespace {

constexpr uint8_t BackColor[3] = {16, 128, 128};  // black

}  // namespace

RotateFilter::RotateFilter(const std::string& args) {
  if (args.empty()) return;
  char* end = nullptr;
  errno = 0;
  const long angle = std::strtol(args.c_str(), &end, 10);
  // Refuses text without digits, trailing characters such as in "45deg", and numbers that overflow
  // a long.
  if (end == args.c_str() || *end || errno == ERANGE)
    throw std::invalid_argument("rotate: the angle must be a whole number of degrees, not \"" + args + "\"");
  // The remainder keeps its sign: 450 becomes 90 and -450 becomes -90. Reducing first makes the
  // value fit an int.
  angle_ = static_cast<int>(angle % 360);
}

const AVPixelFormat* RotateFilter::PixelFormats() {
  static const AVPixelFormat formats[] = {AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV420P,
                                          AV_PIX_FMT_YUV411P,  AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUVJ444P,
                                          AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV440P,
                                          AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_NONE};
  return formats;
}

void RotateFilter::Configure(int width, int height, AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
  format_ = format;
  hSub_ = desc ? desc->log2_chroma_w : 0;
  vSub_ = desc ? desc->log2_chroma_h : 0;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float radians = static_cast<float>(angle_) * static_cast<float>(M_PI) / 180.0f;
  sinX_ = std::sin(radians);
  cosX_ = std::cos(radians);
  // The shifts move the rotated picture's leftmost and topmost corner to 0. At 90 degrees a
  // 640x480 input gives a transX_ of about 480 and a transY_ of about 0, and so a 480x640 output.
  transX_ = std::max(0.0f, h * sinX_) + std::max(0.0f, -w * cosX_);
  transY_ = std::max(0.0f, -h * cosX_) + std::max(0.0f, -w * sinX_);
  outputW_ = static_cast<int>(std::floor(std::max(0.0f, cosX_ * w) + std::max(0.0f, -sinX_ * h) + transX_));
  outputH_ = static_cast<int>(std::floor(std::max(0.0f, cosX_ * h) + std::max(0.0f, sinX_ * w) + transY_));
}

FramePtr RotateFilter::Process(const AVFrame* input) const {
  FramePtr out = MakeFrame();
  out->width = outputW_;
  out->height = outputH_;
  out->format = format_;
  // The buffer is laid out from width, height and format, so these are set first.
  if (ff::av_frame_get_buffer(out.get(), 0) < 0) throw std::bad_alloc();
  ff::av_frame_copy_props(out.get(), input);
  const AVRational sar = input->sample_aspect_ratio;
  out->sample_aspect_ratio = sar.num ? AVRational{sar.den, sar.num} : sar;

  const int inW = input->width, inH = input->height;
  for (int i = 0; i < outputH_; ++i) {
    uint8_t* row = out->data[0] + i * out->linesize[0];
    for (int j = 0; j < outputW_; ++j) {
      // The inverse rotation: x is the horizontal source position and ends up in line, y the
      // vertical one and ends up in column. That is why line is checked against inW and column
      // against inH.
      const float x = (i - transY_) * sinX_ + (j - transX_) * cosX_;
      const float y = (i - transY_) * cosX_ - (j - transX_) * sinX_;
      const int line = static_cast<int>(std::floor(x + 0.5f));
      const int column = static_cast<int>(std::floor(y + 0.5f));
      row[j] = line >= 0 && line < inW && column >= 0 && column < inH
                   ? input->data[0][column * input->linesize[0] + line]
                   : BackColor[0];
    }
  }
  // Rounded up: an odd size has a last chroma row and column too, which
  // would otherwise be left unwritten.
  const int chromaH = -((-outputH_) >> vSub_), chromaW = -((-outputW_) >> hSub_);
  // Chroma is rotated in luma coordinates so that the same shifts apply: in 4:2:0, chroma row 10
  // stands for luma row 20, and the source row found is halved again.
  for (int plane = 1; plane <= 2; ++plane) {
    for (int i = 0; i < chromaH; ++i) {
      uint8_t* row = out->data[plane] + i * out->linesize[plane];
      for (int j = 0; j < chromaW; ++j) {
        const int i2 = (i + vSub_ / 2) << vSub_, j2 = (j + hSub_ / 2) << hSub_;
        const float x = (i2 - transY_) * sinX_ + (j2 - transX_) * cosX_;
        const float y = (i2 - transY_) * cosX_ - (j2 - transX_) * sinX_;
        const int line = static_cast<int>(x + 0.5f);
        const int column = static_cast<int>(y + 0.5f);
        row[j] = line >= 0 && line < inW && column >= 0 && column < inH
                     ? input->data[plane][((column + vSub_ / 2) >> vSub_) * input->linesize[plane] +
                                          ((line + hSub_ / 2) >> hSub_)]
                     : BackColor[plane];
      }
    }
  }
  return out;
}

}  // namespace zv::engine
