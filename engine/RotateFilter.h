// The engine's "rotate" video filter: turns the picture by a whole number of
// degrees (default 45) about its centre, growing the picture to hold the
// result and filling the corners with black. It runs between two library
// filter graphs (a filter cannot be added to the library any more).
#pragma once

#include <string>

#include "engine/MediaHandles.h"

namespace zv::engine {

class RotateFilter {
 public:
  // args: the angle in degrees as a whole number; empty for 45. Throws
  // std::invalid_argument for anything else.
  explicit RotateFilter(const std::string& args);

  // The planar YUV formats the filter takes (and gives), AV_PIX_FMT_NONE-ended.
  static const AVPixelFormat* PixelFormats();

  // Fixes the output size for an input of this size and format.
  void Configure(int width, int height, AVPixelFormat format);
  int OutputWidth() const { return outputW_; }
  int OutputHeight() const { return outputH_; }

  // A new picture of the output size with the rotated samples.
  FramePtr Process(const AVFrame* input) const;

 private:
  int angle_ = 45;
  int hSub_ = 0, vSub_ = 0;
  float transX_ = 0, transY_ = 0, sinX_ = 0, cosX_ = 1;
  int outputW_ = 0, outputH_ = 0;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
};

}  // namespace zv::engine
