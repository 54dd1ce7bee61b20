// The title record that the DVD plug-in fills (DVDGetTitle) and the program
// reads: a fixed little-endian layout of 3960 bytes shared by both sides of a
// C interface, so every offset is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::dvd {

// Audio format codes of DvdAudioEntry::Format.
enum DvdAudioFormat : int32_t {
  dafMPEG = 3,
  dafAC3 = 4,
  dafDTS = 5,
  dafLPCM = 6,
  dafOther = 8,
};

struct DvdAudioEntry {
  int32_t Format;    // DvdAudioFormat
  int32_t StreamID;  // given back as AudioID
  int32_t Channels;  // plug-in's own from here to Description
  int32_t SampleRate;
  int32_t Reserved;
  char Description[64];
};

struct DvdSubtitleEntry {
  int32_t Number;    // plug-in's own: the subpicture stream number
  int32_t StreamID;  // given back as SubtitleID
  int32_t Reserved;
  char Description[64];
};

constexpr int MaxDVDAudio = 8;
constexpr int MaxDVDSubtitles = 32;
constexpr int MaxDVDChapters = 99;

struct DvdTitleRecord {
  double Length;       // seconds
  int32_t TitleSet;    // plug-in's own: the title set (VTS) holding the title
  int32_t TitleInSet;  // plug-in's own from here to AudioCount
  int32_t Width, Height;
  int32_t AspectX, AspectY;  // display aspect ratio
  int32_t AudioCount;        // 0..8
  DvdAudioEntry Audio[MaxDVDAudio];
  int32_t SubtitleCount;  // 0..32
  DvdSubtitleEntry Subtitles[MaxDVDSubtitles];
  int32_t ChapterCount;
  int32_t ChapterStart[MaxDVDChapters];  // plug-in's own: milliseconds from the title's start
  int32_t FrameRateNum, FrameRateDen;    // plug-in's own
  uint8_t Reserved[400];                 // plug-in's own
  int32_t Preselect;                     // nonzero: the dialog may tick it on its own
  int32_t Reserved2;                     // plug-in's own
};

static_assert(sizeof(DvdAudioEntry) == 84);
static_assert(offsetof(DvdAudioEntry, StreamID) == 4);
static_assert(offsetof(DvdAudioEntry, Description) == 20);
static_assert(sizeof(DvdSubtitleEntry) == 76);
static_assert(offsetof(DvdSubtitleEntry, StreamID) == 4);
static_assert(offsetof(DvdSubtitleEntry, Description) == 12);
static_assert(sizeof(DvdTitleRecord) == 3960);
static_assert(offsetof(DvdTitleRecord, Length) == 0);
static_assert(offsetof(DvdTitleRecord, TitleSet) == 8);
static_assert(offsetof(DvdTitleRecord, AudioCount) == 32);
static_assert(offsetof(DvdTitleRecord, Audio) == 36);
static_assert(offsetof(DvdTitleRecord, SubtitleCount) == 708);
static_assert(offsetof(DvdTitleRecord, Subtitles) == 712);
static_assert(offsetof(DvdTitleRecord, ChapterCount) == 3144);
static_assert(offsetof(DvdTitleRecord, ChapterStart) == 3148);
static_assert(offsetof(DvdTitleRecord, Preselect) == 3952);
static_assert(offsetof(DvdTitleRecord, Reserved2) == 3956);

}  // namespace zv::dvd
