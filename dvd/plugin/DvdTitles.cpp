// The title table and chapter cells of a disc: its information files found
// and read by libdvdread, decoded by DvdIfo.
#include "DvdTitles.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_types.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zvdvd {
namespace {

// libdvdread reports everything (a missing decryption library among it) on
// standard error unless a logger takes it; nothing of it is for the user.
void QuietLog(void*, dvd_logger_level_t, const char*, va_list) {}
const dvd_logger_cb QuietLogger = {&QuietLog};

int Bcd(uint8_t AValue) { return (AValue >> 4) * 10 + (AValue & 0x0F); }

const char* LanguageName(uint16_t ACode) {
  static const struct {
    const char* Code;
    const char* Name;
  } names[] = {{"en", "English"}, {"fr", "French"},  {"de", "German"},   {"es", "Spanish"}, {"it", "Italian"},
               {"nl", "Dutch"},   {"pt", "Portuguese"}, {"ru", "Russian"}, {"ja", "Japanese"}, {"zh", "Chinese"},
               {"ko", "Korean"},  {"sv", "Swedish"}, {"da", "Danish"},   {"fi", "Finnish"}, {"no", "Norwegian"},
               {"pl", "Polish"},  {"cs", "Czech"},   {"hu", "Hungarian"}, {"el", "Greek"},   {"tr", "Turkish"}};
  const char code[3] = {static_cast<char>(ACode >> 8), static_cast<char>(ACode & 0xFF), 0};
  for (const auto& name : names)
    if (std::strcmp(name.Code, code) == 0) return name.Name;
  return nullptr;
}

std::string Language(uint16_t ACode) {
  if (const char* name = LanguageName(ACode)) return name;
  if ((ACode >> 8) >= 'a' && (ACode >> 8) <= 'z') return std::string{static_cast<char>(ACode >> 8), static_cast<char>(ACode & 0xFF)};
  return "Unknown";
}

void ReadAudio(const TVtsInfo& AVts, const TIfoPgc& APgc, TTitleInfo& ATitle) {
  const int count = std::min<int>(static_cast<int>(AVts.Audio.size()), zv::MaxDVDAudio);
  for (int i = 0; i < count; ++i) {
    if (!(APgc.AudioControl[i] & 0x8000)) continue;
    const int number = (APgc.AudioControl[i] >> 8) & 7;
    const TIfoAudio& attr = AVts.Audio[i];
    TAudioTrack track;
    const char* format = "";
    switch (attr.Format) {
      case 0: track.Format = zv::dafAC3; track.Id = 0x80 + number; format = "AC-3"; break;
      case 2: case 3: track.Format = zv::dafMPEG; track.Id = 0xC0 + number; format = "MPEG"; break;
      case 4: track.Format = zv::dafLPCM; track.Id = 0xA0 + number; format = "LPCM"; break;
      case 6: track.Format = zv::dafDTS; track.Id = 0x88 + number; format = "DTS"; break;
      default: track.Format = zv::dafOther; track.Id = 0x80 + number; format = "Unknown"; break;
    }
    track.Channels = attr.Channels + 1;
    track.SampleRate = attr.SampleFrequency == 1 ? 96000 : 48000;
    const std::string channels = track.Channels == 6 ? "5.1" : std::to_string(track.Channels) + "ch";
    track.Description = Language(attr.Language) + " " + format + " " + channels;
    ATitle.Audio.push_back(track);
  }
}

void ReadSubtitles(const TVtsInfo& AVts, const TIfoPgc& APgc, TTitleInfo& ATitle) {
  const int count = std::min<int>(static_cast<int>(AVts.SubtitleLanguages.size()), zv::MaxDVDSubtitles);
  const bool wide = AVts.Video.AspectRatio == 3;
  for (int i = 0; i < count; ++i) {
    const uint32_t control = APgc.SubpControl[i];
    if (!(control & 0x80000000u)) continue;
    TSubtitleTrack track;
    track.Number = wide ? (control >> 16) & 0x1F : (control >> 24) & 0x1F;
    track.Id = 0x20 + track.Number;
    track.Description = Language(AVts.SubtitleLanguages[i]);
    ATitle.Subtitles.push_back(track);
  }
}

void ReadPicture(const TIfoVideo& AVideo, TTitleInfo& ATitle) {
  const bool pal = AVideo.Format == 1;
  static const int widths[4] = {720, 704, 352, 352};
  ATitle.Width = widths[AVideo.PictureSize & 3];
  ATitle.Height = (pal ? 576 : 480) / (AVideo.PictureSize == 3 ? 2 : 1);
  ATitle.AspectX = AVideo.AspectRatio == 3 ? 16 : 4;
  ATitle.AspectY = AVideo.AspectRatio == 3 ? 9 : 3;
  ATitle.FrameRateNum = pal ? 25 : 30000;
  ATitle.FrameRateDen = pal ? 1 : 1001;
}

// The cells of one chapter: from its program's first cell to the next
// program's, inside its program chain.
bool ChapterCellRange(const TVtsInfo& AVts, int ATtn, int AChapter, const TIfoPgc*& APgc, int& AFirst, int& ALast) {
  if (ATtn < 1 || ATtn > static_cast<int>(AVts.Titles.size())) return false;
  const std::vector<TIfoPart>& parts = AVts.Titles[ATtn - 1];
  if (AChapter < 1 || AChapter > static_cast<int>(parts.size())) return false;
  const TIfoPart& part = parts[AChapter - 1];
  if (part.Pgc < 1 || part.Pgc > static_cast<int>(AVts.Pgcs.size())) return false;
  APgc = &AVts.Pgcs[part.Pgc - 1];
  const int programs = static_cast<int>(APgc->ProgramMap.size()), cells = static_cast<int>(APgc->Cells.size());
  if (part.Program < 1 || part.Program > programs) return false;
  AFirst = APgc->ProgramMap[part.Program - 1];
  ALast = part.Program < programs ? APgc->ProgramMap[part.Program] - 1 : cells;
  return AFirst >= 1 && AFirst <= ALast && ALast <= cells;
}

double Seconds(const TIfoTime& ATime) { return DvdTimeSeconds(ATime.Hour, ATime.Minute, ATime.Second, ATime.Frames); }

// Angle blocks hold one cell per angle: only the first is read.
bool SkippedAngle(const TIfoCell& ACell) {
  return ACell.BlockType == BLOCK_TYPE_ANGLE_BLOCK && ACell.BlockMode != BLOCK_MODE_FIRST_CELL;
}

const char* const MissingFile = "is missing";

struct TFileClose {
  void operator()(dvd_file_t* AFile) const { DVDCloseFile(AFile); }
};

std::string InfoFileName(int ASet, bool ABackup) {
  char name[16];
  if (ASet == 0)
    std::snprintf(name, sizeof name, "VIDEO_TS.%s", ABackup ? "BUP" : "IFO");
  else
    std::snprintf(name, sizeof name, "VTS_%02d_0.%s", ASet, ABackup ? "BUP" : "IFO");
  return name;
}

// The raw bytes of an information file, at most MaxIfoSize of them;
// libdvdread only finds and reads it.
bool ReadInfoFile(dvd_reader_t* AReader, int ASet, bool ABackup, std::vector<uint8_t>& ABytes, std::string& AReason) {
  std::unique_ptr<dvd_file_t, TFileClose> file(
      DVDOpenFile(AReader, ASet, ABackup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE));
  if (!file) {
    AReason = MissingFile;
    return false;
  }
  const ssize_t blocks = DVDFileSize(file.get());
  if (blocks < 0) {
    AReason = "cannot be read";
    return false;
  }
  const size_t size = std::min<uint64_t>(static_cast<uint64_t>(blocks) * IfoSectorSize, MaxIfoSize);
  ABytes.resize(size);
  if (size > 0 && DVDReadBytes(file.get(), ABytes.data(), size) != static_cast<ssize_t>(size)) {
    AReason = "cannot be read";
    return false;
  }
  return true;
}

// A set's information from its .IFO, or from its .BUP when the .IFO is
// damaged, as players do; false with what is wrong with both (and AMissing
// when neither is there).
template <typename TInfo>
bool ReadInfo(dvd_reader_t* AReader, int ASet, bool (*ADecode)(std::span<const uint8_t>, TInfo&, std::string&),
              TInfo& AInfo, std::string& AProblem, bool& AMissing) {
  std::string reasons[2];
  int missing = 0;
  for (bool backup : {false, true}) {
    std::vector<uint8_t> bytes;
    std::string& reason = reasons[backup];
    const bool read = ReadInfoFile(AReader, ASet, backup, bytes, reason);
    if (!read && reason == MissingFile) ++missing;
    if (read && ADecode(bytes, AInfo, reason)) {
      if (backup) AProblem = InfoFileName(ASet, false) + " " + reasons[0] + "; read from " + InfoFileName(ASet, true);
      return true;
    }
  }
  AProblem = InfoFileName(ASet, false) + " " + reasons[0] + "; " + InfoFileName(ASet, true) + " " + reasons[1];
  AMissing = missing == 2;
  return false;
}

}  // namespace

