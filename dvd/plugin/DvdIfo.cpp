// Checked decoding of the information files. A file is taken whole or not at
// all: one inconsistency makes it damaged, so that its .BUP copy is used.
#include "DvdIfo.h"

#include <dvdread/ifo_types.h>

#include <cstddef>
#include <cstring>

namespace zvdvd {
namespace {

// Where the fields sit in the files; libdvdread's structures are laid out as
// the disc is, up to their bit fields, and vouch for the numbers.
constexpr size_t IdentifierSize = 12;
constexpr size_t SetLastSectorAt = 0x0C, InfoLastSectorAt = 0x1C, InfoLastByteAt = 0x80;
constexpr size_t TitleSetCountAt = 0x3E, TitleTableAt = 0xC4;
constexpr size_t PartTableAt = 0xC8, PgcTableAt = 0xCC;
constexpr size_t VideoAt = 0x200, AudioCountAt = 0x202, AudioAt = 0x204, AudioSize = 8;
constexpr size_t SubtitleCountAt = 0x254, SubtitleAt = 0x256, SubtitleSize = 6;
constexpr size_t TableHeaderSize = 8, TitleEntrySize = 12, PgcEntrySize = 8;
constexpr size_t PgcProgramsAt = 2, PgcCellsAt = 3, PgcTimeAt = 4, PgcAudioAt = 0x0C, PgcSubpAt = 0x1C,
                 PgcPaletteAt = 0xA4, PgcMapOffsetAt = 0xE6, PgcCellOffsetAt = 0xE8, PgcSize = 0xEC;
constexpr size_t CellTimeAt = 4, CellFirstAt = 8, CellLastAt = 20, CellSize = 24;
constexpr int MaxTitles = 99, MaxTitleSets = 99, MaxAudio = 8, MaxSubtitles = 32;

static_assert(offsetof(vmgi_mat_t, vmg_last_sector) == SetLastSectorAt);
static_assert(offsetof(vmgi_mat_t, vmgi_last_sector) == InfoLastSectorAt);
static_assert(offsetof(vmgi_mat_t, vmgi_last_byte) == InfoLastByteAt);
static_assert(offsetof(vmgi_mat_t, vmg_nr_of_title_sets) == TitleSetCountAt);
static_assert(offsetof(vmgi_mat_t, tt_srpt) == TitleTableAt);
static_assert(offsetof(vtsi_mat_t, vts_last_sector) == SetLastSectorAt);
static_assert(offsetof(vtsi_mat_t, vtsi_last_sector) == InfoLastSectorAt);
static_assert(offsetof(vtsi_mat_t, vtsi_last_byte) == InfoLastByteAt);
static_assert(offsetof(vtsi_mat_t, vts_ptt_srpt) == PartTableAt);
static_assert(offsetof(vtsi_mat_t, vts_pgcit) == PgcTableAt);
static_assert(offsetof(vtsi_mat_t, vts_video_attr) == VideoAt);
static_assert(offsetof(vtsi_mat_t, nr_of_vts_audio_streams) == AudioCountAt + 1);
static_assert(offsetof(vtsi_mat_t, vts_audio_attr) == AudioAt && sizeof(audio_attr_t) == AudioSize);
static_assert(offsetof(vtsi_mat_t, nr_of_vts_subp_streams) == SubtitleCountAt + 1);
static_assert(offsetof(vtsi_mat_t, vts_subp_attr) == SubtitleAt && sizeof(subp_attr_t) == SubtitleSize);
static_assert(TT_SRPT_SIZE == TableHeaderSize && sizeof(title_info_t) == TitleEntrySize);
static_assert(PGCIT_SIZE == TableHeaderSize && PGCI_SRP_SIZE == PgcEntrySize && PGC_SIZE == PgcSize);
static_assert(offsetof(pgc_t, playback_time) == PgcTimeAt && offsetof(pgc_t, audio_control) == PgcAudioAt);
static_assert(offsetof(pgc_t, subp_control) == PgcSubpAt && offsetof(pgc_t, palette) == PgcPaletteAt);
static_assert(offsetof(pgc_t, program_map_offset) == PgcMapOffsetAt);
static_assert(offsetof(pgc_t, cell_playback_offset) == PgcCellOffsetAt);
static_assert(offsetof(cell_playback_t, playback_time) == CellTimeAt);
static_assert(offsetof(cell_playback_t, first_sector) == CellFirstAt);
static_assert(offsetof(cell_playback_t, last_sector) == CellLastAt && sizeof(cell_playback_t) == CellSize);

// Big-endian reads; the caller has checked the range.
uint16_t U16(std::span<const uint8_t> ABytes, size_t AAt) {
  return static_cast<uint16_t>(ABytes[AAt] << 8 | ABytes[AAt + 1]);
}
uint32_t U32(std::span<const uint8_t> ABytes, size_t AAt) {
  return static_cast<uint32_t>(U16(ABytes, AAt)) << 16 | U16(ABytes, AAt + 2);
}

TIfoTime TimeAt(std::span<const uint8_t> ABytes, size_t AAt) {
  return {ABytes[AAt], ABytes[AAt + 1], ABytes[AAt + 2], ABytes[AAt + 3]};
}

bool Fail(std::string& AReason, std::string AText) {
  AReason = std::move(AText);
  return false;
}

// The information part of the file: its first sector up to the last sector
// its header declares, all of which must be in the file.
bool InfoPart(std::span<const uint8_t> ABytes, const char* AIdentifier, std::span<const uint8_t>& AInfo,
              std::string& AReason) {
  // libdvdread counts whole sectors: a file of a few bytes reads as empty.
  if (ABytes.empty()) return Fail(AReason, "is empty or cut short within its first sector");
  if (ABytes.size() < IfoSectorSize)
    return Fail(AReason, "is cut short: " + std::to_string(ABytes.size()) + " bytes, less than its header");
  if (std::memcmp(ABytes.data(), AIdentifier, IdentifierSize) != 0)
    return Fail(AReason, std::string("does not begin with ") + AIdentifier);
  const uint64_t lastSector = U32(ABytes, InfoLastSectorAt);
  const uint64_t size = (lastSector + 1) * IfoSectorSize;
  if (size > MaxIfoSize) return Fail(AReason, "has a header that declares " + std::to_string(size) + " bytes");
  if (size > ABytes.size())
    return Fail(AReason, "is cut short: " + std::to_string(ABytes.size()) + " bytes, its header declares " +
                             std::to_string(size));
  if (U32(ABytes, SetLastSectorAt) < lastSector || U32(ABytes, InfoLastByteAt) >= size)
    return Fail(AReason, "has a header whose sizes contradict each other");
  AInfo = ABytes.first(size);
  return true;
}

// A table of the information part: its header at the start of sector
// ASectorAt names, its last byte within the part; AEntries entries of
// AEntrySize follow the header.
bool Table(std::span<const uint8_t> AInfo, size_t ASectorAt, const char* AName, size_t AEntrySize, int AMaxEntries,
           std::span<const uint8_t>& ATable, int& AEntries, std::string& AReason) {
  const uint64_t start = static_cast<uint64_t>(U32(AInfo, ASectorAt)) * IfoSectorSize;
  const std::string name = std::string("its ") + AName + " table";
  if (start == 0 || start + TableHeaderSize > AInfo.size()) return Fail(AReason, "has " + name + " outside the file");
  const uint64_t size = static_cast<uint64_t>(U32(AInfo, start + 4)) + 1;
  if (start + size > AInfo.size()) return Fail(AReason, "has " + name + " running past the end of the file");
  ATable = AInfo.subspan(start, size);
  AEntries = U16(ATable, 0);
  if (AEntries < 1 || AEntries > AMaxEntries || TableHeaderSize + AEntries * AEntrySize > ATable.size())
    return Fail(AReason, "has " + std::to_string(AEntries) + " entries in " + name + ", room for " +
                             std::to_string((ATable.size() - std::min<size_t>(ATable.size(), TableHeaderSize)) /
                                            AEntrySize));
  return true;
}

bool ReadPgc(std::span<const uint8_t> ATable, size_t AAt, TIfoPgc& APgc, std::string& AReason) {
  if (AAt < TableHeaderSize || AAt + PgcSize > ATable.size())
    return Fail(AReason, "has a program chain outside its table");
  const std::span<const uint8_t> pgc = ATable.subspan(AAt);
  APgc.Time = TimeAt(pgc, PgcTimeAt);
  for (int i = 0; i < 8; ++i) APgc.AudioControl[i] = U16(pgc, PgcAudioAt + 2 * i);
  for (int i = 0; i < 32; ++i) APgc.SubpControl[i] = U32(pgc, PgcSubpAt + 4 * i);
  for (int i = 0; i < 16; ++i) APgc.Palette[i] = U32(pgc, PgcPaletteAt + 4 * i);
  const size_t programs = pgc[PgcProgramsAt], cells = pgc[PgcCellsAt];
  const size_t mapAt = U16(pgc, PgcMapOffsetAt), cellsAt = U16(pgc, PgcCellOffsetAt);
  if (programs > cells || (programs > 0 && (mapAt < PgcSize || mapAt + programs > pgc.size())) ||
      (cells > 0 && (cellsAt < PgcSize || cellsAt + cells * CellSize > pgc.size())))
    return Fail(AReason, "has a program chain whose programs or cells lie outside its table");
  for (size_t i = 0; i < programs; ++i) {
    const int first = pgc[mapAt + i];
    if (first < 1 || static_cast<size_t>(first) > cells || (i > 0 && first <= APgc.ProgramMap.back()))
      return Fail(AReason, "has a program chain whose programs do not start at its cells in order");
    APgc.ProgramMap.push_back(first);
  }
  for (size_t i = 0; i < cells; ++i) {
    const size_t at = cellsAt + i * CellSize;
    TIfoCell cell;
    cell.BlockMode = pgc[at] >> 6;
    cell.BlockType = (pgc[at] >> 4) & 3;
    cell.Time = TimeAt(pgc, at + CellTimeAt);
    cell.First = U32(pgc, at + CellFirstAt);
    cell.Last = U32(pgc, at + CellLastAt);
    APgc.Cells.push_back(cell);
  }
  return true;
}

}  // namespace

bool ReadVmgInfo(std::span<const uint8_t> ABytes, TVmgInfo& AInfo, std::string& AReason) {
  AInfo = {};
  std::span<const uint8_t> info, table;
  int entries = 0;
  if (!InfoPart(ABytes, "DVDVIDEO-VMG", info, AReason)) return false;
  AInfo.TitleSets = U16(info, TitleSetCountAt);
  if (AInfo.TitleSets < 1 || AInfo.TitleSets > MaxTitleSets)
    return Fail(AReason, "counts " + std::to_string(AInfo.TitleSets) + " title sets");
  if (!Table(info, TitleTableAt, "title", TitleEntrySize, MaxTitles, table, entries, AReason)) return false;
  for (int i = 0; i < entries; ++i) {
    const size_t at = TableHeaderSize + i * TitleEntrySize;
    TIfoTitle title{U16(table, at + 2), table[at + 6], table[at + 7]};
    if (title.TitleSet < 1 || title.TitleSet > AInfo.TitleSets || title.TitleInSet < 1)
      return Fail(AReason, "names title set " + std::to_string(title.TitleSet) + " for title " +
                               std::to_string(i + 1) + " of " + std::to_string(AInfo.TitleSets) + " sets");
    AInfo.Titles.push_back(title);
  }
  return true;
}

bool ReadVtsInfo(std::span<const uint8_t> ABytes, TVtsInfo& AInfo, std::string& AReason) {
  AInfo = {};
  std::span<const uint8_t> info, table;
  int entries = 0;
  if (!InfoPart(ABytes, "DVDVIDEO-VTS", info, AReason)) return false;

  AInfo.Video.Format = (info[VideoAt] >> 4) & 3;
  AInfo.Video.AspectRatio = (info[VideoAt] >> 2) & 3;
  AInfo.Video.PictureSize = (info[VideoAt + 1] >> 2) & 3;
  const int audio = U16(info, AudioCountAt), subtitles = U16(info, SubtitleCountAt);
  if (audio > MaxAudio || subtitles > MaxSubtitles)
    return Fail(AReason, "counts " + std::to_string(audio) + " audio and " + std::to_string(subtitles) +
                             " subtitle streams");
  for (int i = 0; i < audio; ++i) {
    const size_t at = AudioAt + i * AudioSize;
    AInfo.Audio.push_back({info[at] >> 5, info[at + 1] & 7, (info[at + 1] >> 4) & 3, U16(info, at + 2)});
  }
  for (int i = 0; i < subtitles; ++i) AInfo.SubtitleLanguages.push_back(U16(info, SubtitleAt + i * SubtitleSize + 2));

  // The chapters: each title's list of (program chain, program) runs from
  // its offset to the next title's, or to the table's end.
  if (!Table(info, PartTableAt, "chapter", 4, MaxTitles, table, entries, AReason)) return false;
  size_t previous = TableHeaderSize + entries * 4;
  for (int i = 0; i < entries; ++i) {
    const size_t start = U32(table, TableHeaderSize + i * 4);
    const size_t end = i + 1 < entries ? U32(table, TableHeaderSize + (i + 1) * 4) : table.size();
    if (start < previous || end < start || end > table.size())
      return Fail(AReason, "has chapters of title " + std::to_string(i + 1) + " outside its chapter table");
    std::vector<TIfoPart>& parts = AInfo.Titles.emplace_back();
    for (size_t at = start; at + 4 <= end; at += 4) parts.push_back({U16(table, at), U16(table, at + 2)});
    previous = start;
  }

  if (!Table(info, PgcTableAt, "program chain", PgcEntrySize, UINT16_MAX, table, entries, AReason)) return false;
  for (int i = 0; i < entries; ++i) {
    TIfoPgc& pgc = AInfo.Pgcs.emplace_back();
    if (!ReadPgc(table, U32(table, TableHeaderSize + i * PgcEntrySize + 4), pgc, AReason)) return false;
  }
  return true;
}

}  // namespace zvdvd
