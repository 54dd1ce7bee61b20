// The engine's RGB image.
#include "Bitmap.h"

#include <algorithm>
#include <stdexcept>

namespace zv {

int StorageBits(TPixelFormat AFormat) {
  switch (AFormat) {
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
  }
  return 24;
}

TBitmap::TBitmap(int AWidth, int AHeight, TPixelFormat AFormat) : FFormat(AFormat) { SetSize(AWidth, AHeight); }

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0) throw std::invalid_argument("TBitmap: negative size");
  FWidth = AWidth;
  FHeight = AHeight;
  Resize();
}

void TBitmap::SetPixelFormat(TPixelFormat AFormat) {
  FFormat = AFormat;
  Resize();
}

void TBitmap::FillBlack() { std::fill(FBits.begin(), FBits.end(), uint8_t{0}); }

void TBitmap::Resize() { FBits.resize(static_cast<size_t>(RowSize()) * static_cast<size_t>(FHeight)); }

}  // namespace zv
