// The engine's RGB image: what the decoder, the bitmap hooks and the preview
// hand to the views. Rows are padded to 4 bytes and stored top row first, so
// a view can wrap the pixels without copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::engine {

// Pixel layouts in memory (the converter's library formats in brackets):
//   pf8bit   one byte, blue in the top 2 bits, green 3, red in the low 3 (bgr8)
//   pf15bit  little-endian 16-bit word, x1 b5 g5 r5, red in the low bits (bgr555le)
//   pf16bit  little-endian 16-bit word, b5 g6 r5, red in the low bits (bgr565le)
//   pf24bit  bytes B, G, R (bgr24)
//   pf32bit  bytes B, G, R, A (bgra)
enum class PixelFormat { pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

int StorageBits(PixelFormat format);

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, zv::engine::PixelFormat format = zv::engine::PixelFormat::pf24bit);

  int Width() const { return width_; }
  int Height() const { return height_; }
  zv::engine::PixelFormat PixelFormat() const { return format_; }
  int BitsPixel() const { return StorageBits(format_); }
  // Bytes from one row to the next: the pixels rounded up to 4 bytes.
  int RowSize() const { return RowSize(width_, BitsPixel()); }
  static int RowSize(int width, int bitsPixel) { return (width * bitsPixel + 31) / 32 * 4; }

  // The pixels of a resized or reformatted bitmap are undefined until drawn.
  void SetSize(int width, int height);
  void SetPixelFormat(zv::engine::PixelFormat format);
  void FillBlack();

  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  uint8_t* ScanLine(int row) { return bits_.data() + static_cast<size_t>(row) * RowSize(); }
  const uint8_t* ScanLine(int row) const { return bits_.data() + static_cast<size_t>(row) * RowSize(); }

 private:
  void Resize();
  int width_ = 0;
  int height_ = 0;
  zv::engine::PixelFormat format_ = zv::engine::PixelFormat::pf24bit;
  std::vector<uint8_t> bits_;
};

}  // namespace zv::engine
