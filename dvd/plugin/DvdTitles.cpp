// The title table and chapter cells of a disc: its information files found
// and read by libdvdread, decoded by DvdIfo.
#include "dvd/plugin/DvdTitles.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_types.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zv::dvd::plugin {
namespace {

// libdvdread reports everything (a missing decryption library among it) on
// standard error unless a logger takes it; nothing of it is for the user.
void QuietLog(void*, dvd_logger_level_t, const char*, va_list) {}
// Static, so the address given to DVDOpen2 stays valid for as long as a reader is open.
const dvd_logger_cb QuietLogger = {&QuietLog};

// Each half of the byte is one decimal digit: 0x59 is 59.
int Bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

const char* LanguageName(uint16_t givenCode) {
  static const struct {
    const char* code;
    const char* name;
  } names[] = {{"en", "English"}, {"fr", "French"},     {"de", "German"},    {"es", "Spanish"},  {"it", "Italian"},
               {"nl", "Dutch"},   {"pt", "Portuguese"}, {"ru", "Russian"},   {"ja", "Japanese"}, {"zh", "Chinese"},
               {"ko", "Korean"},  {"sv", "Swedish"},    {"da", "Danish"},    {"fi", "Finnish"},  {"no", "Norwegian"},
               {"pl", "Polish"},  {"cs", "Czech"},      {"hu", "Hungarian"}, {"el", "Greek"},    {"tr", "Turkish"}};
  // The code packs two letters, the first in the high byte: 0x656E is "en".
  const char code[3] = {static_cast<char>(givenCode >> 8), static_cast<char>(givenCode & 0xFF), 0};
  for (const auto& name : names)
    if (std::strcmp(name.code, code) == 0) return name.name;
  return nullptr;
}

// Falls back in two steps: a code missing from the table is shown as its two letters, and one
// whose first byte is not a lowercase letter, such as 0, as "Unknown".
std::string Language(uint16_t code) {
  if (const char* name = LanguageName(code)) return name;
  if ((code >> 8) >= 'a' && (code >> 8) <= 'z')
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return "Unknown";
}

// Slot i of the set's attributes and slot i of the chain's audioControl describe the same track.
// The attributes give format and language; the control word says whether this title has the track
// and under which stream number.
void ReadAudio(const VtsInfo& vts, const IfoPgc& pgc, TitleInfo& title) {
  const int count = std::min<int>(static_cast<int>(vts.audio.size()), zv::dvd::MaxDVDAudio);
  for (int i = 0; i < count; ++i) {
    // The top bit marks the track as present in this program chain.
    if (!(pgc.audioControl[i] & 0x8000)) continue;
    // The stream number sits in bits 8 to 10 and may differ from i. Control 0x8100 with AC-3 gives
    // number 1 and id 0x81.
    const int number = (pgc.audioControl[i] >> 8) & 7;
    const IfoAudio& attr = vts.audio[i];
    AudioTrack track;
    const char* format = "";
    // The id is the format's base plus the number. MPEG audio has stream ids of its own from 0xC0;
    // the other bases are substream numbers inside the private stream. The default audioID of a
    // request, 128, is therefore the first AC-3 track.
    switch (attr.format) {
      case 0:
        track.format = zv::dvd::dafAC3;
        track.id = 0x80 + number;
        format = "AC-3";
        break;
      case 2:
      case 3:
        track.format = zv::dvd::dafMPEG;
        track.id = 0xC0 + number;
        format = "MPEG";
        break;
      case 4:
        track.format = zv::dvd::dafLPCM;
        track.id = 0xA0 + number;
        format = "LPCM";
        break;
      case 6:
        track.format = zv::dvd::dafDTS;
        track.id = 0x88 + number;
        format = "DTS";
        break;
      default:
        track.format = zv::dvd::dafOther;
        track.id = 0x80 + number;
        format = "Unknown";
        break;
    }
    // The disc stores the channel count minus one, so 5 means six channels, shown as "5.1".
    track.channels = attr.channels + 1;
    track.sampleRate = attr.sampleFrequency == 1 ? 96000 : 48000;
    const std::string channels = track.channels == 6 ? "5.1" : std::to_string(track.channels) + "ch";
    track.description = Language(attr.language) + " " + format + " " + channels;
    title.audio.push_back(track);
  }
}

// As with audio, slot i joins the set's language to the chain's control word; slots without the
// top bit are left out.
void ReadSubtitles(const VtsInfo& vts, const IfoPgc& pgc, TitleInfo& title) {
  const int count = std::min<int>(static_cast<int>(vts.subtitleLanguages.size()), zv::dvd::MaxDVDSubtitles);
  const bool wide = vts.video.aspectRatio == 3;
  for (int i = 0; i < count; ++i) {
    const uint32_t control = pgc.subpControl[i];
    if (!(control & 0x80000000u)) continue;
    SubtitleTrack track;
    // One subtitle can have separate streams for different picture shapes, so the control word
    // holds several numbers. Control 0x80010000 means stream 1 on a 16:9 title but stream 0 on a
    // 4:3 one.
    track.number = wide ? (control >> 16) & 0x1F : (control >> 24) & 0x1F;
    track.id = 0x20 + track.number;
    track.description = Language(vts.subtitleLanguages[i]);
    title.subtitles.push_back(track);
  }
}

void ReadPicture(const IfoVideo& video, TitleInfo& title) {
  const bool pal = video.format == 1;
  static const int widths[4] = {720, 704, 352, 352};
  // The mask keeps the index inside the four entries.
  title.width = widths[video.pictureSize & 3];
  // Size 3 is the only one with half the lines: 352x288 for PAL, 352x240 for NTSC.
  title.height = (pal ? 576 : 480) / (video.pictureSize == 3 ? 2 : 1);
  title.aspectX = video.aspectRatio == 3 ? 16 : 4;
  title.aspectY = video.aspectRatio == 3 ? 9 : 3;
  // Kept as a fraction because the NTSC rate, 30000/1001, has no exact decimal value.
  title.frameRateNum = pal ? 25 : 30000;
  title.frameRateDen = pal ? 1 : 1001;
}

// The cells of one chapter: from its program's first cell to the next
// program's, inside its program chain.
bool ChapterCellRange(const VtsInfo& vts, int ttn, int chapter, const IfoPgc*& pgc, int& first, int& last) {
  // Title, chapter, chain and program numbers all count from 1, and each is checked before it
  // indexes its table, so a damaged disc gives false. On success pgc points into vts and is valid
  // only as long as vts is.
  if (ttn < 1 || ttn > static_cast<int>(vts.titles.size())) return false;
  const std::vector<IfoPart>& parts = vts.titles[ttn - 1];
  if (chapter < 1 || chapter > static_cast<int>(parts.size())) return false;
  const IfoPart& part = parts[chapter - 1];
  if (part.pgc < 1 || part.pgc > static_cast<int>(vts.pgcs.size())) return false;
  pgc = &vts.pgcs[part.pgc - 1];
  const int programs = static_cast<int>(pgc->programMap.size()), cells = static_cast<int>(pgc->cells.size());
  if (part.program < 1 || part.program > programs) return false;
  // The map holds the first cell of each program. With a map of 1, 4, 9 and 12 cells, program 2
  // covers cells 4 to 8, and program 3, the last, runs on to cell 12.
  first = pgc->programMap[part.program - 1];
  last = part.program < programs ? pgc->programMap[part.program] - 1 : cells;
  // The map's values come from the disc too, so the range must be in order and inside the cell
  // list before callers index with it.
  return first >= 1 && first <= last && last <= cells;
}

double Seconds(const IfoTime& time) { return DvdTimeSeconds(time.hour, time.minute, time.second, time.frames); }

// Angle blocks hold one cell per angle: only the first is read.
bool SkippedAngle(const IfoCell& cell) {
  // The chapter times and ChapterCells both use this test, so that the times shown match the cells
  // played. Without it the angles would follow one another as if they were separate scenes.
  return cell.blockType == BLOCK_TYPE_ANGLE_BLOCK && cell.blockMode != BLOCK_MODE_FIRST_CELL;
}

// ReadInfo compares a reason with this text to tell an absent file from a damaged one, so
// ReadInfoFile must report absence with this constant.
const char* const MissingFile = "is missing";

struct FileClose {
  void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
};

// Used for problem messages only; the files themselves are opened by set number. Set 7 gives
// "VTS_07_0.IFO", and set 0 is the disc's own table.
std::string InfoFileName(int set, bool backup) {
  char name[16];
  if (set == 0)
    std::snprintf(name, sizeof name, "VIDEO_TS.%s", backup ? "BUP" : "IFO");
  else
    std::snprintf(name, sizeof name, "VTS_%02d_0.%s", set, backup ? "BUP" : "IFO");
  return name;
}

// The raw bytes of an information file, at most MaxIfoSize of them;
// libdvdread only finds and reads it.
bool ReadInfoFile(dvd_reader_t* reader, int set, bool backup, std::vector<uint8_t>& bytes, std::string& reason) {
  std::unique_ptr<dvd_file_t, FileClose> file(
      DVDOpenFile(reader, set, backup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE));
  if (!file) {
    reason = MissingFile;
    return false;
  }
  const ssize_t blocks = DVDFileSize(file.get());
  if (blocks < 0) {
    reason = "cannot be read";
    return false;
  }
  // The length comes in sectors; multiplying in 64 bits and then capping it keeps a damaged length
  // from asking for a huge buffer.
  const size_t size = std::min<uint64_t>(static_cast<uint64_t>(blocks) * IfoSectorSize, MaxIfoSize);
  bytes.resize(size);
  // A short read counts as a failure. An empty file passes with no bytes, and the decoder judges
  // it.
  if (size > 0 && DVDReadBytes(file.get(), bytes.data(), size) != static_cast<ssize_t>(size)) {
    reason = "cannot be read";
    return false;
  }
  return true;
}

// A set's information from its .IFO, or from its .BUP when the .IFO is
// damaged, as players do; false with what is wrong with both (and missing
// when neither is there).
template <typename TInfo>
bool ReadInfo(dvd_reader_t* reader, int set, bool (*decode)(std::span<const uint8_t>, TInfo&, std::string&),
              TInfo& info, std::string& problem, bool& givenMissing) {
  // Indexed by backup: 0 for the .IFO, 1 for the .BUP, so the final message can give both reasons.
  std::string reasons[2];
  int missing = 0;
  for (bool backup : {false, true}) {
    std::vector<uint8_t> bytes;
    std::string& reason = reasons[backup];
    const bool read = ReadInfoFile(reader, set, backup, bytes, reason);
    if (!read && reason == MissingFile) ++missing;
    if (read && decode(bytes, info, reason)) {
      // Success through the backup still sets problem, so a caller must go by the return value and
      // not by whether the text is empty.
      if (backup) problem = InfoFileName(set, false) + " " + reasons[0] + "; read from " + InfoFileName(set, true);
      return true;
    }
  }
  problem = InfoFileName(set, false) + " " + reasons[0] + "; " + InfoFileName(set, true) + " " + reasons[1];
  // Set only on failure, and true only when neither file exists; one missing and one damaged file
  // count as damage.
  givenMissing = missing == 2;
  return false;
}

}  // namespace