double DvdTimeSeconds(uint8_t AHour, uint8_t AMinute, uint8_t ASecond, uint8_t AFrames) {
  const double fps = ((AFrames & 0xC0) >> 6) == 1 ? 25.0 : 30000.0 / 1001.0;
  return Bcd(AHour) * 3600.0 + Bcd(AMinute) * 60.0 + Bcd(ASecond) + Bcd(AFrames & 0x3F) / fps;
}

std::unique_ptr<TDvd> TDvd::Open(const std::string& APath) {
  std::string problems;
  return Open(APath, problems);
}

std::unique_ptr<TDvd> TDvd::Open(const std::string& APath, std::string& AProblems) {
  AProblems.clear();
  // libdvdread prints to standard error and loses memory when the path is
  // not there at all.
  struct stat info {};
  if (stat(APath.c_str(), &info) != 0) return nullptr;
  std::unique_ptr<TDvd> dvd(new TDvd);
  dvd->FReader = DVDOpen2(nullptr, &QuietLogger, APath.c_str());
  if (!dvd->FReader) return nullptr;
  const bool read = dvd->ReadTitles();
  AProblems = dvd->FProblems;
  if (!read) return nullptr;
  return dvd;
}

TDvd::~TDvd() {
  if (FReader) DVDClose(FReader);
}

