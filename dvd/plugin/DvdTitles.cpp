// Reading the title table and chapter cells of a disc with libdvdread.
#include "DvdTitles.h"

#include <dvdread/dvd_reader.h>
#include <sys/stat.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace zvdvd {
namespace {

// libdvdread reports everything (a missing decryption library among it) on
// standard error unless a logger takes it; nothing of it is for the user.
void QuietLog(void*, dvd_logger_level_t, const char*, va_list) {}
const dvd_logger_cb QuietLogger = {&QuietLog};

struct TIfoClose {
  void operator()(ifo_handle_t* AIfo) const { ifoClose(AIfo); }
};
using TIfoPtr = std::unique_ptr<ifo_handle_t, TIfoClose>;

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

void ReadAudio(const vtsi_mat_t& AMat, const pgc_t& APgc, TTitleInfo& ATitle) {
  const int count = std::min<int>(AMat.nr_of_vts_audio_streams, zv::MaxDVDAudio);
  for (int i = 0; i < count; ++i) {
    if (!(APgc.audio_control[i] & 0x8000)) continue;
    const int number = (APgc.audio_control[i] >> 8) & 7;
    const audio_attr_t& attr = AMat.vts_audio_attr[i];
    TAudioTrack track;
    const char* format = "";
    switch (attr.audio_format) {
      case 0: track.Format = zv::dafAC3; track.Id = 0x80 + number; format = "AC-3"; break;
      case 2: case 3: track.Format = zv::dafMPEG; track.Id = 0xC0 + number; format = "MPEG"; break;
      case 4: track.Format = zv::dafLPCM; track.Id = 0xA0 + number; format = "LPCM"; break;
      case 6: track.Format = zv::dafDTS; track.Id = 0x88 + number; format = "DTS"; break;
      default: track.Format = zv::dafOther; track.Id = 0x80 + number; format = "Unknown"; break;
    }
    track.Channels = attr.channels + 1;
    track.SampleRate = attr.sample_frequency == 1 ? 96000 : 48000;
    const std::string channels = track.Channels == 6 ? "5.1" : std::to_string(track.Channels) + "ch";
    track.Description = Language(attr.lang_code) + " " + format + " " + channels;
    ATitle.Audio.push_back(track);
  }
}

void ReadSubtitles(const vtsi_mat_t& AMat, const pgc_t& APgc, TTitleInfo& ATitle) {
  const int count = std::min<int>(AMat.nr_of_vts_subp_streams, zv::MaxDVDSubtitles);
  const bool wide = AMat.vts_video_attr.display_aspect_ratio == 3;
  for (int i = 0; i < count; ++i) {
    const uint32_t control = APgc.subp_control[i];
    if (!(control & 0x80000000u)) continue;
    TSubtitleTrack track;
    track.Number = wide ? (control >> 16) & 0x1F : (control >> 24) & 0x1F;
    track.Id = 0x20 + track.Number;
    track.Description = Language(AMat.vts_subp_attr[i].lang_code);
    ATitle.Subtitles.push_back(track);
  }
}

void ReadPicture(const video_attr_t& AVideo, TTitleInfo& ATitle) {
  const bool pal = AVideo.video_format == 1;
  static const int widths[4] = {720, 704, 352, 352};
  ATitle.Width = widths[AVideo.picture_size & 3];
  ATitle.Height = (pal ? 576 : 480) / (AVideo.picture_size == 3 ? 2 : 1);
  ATitle.AspectX = AVideo.display_aspect_ratio == 3 ? 16 : 4;
  ATitle.AspectY = AVideo.display_aspect_ratio == 3 ? 9 : 3;
  ATitle.FrameRateNum = pal ? 25 : 30000;
  ATitle.FrameRateDen = pal ? 1 : 1001;
}

const pgc_t* PgcOf(const ifo_handle_t& AVts, int APgcn) {
  const pgcit_t* pgcit = AVts.vts_pgcit;
  if (!pgcit || APgcn < 1 || APgcn > pgcit->nr_of_pgci_srp) return nullptr;
  const pgc_t* pgc = pgcit->pgci_srp[APgcn - 1].pgc;
  return pgc && pgc->cell_playback && pgc->program_map ? pgc : nullptr;
}

// The cells of one chapter: from its program's first cell to the next
// program's, inside its PGC.
bool ChapterCellRange(const ifo_handle_t& AVts, int ATtn, int AChapter, const pgc_t*& APgc, int& AFirst, int& ALast) {
  const vts_ptt_srpt_t* ptts = AVts.vts_ptt_srpt;
  if (!ptts || ATtn < 1 || ATtn > ptts->nr_of_srpts) return false;
  const ttu_t& title = ptts->title[ATtn - 1];
  if (AChapter < 1 || AChapter > title.nr_of_ptts || !title.ptt) return false;
  const ptt_info_t& ptt = title.ptt[AChapter - 1];
  APgc = PgcOf(AVts, ptt.pgcn);
  if (!APgc || ptt.pgn < 1 || ptt.pgn > APgc->nr_of_programs) return false;
  AFirst = APgc->program_map[ptt.pgn - 1];
  ALast = ptt.pgn < APgc->nr_of_programs ? APgc->program_map[ptt.pgn] - 1 : APgc->nr_of_cells;
  return AFirst >= 1 && AFirst <= ALast && ALast <= APgc->nr_of_cells;
}

double CellSeconds(const cell_playback_t& ACell) {
  const dvd_time_t& t = ACell.playback_time;
  return DvdTimeSeconds(t.hour, t.minute, t.second, t.frame_u);
}

// Angle blocks hold one cell per angle: only the first is read.
bool SkippedAngle(const cell_playback_t& ACell) {
  return ACell.block_type == BLOCK_TYPE_ANGLE_BLOCK && ACell.block_mode != BLOCK_MODE_FIRST_CELL;
}

}  // namespace