double DvdTimeSeconds(uint8_t hour, uint8_t minute, uint8_t second, uint8_t frames) {
  // The top two bits of frames give the rate, 01 meaning 25 per second, and the low six bits the
  // BCD frame count. Time 01:02:03 with frames 0x52 is 12 frames at 25, so 3723.48 seconds.
  const double fps = ((frames & 0xC0) >> 6) == 1 ? 25.0 : 30000.0 / 1001.0;
  return Bcd(hour) * 3600.0 + Bcd(minute) * 60.0 + Bcd(second) + Bcd(frames & 0x3F) / fps;
}

std::unique_ptr<Dvd> Dvd::Open(const std::string& path) {
  std::string problems;
  return Open(path, problems);
}

// Returns null with empty problems when no disc is found, and null with text when its information
// is damaged; callers tell the two apart by this.
std::unique_ptr<Dvd> Dvd::Open(const std::string& path, std::string& problems) {
  problems.clear();
  // libdvdread prints to standard error and loses memory when the path is
  // not there at all.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return nullptr;
  std::unique_ptr<Dvd> dvd(new Dvd);
  dvd->reader_ = DVDOpen2(nullptr, &QuietLogger, path.c_str());
  if (!dvd->reader_) return nullptr;
  const bool read = dvd->ReadTitles();
  // Copied before the check below, because a refused disc has to report its problems too and dvd
  // is about to be destroyed.
  problems = dvd->problems_;
  if (!read) return nullptr;
  return dvd;
}