void TDvd::AddProblem(const std::string& AText) { FProblems += (FProblems.empty() ? "" : "\n") + AText; }

bool TDvd::ReadTitles() {
  TVmgInfo vmg;
  std::string problem;
  bool missing = false;
  const bool vmgRead = ReadInfo(FReader, 0, &ReadVmgInfo, vmg, problem, missing);
  // No VIDEO_TS.IFO nor .BUP: no disc there, nothing damaged.
  if (!problem.empty() && !missing) AddProblem(problem);
  if (!vmgRead) return false;
  FSets.resize(vmg.TitleSets + 1);
  std::vector<bool> tried(vmg.TitleSets + 1);
  double longest = 0;
  for (size_t i = 0; i < vmg.Titles.size(); ++i) {
    const TIfoTitle& entry = vmg.Titles[i];
    TTitleInfo title;
    title.TitleSet = entry.TitleSet;
    title.TitleInSet = entry.TitleInSet;
    title.Chapters = entry.Chapters;
    std::optional<TVtsInfo>& vts = FSets[entry.TitleSet];
    if (!tried[entry.TitleSet]) {
      tried[entry.TitleSet] = true;
      TVtsInfo set;
      problem.clear();
      if (ReadInfo(FReader, entry.TitleSet, &ReadVtsInfo, set, problem, missing)) vts = std::move(set);
      if (!vts) problem += ": the titles of set " + std::to_string(entry.TitleSet) + " are left out";
      if (!problem.empty()) AddProblem(problem);
    }
    const TIfoPgc* pgc = nullptr;
    int first = 0, last = 0;
    if (vts && title.Chapters > 0 && ChapterCellRange(*vts, title.TitleInSet, 1, pgc, first, last)) {
      title.Valid = true;
      title.Length = Seconds(pgc->Time);
      ReadPicture(vts->Video, title);
      ReadAudio(*vts, *pgc, title);
      ReadSubtitles(*vts, *pgc, title);
      std::copy(std::begin(pgc->Palette), std::end(pgc->Palette), title.Palette);
      double start = 0;
      for (int c = 1; c <= title.Chapters; ++c) {
        title.ChapterStart.push_back(start);
        const TIfoPgc* chapterPgc = nullptr;
        if (!ChapterCellRange(*vts, title.TitleInSet, c, chapterPgc, first, last)) continue;
        for (int cell = first; cell <= last; ++cell)
          if (!SkippedAngle(chapterPgc->Cells[cell - 1])) start += Seconds(chapterPgc->Cells[cell - 1].Time);
      }
      longest = std::max(longest, title.Length);
    }
    FTitles.push_back(std::move(title));
  }
  // Main features and episodes, not trailers and fillers.
  for (TTitleInfo& title : FTitles) title.Preselect = title.Valid && title.Length > 0 && title.Length >= longest / 10;
  // A disc none of whose titles can be read is no disc to offer.
  return std::any_of(FTitles.begin(), FTitles.end(), [](const TTitleInfo& ATitle) { return ATitle.Valid; });
}

