// The disc's information files (VIDEO_TS.IFO, VTS_nn_0.IFO and their .BUP
// copies) decoded from their raw bytes, with every size, table offset and
// count checked against the file. libdvdread's own IFO reader trusts them and
// takes the process down on a damaged one, so it is never used.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::dvd::plugin {

constexpr size_t IfoSectorSize = 2048;
// Far beyond the information part of any real file: what lies past it is
// not read into memory, and a header declaring more is damaged.
constexpr size_t MaxIfoSize = 32u << 20;

// BCD hours, minutes, seconds and frames (the frame rate in the top two bits).
struct IfoTime {
  uint8_t hour = 0, minute = 0, second = 0, frames = 0;
};

// One entry of the disc's title table.
struct IfoTitle {
  int chapters = 0;
  int titleSet = 0;    // 1-based, within the disc's count
  int titleInSet = 0;  // 1-based
};

// VIDEO_TS.IFO: the title sets and the titles.
struct VmgInfo {
  int titleSets = 0;
  std::vector<IfoTitle> titles;
};

struct IfoVideo {
  int format = 0;       // 0 NTSC, 1 PAL
  int aspectRatio = 0;  // 0 4:3, 3 16:9
  int pictureSize = 0;  // 0 720, 1 704, 2 352, 3 352 at half height
};

struct IfoAudio {
  int format = 0;           // 0 AC-3, 2 and 3 MPEG, 4 LPCM, 6 DTS
  int channels = 0;         // less one
  int sampleFrequency = 0;  // 0 48 kHz, 1 96 kHz
  uint16_t language = 0;    // two letters, the first in the high byte
};

struct IfoCell {
  int blockMode = 0, blockType = 0;
  IfoTime time;
  uint32_t first = 0, last = 0;  // sectors in the title set's video files
};

// A program chain: its programs start at cells of its own.
struct IfoPgc {
  IfoTime time;
  uint16_t audioControl[8] = {};
  uint32_t subpControl[32] = {};
  uint32_t palette[16] = {};
  std::vector<int> programMap;  // each program's first cell, 1-based, rising, within Cells
  std::vector<IfoCell> cells;
};

// Where a chapter starts: a program of a program chain. The numbers are the
// file's, checked where they are used.
struct IfoPart {
  int pgc = 0, program = 0;
};

// VTS_nn_0.IFO: the picture, the streams, the chapters of each title of the
// set and the program chains.
struct VtsInfo {
  IfoVideo video;
  std::vector<IfoAudio> audio;
  std::vector<uint16_t> subtitleLanguages;
  std::vector<std::vector<IfoPart>> titles;
  std::vector<IfoPgc> pgcs;
};

// False with reason (what is wrong, as a phrase to follow the file's name)
// when the bytes are not a whole, consistent information file.
bool ReadVmgInfo(std::span<const uint8_t> bytes, VmgInfo& info, std::string& reason);
bool ReadVtsInfo(std::span<const uint8_t> bytes, VtsInfo& info, std::string& reason);

}  // namespace zv::dvd::plugin