Dvd::~Dvd() {
  if (reader_) DVDClose(reader_);
}

void Dvd::AddProblem(const std::string& text) { problems_ += (problems_.empty() ? "" : "\n") + text; }

// Reads the disc's title table, then each title set the first time a title refers to it. The
// decoded sets stay in sets_, where ChapterCells looks up cells later.
bool Dvd::ReadTitles() {
  VmgInfo vmg;
  std::string problem;
  bool missing = false;
  const bool vmgRead = ReadInfo(reader_, 0, &ReadVmgInfo, vmg, problem, missing);
  // No VIDEO_TS.IFO nor .BUP: no disc there, nothing damaged.
  if (!problem.empty() && !missing) AddProblem(problem);
  if (!vmgRead) return false;
  // Set numbers start at 1 and index directly, hence one extra entry; slot 0 belongs to no set.
  // Every entry.titleSet must be at most vmg.titleSets.
  sets_.resize(vmg.titleSets + 1);
  std::vector<bool> tried(vmg.titleSets + 1);
  double longest = 0;
  for (size_t i = 0; i < vmg.titles.size(); ++i) {
    const IfoTitle& entry = vmg.titles[i];
    TitleInfo title;
    title.titleSet = entry.titleSet;
    title.titleInSet = entry.titleInSet;
    title.chapters = entry.chapters;
    std::optional<VtsInfo>& vts = sets_[entry.titleSet];
    // Titles often share a set. Remembering the attempt, and not just the success, means a damaged
    // set is read and reported once.
    if (!tried[entry.titleSet]) {
      tried[entry.titleSet] = true;
      VtsInfo set;
      problem.clear();
      if (ReadInfo(reader_, entry.titleSet, &ReadVtsInfo, set, problem, missing)) vts = std::move(set);
      if (!vts) problem += ": the titles of set " + std::to_string(entry.titleSet) + " are left out";
      if (!problem.empty()) AddProblem(problem);
    }
    const IfoPgc* pgc = nullptr;
    int first = 0, last = 0;
    // A title is valid when its set was decoded and its first chapter leads to cells. The program
    // chain of that chapter then supplies the length, tracks and palette.
    if (vts && title.chapters > 0 && ChapterCellRange(*vts, title.titleInSet, 1, pgc, first, last)) {
      title.valid = true;
      title.length = Seconds(pgc->time);
      ReadPicture(vts->video, title);
      ReadAudio(*vts, *pgc, title);
      ReadSubtitles(*vts, *pgc, title);
      std::copy(std::begin(pgc->palette), std::end(pgc->palette), title.palette);
      double start = 0;
      for (int c = 1; c <= title.chapters; ++c) {
        // Added before the cells are looked up, so there is one start per chapter even if a
        // chapter cannot be resolved; the next one then begins at the same time. Chapters of 300
        // and 240 seconds start at 0 and 300.
        title.chapterStart.push_back(start);
        const IfoPgc* chapterPgc = nullptr;
        if (!ChapterCellRange(*vts, title.titleInSet, c, chapterPgc, first, last)) continue;
        for (int cell = first; cell <= last; ++cell)
          if (!SkippedAngle(chapterPgc->cells[cell - 1])) start += Seconds(chapterPgc->cells[cell - 1].time);
      }
      // Sets the bar for preselection: if the longest title lasts 6000 seconds, those of at least
      // 600 are preselected.
      longest = std::max(longest, title.length);
    }
    // Invalid titles are added as well, since a title's number is its position here plus one.
    titles_.push_back(std::move(title));
  }
  // Main features and episodes, not trailers and fillers.
  for (TitleInfo& title : titles_) title.preselect = title.valid && title.length > 0 && title.length >= longest / 10;
  // A disc none of whose titles can be read is no disc to offer.
  return std::any_of(titles_.begin(), titles_.end(), [](const TitleInfo& title) { return title.valid; });
}

