// The engine's bitmaps as QImages.
#include "ui/BitmapImage.h"

#include <cstdint>

#include "engine/Bitmap.h"

namespace zv::ui {
namespace {

// A field of bits bits scaled to 0..255.
uint8_t Expand(unsigned value, int bits) { return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1)); }

QImage Converted(const engine::Bitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB888);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* in = bitmap.ScanLine(y);
    uint8_t* out = image.scanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, out += 3) {
      unsigned r = 0, g = 0, b = 0;
      switch (bitmap.PixelFormat()) {
        case engine::PixelFormat::pf8bit: {
          const unsigned v = in[x];
          r = Expand(v & 7, 3), g = Expand((v >> 3) & 7, 3), b = Expand(v >> 6, 2);
          break;
        }
        case engine::PixelFormat::pf15bit: {
          const unsigned v = in[2 * x] | in[2 * x + 1] << 8;
          r = Expand(v & 31, 5), g = Expand((v >> 5) & 31, 5), b = Expand((v >> 10) & 31, 5);
          break;
        }
        default: {  // pf16bit
          const unsigned v = in[2 * x] | in[2 * x + 1] << 8;
          r = Expand(v & 31, 5), g = Expand((v >> 5) & 63, 6), b = Expand(v >> 11, 5);
          break;
        }
      }
      out[0] = static_cast<uint8_t>(r), out[1] = static_cast<uint8_t>(g), out[2] = static_cast<uint8_t>(b);
    }
  }
  return image;
}

}  // namespace

QImage BitmapImage(const engine::Bitmap& bitmap) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return {};
  switch (bitmap.PixelFormat()) {
    case engine::PixelFormat::pf24bit:
      return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.RowSize(), QImage::Format_BGR888);
    case engine::PixelFormat::pf32bit:
      // Bytes B, G, R, A are a little-endian 0xAARRGGBB word; the alpha
      // byte of a decoded picture means nothing, so the picture is opaque.
      return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.RowSize(), QImage::Format_RGB32);
    default:
      return Converted(bitmap);
  }
}

}  // namespace zv::ui
