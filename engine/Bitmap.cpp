// The engine's RGB image.
#include "engine/Bitmap.h"

#include <algorithm>
#include <stdexcept>

namespace zv::engine {

// Keeps a pixel buffer matched to its size and format: every change of either ends in Resize,
// which relies on the members being set first. 15-bit pixels take a full 16 bits of storage.
int StorageBits(PixelFormat format) {
  switch (format) {
    case PixelFormat::pf8bit:
      return 8;
    case PixelFormat::pf15bit:
    case PixelFormat::pf16bit:
      return 16;
    case PixelFormat::pf24bit:
      return 24;
    case PixelFormat::pf32bit:
      return 32;
  }
  return 24;
}

Bitmap::Bitmap(int width, int height, zv::engine::PixelFormat format) : format_(format) { SetSize(width, height); }

void Bitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw std::invalid_argument("Bitmap: negative size");
  width_ = width;
  height_ = height;
  Resize();
}

void Bitmap::SetPixelFormat(zv::engine::PixelFormat format) {
  format_ = format;
  Resize();
}

void Bitmap::FillBlack() { std::fill(bits_.begin(), bits_.end(), uint8_t{0}); }

// Three 24-bit pixels are 72 bits, so a row takes 12 bytes.
void Bitmap::Resize() { bits_.resize(static_cast<size_t>(RowSize()) * static_cast<size_t>(height_)); }

}  // namespace zv::engine
