// The disc structure as the plug-in needs it, from its information files
// (DvdIfo), a damaged .IFO replaced by its .BUP: the title table (lengths, audio and subtitle tracks, chapters, picture facts)
// and the sector ranges of a title's chapters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DVDTitleRecord.h"
#include "DvdIfo.h"

struct dvd_reader_s;

namespace zvdvd {

struct TAudioTrack {
  zv::TDVDAudioFormat Format = zv::dafOther;
  int Id = 0;          // the program stream's id: 0x80 AC-3, 0x88 DTS, 0xA0 LPCM, 0xC0 MPEG (+ number)
  int Channels = 2;
  int SampleRate = 48000;
  std::string Description;
};

struct TSubtitleTrack {
  int Number = 0;
  int Id = 0;          // 0x20 + number
  std::string Description;
};

struct TTitleInfo {
  bool Valid = false;
  double Length = 0;   // seconds
  int TitleSet = 0, TitleInSet = 0;
  int Width = 720, Height = 480, AspectX = 4, AspectY = 3;
  int FrameRateNum = 30000, FrameRateDen = 1001;
  std::vector<TAudioTrack> Audio;
  std::vector<TSubtitleTrack> Subtitles;
  int Chapters = 0;
  std::vector<double> ChapterStart;  // seconds from the title's start
  uint32_t Palette[16] = {};         // subpicture colours, 0x00YYCrCb
  bool Preselect = false;
};

// Sectors of one cell in the title set's video files, inclusive.
struct TCell {
  uint32_t First = 0, Last = 0;
  double Seconds = 0;
};

class TDvd {
 public:
  // The disc at APath (a device, an image, a folder holding VIDEO_TS or the
  // VIDEO_TS folder itself); nullptr when nothing readable is there.
  static std::unique_ptr<TDvd> Open(const std::string& APath);
  // The same; AProblems says, one line per file, which information files
  // were damaged and what came of it (empty when none was).
  static std::unique_ptr<TDvd> Open(const std::string& APath, std::string& AProblems);
  ~TDvd();
  TDvd(const TDvd&) = delete;
  TDvd& operator=(const TDvd&) = delete;

  dvd_reader_s* Reader() const { return FReader; }
  // Every title of the disc; a title whose tables cannot be read (its set's
  // .IFO and .BUP both damaged among them) is there, not valid.
  const std::vector<TTitleInfo>& Titles() const { return FTitles; }
  // The cells of chapters AFrom..ATo (1-based, inclusive, already clamped)
  // of title ATitle (1-based); one cell per angle block. False when the
  // tables do not say.
  bool ChapterCells(int ATitle, int AFrom, int ATo, std::vector<TCell>& ACells) const;

 private:
  TDvd() = default;
  // False when the disc has no title that can be read.
  bool ReadTitles();
  void AddProblem(const std::string& AText);
  dvd_reader_s* FReader = nullptr;
  std::vector<TTitleInfo> FTitles;
  std::vector<std::optional<TVtsInfo>> FSets;  // by title set number; empty when damaged
  std::string FProblems;
};

// Seconds of a DVD time (BCD, with its frame-rate bits).
double DvdTimeSeconds(uint8_t AHour, uint8_t AMinute, uint8_t ASecond, uint8_t AFrames);

// Fills the record from a title (zeroed first).
void FillRecord(const TTitleInfo& ATitle, zv::TDVDTitleRecord& ARecord);

}  // namespace zvdvd
