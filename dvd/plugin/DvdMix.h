// The reader's arithmetic, free of any library: the timestamp jump rule, the
// channel remix, and drawing a paletted subtitle picture into a 4:2:0 picture.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace zvdvd {

// Packet times in 100 ns units. A jump of more than 3 s either way between
// two packets (a cell boundary) is taken out of the times that follow,
// leaving a step of 40 ms.
class TTimeline {
 public:
  static constexpr int64_t JumpLimit = 30000000;
  static constexpr int64_t KeptStep = 400000;
  static constexpr int64_t NoTime = std::numeric_limits<int64_t>::min();

  // Takes a packet's time; returns the offset to subtract from it.
  int64_t Add(int64_t ATime);
  int64_t Offset() const { return FOffset; }
  // After a seek to ATarget: the next packet starts no jump of its own, and
  // when the offset so far would put it more than 3 s from the target (the
  // seek crossed a jump), it is placed at the target.
  void Resync(int64_t ATarget) { FResync = ATarget; FPrevious = NoTime; }

 private:
  int64_t FPrevious = NoTime;
  int64_t FOffset = 0;
  int64_t FResync = NoTime;
};

// Interleaved 16-bit sample frames of AInChannels into AOutChannels: every
// frame's samples summed, halved when there are two or more, clamped, and
// written to every output channel.
void RemixFrames(const int16_t* AIn, int AFrames, int AInChannels, int16_t* AOut, int AOutChannels);

// A subtitle picture: colour indexes, and per palette entry its Y, U, V and
// opacity (0..255).
struct TSubtitleRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Index;  // Width x Height
  uint8_t PaletteY[256] = {}, PaletteU[256] = {}, PaletteV[256] = {}, PaletteA[256] = {};
};

struct TSubtitlePicture {
  std::vector<TSubtitleRect> Rects;
  int64_t Start = 0, End = 0;  // 100 ns units, End exclusive
  bool Shows(int64_t ATime) const { return ATime >= Start && ATime < End; }
};

// BT.601 limited-range conversion of a colour 0xAARRGGBB into the palette.
void SetPaletteEntry(TSubtitleRect& ARect, int AIndex, uint32_t AArgb);

// Draws the rects into planes of a AWidth x AHeight YUV 4:2:0 picture,
// clipped to the picture.
void DrawSubtitle(const TSubtitlePicture& APicture, uint8_t* const APlanes[3], const int ALinesizes[3], int AWidth,
                  int AHeight);

}  // namespace zvdvd
