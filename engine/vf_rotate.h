// The engine's "rotate" video filter: turns the picture by a whole number of
// degrees (default 45) about its centre, growing the picture to hold the
// result and filling the corners with black. It runs between two library
// filter graphs (a filter cannot be added to the library any more).
#pragma once

#include <string>

#include "FFPtr.h"

namespace zv {

class TRotateFilter {
 public:
  // AArgs: the angle in degrees as a whole number; empty for 45. Throws
  // std::invalid_argument for anything else.
  explicit TRotateFilter(const std::string& AArgs);

  // The planar YUV formats the filter takes (and gives), AV_PIX_FMT_NONE-ended.
  static const AVPixelFormat* PixelFormats();

  // Fixes the output size for an input of this size and format.
  void Configure(int AWidth, int AHeight, AVPixelFormat AFormat);
  int OutputWidth() const { return FOutputW; }
  int OutputHeight() const { return FOutputH; }

  // A new picture of the output size with the rotated samples.
  TFramePtr Process(const AVFrame* AInput) const;

 private:
  int FAngle = 45;
  int FHSub = 0, FVSub = 0;
  float FTransX = 0, FTransY = 0, FSinX = 0, FCosX = 1;
  int FOutputW = 0, FOutputH = 0;
  AVPixelFormat FFormat = AV_PIX_FMT_NONE;
};

}  // namespace zv
