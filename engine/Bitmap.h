// The engine's RGB image: what the decoder, the bitmap hooks and the preview
// hand to the views. Rows are padded to 4 bytes and stored top row first, so
// a view can wrap the pixels without copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

// Pixel layouts in memory (the converter's library formats in brackets):
//   pf8bit   one byte, blue in the top 2 bits, green 3, red in the low 3 (bgr8)
//   pf15bit  little-endian 16-bit word, x1 b5 g5 r5, red in the low bits (bgr555le)
//   pf16bit  little-endian 16-bit word, b5 g6 r5, red in the low bits (bgr565le)
//   pf24bit  bytes B, G, R (bgr24)
//   pf32bit  bytes B, G, R, A (bgra)
enum class TPixelFormat { pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

int StorageBits(TPixelFormat AFormat);

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int AWidth, int AHeight, TPixelFormat AFormat = TPixelFormat::pf24bit);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TPixelFormat PixelFormat() const { return FFormat; }
  int BitsPixel() const { return StorageBits(FFormat); }
  // Bytes from one row to the next: the pixels rounded up to 4 bytes.
  int RowSize() const { return RowSize(FWidth, BitsPixel()); }
  static int RowSize(int AWidth, int ABitsPixel) { return (AWidth * ABitsPixel + 31) / 32 * 4; }

  // The pixels of a resized or reformatted bitmap are undefined until drawn.
  void SetSize(int AWidth, int AHeight);
  void SetPixelFormat(TPixelFormat AFormat);
  void FillBlack();

  uint8_t* Bits() { return FBits.data(); }
  const uint8_t* Bits() const { return FBits.data(); }
  uint8_t* ScanLine(int ARow) { return FBits.data() + static_cast<size_t>(ARow) * RowSize(); }
  const uint8_t* ScanLine(int ARow) const { return FBits.data() + static_cast<size_t>(ARow) * RowSize(); }

 private:
  void Resize();
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FFormat = TPixelFormat::pf24bit;
  std::vector<uint8_t> FBits;
};

}  // namespace zv
