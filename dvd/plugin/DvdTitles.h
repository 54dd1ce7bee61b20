// The disc structure as the plug-in needs it, from its information files
// (DvdIfo), a damaged .IFO replaced by its .BUP: the title table (lengths, audio and subtitle tracks, chapters, picture
// facts) and the sector ranges of a title's chapters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dvd/DvdTitleRecord.h"
#include "dvd/plugin/DvdIfo.h"

struct dvd_reader_s;

namespace zv::dvd::plugin {

struct AudioTrack {
  zv::dvd::DvdAudioFormat format = zv::dvd::dafOther;
  int id = 0;  // the program stream's id: 0x80 AC-3, 0x88 DTS, 0xA0 LPCM, 0xC0 MPEG (+ number)
  int channels = 2;
  int sampleRate = 48000;
  std::string description;
};

struct SubtitleTrack {
  int number = 0;
  int id = 0;  // 0x20 + number
  std::string description;
};

struct TitleInfo {
  bool valid = false;
  double length = 0;  // seconds
  int titleSet = 0, titleInSet = 0;
  int width = 720, height = 480, aspectX = 4, aspectY = 3;
  int frameRateNum = 30000, frameRateDen = 1001;
  std::vector<AudioTrack> audio;
  std::vector<SubtitleTrack> subtitles;
  int chapters = 0;
  std::vector<double> chapterStart;  // seconds from the title's start
  uint32_t palette[16] = {};         // subpicture colours, 0x00YYCrCb
  bool preselect = false;
};

// Sectors of one cell in the title set's video files, inclusive.
struct Cell {
  uint32_t first = 0, last = 0;
  double seconds = 0;
};

class Dvd {
 public:
  // The disc at path (a device, an image, a folder holding VIDEO_TS or the
  // VIDEO_TS folder itself); nullptr when nothing readable is there.
  static std::unique_ptr<Dvd> Open(const std::string& path);
  // The same; problems says, one line per file, which information files
  // were damaged and what came of it (empty when none was).
  static std::unique_ptr<Dvd> Open(const std::string& path, std::string& problems);
  ~Dvd();
  Dvd(const Dvd&) = delete;
  Dvd& operator=(const Dvd&) = delete;

  dvd_reader_s* Reader() const { return reader_; }
  // Every title of the disc; a title whose tables cannot be read (its set's
  // .IFO and .BUP both damaged among them) is there, not valid.
  const std::vector<TitleInfo>& Titles() const { return titles_; }
  // The cells of chapters from..to (1-based, inclusive, already clamped)
  // of title title (1-based); one cell per angle block. False when the
  // tables do not say.
  bool ChapterCells(int title, int from, int to, std::vector<Cell>& cells) const;

 private:
  Dvd() = default;
  // False when the disc has no title that can be read.
  bool ReadTitles();
  void AddProblem(const std::string& text);
  dvd_reader_s* reader_ = nullptr;
  std::vector<TitleInfo> titles_;
  std::vector<std::optional<VtsInfo>> sets_;  // by title set number; empty when damaged
  std::string problems_;
};

// Seconds of a DVD time (BCD, with its frame-rate bits).
double DvdTimeSeconds(uint8_t hour, uint8_t minute, uint8_t second, uint8_t frames);

// Fills the record from a title (zeroed first).
void FillRecord(const TitleInfo& title, zv::dvd::DvdTitleRecord& record);

}  // namespace zv::dvd::plugin