// Lists the cells of chapters from to to, both included, in playing order. One chapter that cannot
// be resolved fails the whole range, and cells may then hold those found before it.
bool Dvd::ChapterCells(int givenTitle, int from, int to, std::vector<Cell>& cells) const {
  cells.clear();
  if (givenTitle < 1 || givenTitle > static_cast<int>(titles_.size()) || !titles_[givenTitle - 1].valid) return false;
  const TitleInfo& title = titles_[givenTitle - 1];
  const std::optional<VtsInfo>& vts = sets_[title.titleSet];
  if (!vts) return false;
  for (int c = from; c <= to; ++c) {
    const IfoPgc* pgc = nullptr;
    int first = 0, last = 0;
    if (!ChapterCellRange(*vts, title.titleInSet, c, pgc, first, last)) return false;
    for (int cell = first; cell <= last; ++cell) {
      const IfoCell& playback = pgc->cells[cell - 1];
      // A cell ending before it starts is dropped, so TitleStream can count on at least one block
      // per cell.
      if (SkippedAngle(playback) || playback.last < playback.first) continue;
      cells.push_back({playback.first, playback.last, Seconds(playback.time)});
    }
  }
  // An empty list is a failure, so a successful caller has at least one cell to read.
  return !cells.empty();
}

void FillRecord(const TitleInfo& title, zv::dvd::DvdTitleRecord& record) {
  // Clears unused array slots and padding along with the fields, which matters because Encode
  // sends the record as raw bytes.
  std::memset(&record, 0, sizeof record);
  // Copies at most 63 characters; the last byte stays zero from the memset, so a longer text is
  // cut but still terminated.
  auto copyText = [](char(&dst)[64], const std::string& src) { std::strncpy(dst, src.c_str(), sizeof dst - 1); };
  record.Length = title.length;
  record.TitleSet = title.titleSet;
  record.TitleInSet = title.titleInSet;
  record.Width = title.width;
  record.Height = title.height;
  record.AspectX = title.aspectX;
  record.AspectY = title.aspectY;
  // Capped at the array size, and the loop below runs to the capped count, so it stays inside both
  // the record and the vector.
  record.AudioCount = static_cast<int32_t>(std::min<size_t>(title.audio.size(), zv::dvd::MaxDVDAudio));
  for (int i = 0; i < record.AudioCount; ++i) {
    const AudioTrack& track = title.audio[i];
    record.Audio[i].Format = track.format;
    record.Audio[i].StreamID = track.id;
    record.Audio[i].Channels = track.channels;
    record.Audio[i].SampleRate = track.sampleRate;
    copyText(record.Audio[i].Description, track.description);
  }
  record.SubtitleCount = static_cast<int32_t>(std::min<size_t>(title.subtitles.size(), zv::dvd::MaxDVDSubtitles));
  for (int i = 0; i < record.SubtitleCount; ++i) {
    record.Subtitles[i].Number = title.subtitles[i].number;
    record.Subtitles[i].StreamID = title.subtitles[i].id;
    copyText(record.Subtitles[i].Description, title.subtitles[i].description);
  }
  record.ChapterCount = title.chapters;
  // Starts are stored in whole milliseconds, rounded by adding a half: 300.4804 seconds becomes
  // 300480. The second limit keeps the index inside the fixed array.
  for (size_t i = 0; i < title.chapterStart.size() && i < zv::dvd::MaxDVDChapters; ++i)
    record.ChapterStart[i] = static_cast<int32_t>(title.chapterStart[i] * 1000 + 0.5);
  record.FrameRateNum = title.frameRateNum;
  record.FrameRateDen = title.frameRateDen;
  record.Preselect = title.preselect ? 1 : 0;
}

}  // namespace zv::dvd::plugin
