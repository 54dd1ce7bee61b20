// The reader's arithmetic, free of any library: the timestamp jump rule, the
// channel remix, and drawing a paletted subtitle picture into a 4:2:0 picture.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace zv::dvd::plugin {

// Packet times in 100 ns units. A jump of more than 3 s either way between
// two packets (a cell boundary) is taken out of the times that follow,
// leaving a step of 40 ms.
class Timeline {
 public:
  static constexpr int64_t JumpLimit = 30000000;
  static constexpr int64_t KeptStep = 400000;
  static constexpr int64_t NoTime = std::numeric_limits<int64_t>::min();

  // Takes a packet's time; returns the offset to subtract from it.
  int64_t Add(int64_t time);
  int64_t Offset() const { return offset_; }
  // After a seek to target: the next packet starts no jump of its own, and
  // when the offset so far would put it more than 3 s from the target (the
  // seek crossed a jump), it is placed at the target.
  void Resync(int64_t target) {
    resync_ = target;
    previous_ = NoTime;
  }

 private:
  int64_t previous_ = NoTime;
  int64_t offset_ = 0;
  int64_t resync_ = NoTime;
};

// Interleaved 16-bit sample frames of inChannels into outChannels: every
// frame's samples summed, halved when there are two or more, clamped, and
// written to every output channel.
void RemixFrames(const int16_t* in, int frames, int inChannels, int16_t* out, int outChannels);

// A subtitle picture: colour indexes, and per palette entry its Y, U, V and
// opacity (0..255).
struct SubtitleRect {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> index;  // Width x Height
  uint8_t paletteY[256] = {}, paletteU[256] = {}, paletteV[256] = {}, paletteA[256] = {};
};

struct SubtitlePicture {
  std::vector<SubtitleRect> rects;
  int64_t start = 0, end = 0;  // 100 ns units, End exclusive
  bool Shows(int64_t time) const { return time >= start && time < end; }
};

// BT.601 limited-range conversion of a colour 0xAARRGGBB into the palette.
void SetPaletteEntry(SubtitleRect& rect, int index, uint32_t argb);

// Draws the rects into planes of a width x height YUV 4:2:0 picture,
// clipped to the picture.
void DrawSubtitle(const SubtitlePicture& picture, uint8_t* const planes[3], const int linesizes[3], int width,
                  int height);

}  // namespace zv::dvd::plugin
