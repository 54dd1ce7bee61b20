// Timestamp rule, remix and subtitle drawing of the DVD reader.
#include "dvd/plugin/ReaderMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zv::dvd::plugin {

// Does the reader's sums on plain numbers: a running offset that hides jumps in packet times, a
// downmix to one signal copied to every output channel, and the blending of paletted subtitles
// into a YUV picture. Timeline carries state from packet to packet, so times must be added in the
// order they are read; the other functions keep nothing between calls. SetPaletteEntry has to fill
// a rect's palette before DrawSubtitle uses it, as an entry starts with opacity 0. A packet
// without a time changes nothing and gets the current offset.
int64_t Timeline::Add(int64_t time) {
  if (time == NoTime) return offset_;
  if (resync_ != NoTime) {
    const int64_t miss = time - offset_ - resync_;
    // With offset 0 and target 600000000, a packet at 605000000 keeps the offset; one at 50000000
    // makes it -550000000 and so lands exactly on the target.
    if (miss > JumpLimit || miss < -JumpLimit) offset_ = time - resync_;
    resync_ = NoTime;
  } else if (previous_ != NoTime) {
    const int64_t delta = time - previous_;
    // From 100000000 to 500000000 the offset grows by 399600000, so the second packet comes out at
    // 100400000, 40 ms after the first.
    if (delta > JumpLimit || delta < -JumpLimit) offset_ += delta - KeptStep;
  }
  previous_ = time;
  return offset_;
}

void RemixFrames(const int16_t* in, int frames, int inChannels, int16_t* out, int outChannels) {
  for (int f = 0; f < frames; ++f) {
    int32_t sum = 0;
    for (int c = 0; c < inChannels; ++c) sum += in[f * inChannels + c];
    // Halved whatever the channel count: six channels at 10000 give 30000, at 12000 they give
    // 36000, which is clamped to 32767.
    if (inChannels >= 2) sum /= 2;
    const auto sample = static_cast<int16_t>(std::clamp<int32_t>(sum, -32768, 32767));
    for (int c = 0; c < outChannels; ++c) out[f * outChannels + c] = sample;
  }
}

void SetPaletteEntry(SubtitleRect& rect, int index, uint32_t argb) {
  const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  auto byte = [](double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); };
  // White gives Y 235, U 128, V 128; black gives 16, 128, 128.
  rect.paletteY[index] = byte(16 + 0.257 * r + 0.504 * g + 0.098 * b);
  rect.paletteU[index] = byte(128 - 0.148 * r - 0.291 * g + 0.439 * b);
  rect.paletteV[index] = byte(128 + 0.439 * r - 0.368 * g - 0.071 * b);
  rect.paletteA[index] = static_cast<uint8_t>(argb >> 24);
}

namespace {

uint8_t Blend(uint8_t back, uint8_t fore, int alpha) {
  // Adding 127 rounds to nearest: back 100, fore 200, alpha 128 gives 38427 / 255 = 150. Alpha 255
  // yields fore exactly.
  return static_cast<uint8_t>((fore * alpha + back * (255 - alpha) + 127) / 255);
}

}  // namespace

void DrawSubtitle(const SubtitlePicture& picture, uint8_t* const planes[3], const int linesizes[3], int width,
                  int height) {
  for (const SubtitleRect& rect : picture.rects) {
    // Clipping moves only the loop bounds; pixels are still looked up relative to the rect, so
    // with x = -10 drawing starts at index column 10.
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.width, width), y1 = std::min(rect.y + rect.height, height);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = rect.index.data() + static_cast<size_t>(y - rect.y) * rect.width;
      uint8_t* luma = planes[0] + static_cast<std::ptrdiff_t>(y) * linesizes[0];
      for (int x = x0; x < x1; ++x) {
        const uint8_t i = row[x - rect.x];
        const int alpha = rect.paletteA[i];
        if (alpha == 0) continue;
        luma[x] = Blend(luma[x], rect.paletteY[i], alpha);
        // One chroma sample per 2x2 block, taken from its top-left pixel.
        if ((x & 1) == 0 && (y & 1) == 0) {
          // Evenness is tested on picture coordinates, so the blocks match the chroma planes
          // wherever the rect begins.
          uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(y / 2) * linesizes[1] + x / 2;
          uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(y / 2) * linesizes[2] + x / 2;
          *u = Blend(*u, rect.paletteU[i], alpha);
          *v = Blend(*v, rect.paletteV[i], alpha);
        }
      }
    }
  }
}

}  // namespace zv::dvd::plugin