bool TDvd::ChapterCells(int ATitle, int AFrom, int ATo, std::vector<TCell>& ACells) const {
  ACells.clear();
  if (ATitle < 1 || ATitle > static_cast<int>(FTitles.size()) || !FTitles[ATitle - 1].Valid) return false;
  const TTitleInfo& title = FTitles[ATitle - 1];
  const std::optional<TVtsInfo>& vts = FSets[title.TitleSet];
  if (!vts) return false;
  for (int c = AFrom; c <= ATo; ++c) {
    const TIfoPgc* pgc = nullptr;
    int first = 0, last = 0;
    if (!ChapterCellRange(*vts, title.TitleInSet, c, pgc, first, last)) return false;
    for (int cell = first; cell <= last; ++cell) {
      const TIfoCell& playback = pgc->Cells[cell - 1];
      if (SkippedAngle(playback) || playback.Last < playback.First) continue;
      ACells.push_back({playback.First, playback.Last, Seconds(playback.Time)});
    }
  }
  return !ACells.empty();
}

void FillRecord(const TTitleInfo& ATitle, zv::TDVDTitleRecord& ARecord) {
  std::memset(&ARecord, 0, sizeof ARecord);
  auto copyText = [](char (&ADst)[64], const std::string& ASrc) {
    std::strncpy(ADst, ASrc.c_str(), sizeof ADst - 1);
  };
  ARecord.Length = ATitle.Length;
  ARecord.TitleSet = ATitle.TitleSet;
  ARecord.TitleInSet = ATitle.TitleInSet;
  ARecord.Width = ATitle.Width;
  ARecord.Height = ATitle.Height;
  ARecord.AspectX = ATitle.AspectX;
  ARecord.AspectY = ATitle.AspectY;
  ARecord.AudioCount = static_cast<int32_t>(std::min<size_t>(ATitle.Audio.size(), zv::MaxDVDAudio));
  for (int i = 0; i < ARecord.AudioCount; ++i) {
    const TAudioTrack& track = ATitle.Audio[i];
    ARecord.Audio[i].Format = track.Format;
    ARecord.Audio[i].StreamID = track.Id;
    ARecord.Audio[i].Channels = track.Channels;
    ARecord.Audio[i].SampleRate = track.SampleRate;
    copyText(ARecord.Audio[i].Description, track.Description);
  }
  ARecord.SubtitleCount = static_cast<int32_t>(std::min<size_t>(ATitle.Subtitles.size(), zv::MaxDVDSubtitles));
  for (int i = 0; i < ARecord.SubtitleCount; ++i) {
    ARecord.Subtitles[i].Number = ATitle.Subtitles[i].Number;
    ARecord.Subtitles[i].StreamID = ATitle.Subtitles[i].Id;
    copyText(ARecord.Subtitles[i].Description, ATitle.Subtitles[i].Description);
  }
  ARecord.ChapterCount = ATitle.Chapters;
  for (size_t i = 0; i < ATitle.ChapterStart.size() && i < zv::MaxDVDChapters; ++i)
    ARecord.ChapterStart[i] = static_cast<int32_t>(ATitle.ChapterStart[i] * 1000 + 0.5);
  ARecord.FrameRateNum = ATitle.FrameRateNum;
  ARecord.FrameRateDen = ATitle.FrameRateDen;
  ARecord.Preselect = ATitle.Preselect ? 1 : 0;
}

}  // namespace zvdvd