double DvdTimeSeconds(uint8_t AHour, uint8_t AMinute, uint8_t ASecond, uint8_t AFrames) {
  const double fps = ((AFrames & 0xC0) >> 6) == 1 ? 25.0 : 30000.0 / 1001.0;
  return Bcd(AHour) * 3600.0 + Bcd(AMinute) * 60.0 + Bcd(ASecond) + Bcd(AFrames & 0x3F) / fps;
}

std::unique_ptr<TDvd> TDvd::Open(const std::string& APath) {
  // libdvdread prints to standard error and loses memory when the path is
  // not there at all.
  struct stat info {};
  if (stat(APath.c_str(), &info) != 0) return nullptr;
  std::unique_ptr<TDvd> dvd(new TDvd);
  dvd->FReader = DVDOpen2(nullptr, &QuietLogger, APath.c_str());
  if (!dvd->FReader) return nullptr;
  dvd->ReadTitles();
  if (dvd->FTitles.empty()) return nullptr;
  return dvd;
}

TDvd::~TDvd() {
  if (FReader) DVDClose(FReader);
}

void TDvd::ReadTitles() {
  TIfoPtr vmg(ifoOpen(FReader, 0));
  if (!vmg || !vmg->tt_srpt || !vmg->tt_srpt->title) return;
  const tt_srpt_t& table = *vmg->tt_srpt;
  std::vector<TIfoPtr> sets;  // opened once per title set
  double longest = 0;
  for (int i = 0; i < table.nr_of_srpts; ++i) {
    const title_info_t& entry = table.title[i];
    TTitleInfo title;
    title.TitleSet = entry.title_set_nr;
    title.TitleInSet = entry.vts_ttn;
    title.Chapters = entry.nr_of_ptts;
    if (sets.size() <= entry.title_set_nr) sets.resize(entry.title_set_nr + 1);
    TIfoPtr& vts = sets[entry.title_set_nr];
    if (!vts && entry.title_set_nr > 0) vts.reset(ifoOpen(FReader, entry.title_set_nr));
    const pgc_t* pgc = nullptr;
    int first = 0, last = 0;
    if (vts && vts->vtsi_mat && title.Chapters > 0 && ChapterCellRange(*vts, title.TitleInSet, 1, pgc, first, last)) {
      title.Valid = true;
      const dvd_time_t& t = pgc->playback_time;
      title.Length = DvdTimeSeconds(t.hour, t.minute, t.second, t.frame_u);
      ReadPicture(vts->vtsi_mat->vts_video_attr, title);
      ReadAudio(*vts->vtsi_mat, *pgc, title);
      ReadSubtitles(*vts->vtsi_mat, *pgc, title);
      std::memcpy(title.Palette, pgc->palette, sizeof title.Palette);
      double start = 0;
      for (int c = 1; c <= title.Chapters; ++c) {
        title.ChapterStart.push_back(start);
        const pgc_t* chapterPgc = nullptr;
        if (!ChapterCellRange(*vts, title.TitleInSet, c, chapterPgc, first, last)) continue;
        for (int cell = first; cell <= last; ++cell)
          if (!SkippedAngle(chapterPgc->cell_playback[cell - 1])) start += CellSeconds(chapterPgc->cell_playback[cell - 1]);
      }
      longest = std::max(longest, title.Length);
    }
    FTitles.push_back(std::move(title));
  }
  // Main features and episodes, not trailers and fillers.
  for (TTitleInfo& title : FTitles) title.Preselect = title.Valid && title.Length > 0 && title.Length >= longest / 10;
}

bool TDvd::ChapterCells(int ATitle, int AFrom, int ATo, std::vector<TCell>& ACells) const {
  ACells.clear();
  if (ATitle < 1 || ATitle > static_cast<int>(FTitles.size()) || !FTitles[ATitle - 1].Valid) return false;
  const TTitleInfo& title = FTitles[ATitle - 1];
  TIfoPtr vts(ifoOpen(FReader, title.TitleSet));
  if (!vts) return false;
  for (int c = AFrom; c <= ATo; ++c) {
    const pgc_t* pgc = nullptr;
    int first = 0, last = 0;
    if (!ChapterCellRange(*vts, title.TitleInSet, c, pgc, first, last)) return false;
    for (int cell = first; cell <= last; ++cell) {
      const cell_playback_t& playback = pgc->cell_playback[cell - 1];
      if (SkippedAngle(playback) || playback.last_sector < playback.first_sector) continue;
      ACells.push_back({playback.first_sector, playback.last_sector, CellSeconds(playback)});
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
