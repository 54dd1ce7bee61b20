// The disc's information files (VIDEO_TS.IFO, VTS_nn_0.IFO and their .BUP
// copies) decoded from their raw bytes, with every size, table offset and
// count checked against the file. libdvdread's own IFO reader trusts them and
// takes the process down on a damaged one, so it is never used.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zvdvd {

constexpr size_t IfoSectorSize = 2048;
// Far beyond the information part of any real file: what lies past it is
// not read into memory, and a header declaring more is damaged.
constexpr size_t MaxIfoSize = 32u << 20;

// BCD hours, minutes, seconds and frames (the frame rate in the top two bits).
struct TIfoTime {
  uint8_t Hour = 0, Minute = 0, Second = 0, Frames = 0;
};

// One entry of the disc's title table.
struct TIfoTitle {
  int Chapters = 0;
  int TitleSet = 0;    // 1-based, within the disc's count
  int TitleInSet = 0;  // 1-based
};

// VIDEO_TS.IFO: the title sets and the titles.
struct TVmgInfo {
  int TitleSets = 0;
  std::vector<TIfoTitle> Titles;
};

struct TIfoVideo {
  int Format = 0;       // 0 NTSC, 1 PAL
  int AspectRatio = 0;  // 0 4:3, 3 16:9
  int PictureSize = 0;  // 0 720, 1 704, 2 352, 3 352 at half height
};

struct TIfoAudio {
  int Format = 0;  // 0 AC-3, 2 and 3 MPEG, 4 LPCM, 6 DTS
  int Channels = 0;  // less one
  int SampleFrequency = 0;  // 0 48 kHz, 1 96 kHz
  uint16_t Language = 0;  // two letters, the first in the high byte
};

struct TIfoCell {
  int BlockMode = 0, BlockType = 0;
  TIfoTime Time;
  uint32_t First = 0, Last = 0;  // sectors in the title set's video files
};

// A program chain: its programs start at cells of its own.
struct TIfoPgc {
  TIfoTime Time;
  uint16_t AudioControl[8] = {};
  uint32_t SubpControl[32] = {};
  uint32_t Palette[16] = {};
  std::vector<int> ProgramMap;  // each program's first cell, 1-based, rising, within Cells
  std::vector<TIfoCell> Cells;
};

// Where a chapter starts: a program of a program chain. The numbers are the
// file's, checked where they are used.
struct TIfoPart {
  int Pgc = 0, Program = 0;
};

// VTS_nn_0.IFO: the picture, the streams, the chapters of each title of the
// set and the program chains.
struct TVtsInfo {
  TIfoVideo Video;
  std::vector<TIfoAudio> Audio;
  std::vector<uint16_t> SubtitleLanguages;
  std::vector<std::vector<TIfoPart>> Titles;
  std::vector<TIfoPgc> Pgcs;
};

// False with AReason (what is wrong, as a phrase to follow the file's name)
// when the bytes are not a whole, consistent information file.
bool ReadVmgInfo(std::span<const uint8_t> ABytes, TVmgInfo& AInfo, std::string& AReason);
bool ReadVtsInfo(std::span<const uint8_t> ABytes, TVtsInfo& AInfo, std::string& AReason);

}  // namespace zvdvd
