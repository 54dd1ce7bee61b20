// The title record that the DVD plug-in fills (DVDGetTitle) and the program
// reads: a fixed little-endian layout of 3960 bytes shared by both sides of a
// C interface, so every offset is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// Audio format codes of TDVDAudioEntry::Format.
enum TDVDAudioFormat : int32_t {
  dafMPEG = 3,
  dafAC3 = 4,
  dafDTS = 5,
  dafLPCM = 6,
  dafOther = 8,
};

struct TDVDAudioEntry {
  int32_t Format;          // TDVDAudioFormat
  int32_t StreamID;        // given back as AudioID
  int32_t Channels;        // plug-in's own from here to Description
  int32_t SampleRate;
  int32_t Reserved;
  char Description[64];
};

struct TDVDSubtitleEntry {
  int32_t Number;          // plug-in's own: the subpicture stream number
  int32_t StreamID;        // given back as SubtitleID
  int32_t Reserved;
  char Description[64];
};

constexpr int MaxDVDAudio = 8;
constexpr int MaxDVDSubtitles = 32;
constexpr int MaxDVDChapters = 99;

struct TDVDTitleRecord {
  double Length;                        // seconds
  int32_t TitleSet;                     // plug-in's own: the title set (VTS) holding the title
  int32_t TitleInSet;                   // plug-in's own from here to AudioCount
  int32_t Width, Height;
  int32_t AspectX, AspectY;             // display aspect ratio
  int32_t AudioCount;                   // 0..8
  TDVDAudioEntry Audio[MaxDVDAudio];
  int32_t SubtitleCount;                // 0..32
  TDVDSubtitleEntry Subtitles[MaxDVDSubtitles];
  int32_t ChapterCount;
  int32_t ChapterStart[MaxDVDChapters]; // plug-in's own: milliseconds from the title's start
  int32_t FrameRateNum, FrameRateDen;   // plug-in's own
  uint8_t Reserved[400];                // plug-in's own
  int32_t Preselect;                    // nonzero: the dialog may tick it on its own
  int32_t Reserved2;                    // plug-in's own
};

static_assert(sizeof(TDVDAudioEntry) == 84);
static_assert(offsetof(TDVDAudioEntry, StreamID) == 4);
static_assert(offsetof(TDVDAudioEntry, Description) == 20);
static_assert(sizeof(TDVDSubtitleEntry) == 76);
static_assert(offsetof(TDVDSubtitleEntry, StreamID) == 4);
static_assert(offsetof(TDVDSubtitleEntry, Description) == 12);
static_assert(sizeof(TDVDTitleRecord) == 3960);
static_assert(offsetof(TDVDTitleRecord, Length) == 0);
static_assert(offsetof(TDVDTitleRecord, TitleSet) == 8);
static_assert(offsetof(TDVDTitleRecord, AudioCount) == 32);
static_assert(offsetof(TDVDTitleRecord, Audio) == 36);
static_assert(offsetof(TDVDTitleRecord, SubtitleCount) == 708);
static_assert(offsetof(TDVDTitleRecord, Subtitles) == 712);
static_assert(offsetof(TDVDTitleRecord, ChapterCount) == 3144);
static_assert(offsetof(TDVDTitleRecord, ChapterStart) == 3148);
static_assert(offsetof(TDVDTitleRecord, Preselect) == 3952);
static_assert(offsetof(TDVDTitleRecord, Reserved2) == 3956);

}  // namespace zv
