// Timestamp rule, remix and subtitle drawing of the DVD reader.
#include "DvdMix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zvdvd {

// Does the arithmetic between decoding and output: packet times, channel mixing, palette
// conversion and subtitle blending. The timeline keeps the last raw time and a running offset, so
// a jump from 100,000,000 to 500,000,000 adds 399,600,000 to the offset and the later packet lands
// at 100,400,000. A pending resync target is used up by the next timed packet and replaces the
// jump test for it. Palette entries must be converted before drawing, which blends them as Y, U
// and V by their opacity.
int64_t TTimeline::Add(int64_t ATime) {
  if (ATime == NoTime) return FOffset;
  if (FResync != NoTime) {
    const int64_t miss = ATime - FOffset - FResync;
    if (miss > JumpLimit || miss < -JumpLimit) FOffset = ATime - FResync;
    FResync = NoTime;
  } else if (FPrevious != NoTime) {
    const int64_t delta = ATime - FPrevious;
    if (delta > JumpLimit || delta < -JumpLimit) FOffset += delta - KeptStep;
  }
  FPrevious = ATime;
  return FOffset;
}

void RemixFrames(const int16_t* AIn, int AFrames, int AInChannels, int16_t* AOut, int AOutChannels) {
  for (int f = 0; f < AFrames; ++f) {
    int32_t sum = 0;
    for (int c = 0; c < AInChannels; ++c) sum += AIn[f * AInChannels + c];
    // The halving is the same for six channels as for two, so a loud frame can still pass the
    // 16-bit range and needs the clamp.
    if (AInChannels >= 2) sum /= 2;
    const auto sample = static_cast<int16_t>(std::clamp<int32_t>(sum, -32768, 32767));
    for (int c = 0; c < AOutChannels; ++c) AOut[f * AOutChannels + c] = sample;
  }
}

void SetPaletteEntry(TSubtitleRect& ARect, int AIndex, uint32_t AArgb) {
  const double r = (AArgb >> 16) & 0xFF, g = (AArgb >> 8) & 0xFF, b = AArgb & 0xFF;
  auto byte = [](double AValue) { return static_cast<uint8_t>(std::clamp(std::lround(AValue), 0L, 255L)); };
  ARect.PaletteY[AIndex] = byte(16 + 0.257 * r + 0.504 * g + 0.098 * b);
  ARect.PaletteU[AIndex] = byte(128 - 0.148 * r - 0.291 * g + 0.439 * b);
  ARect.PaletteV[AIndex] = byte(128 + 0.439 * r - 0.368 * g - 0.071 * b);
  ARect.PaletteA[AIndex] = static_cast<uint8_t>(AArgb >> 24);
}

namespace {

uint8_t Blend(uint8_t ABack, uint8_t AFore, int AAlpha) {
  // Adding 127 rounds to the nearest value: 235 over 16 at opacity 128 gives 32239 / 255, so 126.
  return static_cast<uint8_t>((AFore * AAlpha + ABack * (255 - AAlpha) + 127) / 255);
}

}  // namespace

void DrawSubtitle(const TSubtitlePicture& APicture, uint8_t* const APlanes[3], const int ALinesizes[3], int AWidth,
                  int AHeight) {
  for (const TSubtitleRect& rect : APicture.Rects) {
    // With X at -8 drawing starts at column 0 and reads index 8 of the row, so clipping does not
    // shift the picture.
    const int x0 = std::max(rect.X, 0), y0 = std::max(rect.Y, 0);
    const int x1 = std::min(rect.X + rect.Width, AWidth), y1 = std::min(rect.Y + rect.Height, AHeight);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = rect.Index.data() + static_cast<size_t>(y - rect.Y) * rect.Width;
      uint8_t* luma = APlanes[0] + static_cast<std::ptrdiff_t>(y) * ALinesizes[0];
      for (int x = x0; x < x1; ++x) {
        const uint8_t i = row[x - rect.X];
        const int alpha = rect.PaletteA[i];
        if (alpha == 0) continue;
        luma[x] = Blend(luma[x], rect.PaletteY[i], alpha);
        // One chroma sample per 2x2 block, taken from its top-left pixel.
        if ((x & 1) == 0 && (y & 1) == 0) {
          uint8_t* u = APlanes[1] + static_cast<std::ptrdiff_t>(y / 2) * ALinesizes[1] + x / 2;
          uint8_t* v = APlanes[2] + static_cast<std::ptrdiff_t>(y / 2) * ALinesizes[2] + x / 2;
          *u = Blend(*u, rect.PaletteU[i], alpha);
          *v = Blend(*v, rect.PaletteV[i], alpha);
        }
      }
    }
  }
}

}  // namespace zvdvd
