// Checked decoding of the information files. A file is taken whole or not at
// all: one inconsistency makes it damaged, so that its .BUP copy is used.
#include "dvd/plugin/DvdIfo.h"

#include <dvdread/ifo_types.h>

#include <cstddef>
#include <cstring>

namespace zv::dvd::plugin {
namespace {

// Where the fields sit in the files; libdvdread's structures are laid out as
// the disc is, up to their bit fields, and vouch for the numbers.
constexpr size_t IdentifierSize = 12;
// Both kinds of file share these three offsets, which lets InfoPart check either one. They hold
// the number of the last sector or byte, not a count, so a size derived from them is one more.
constexpr size_t SetLastSectorAt = 0x0C, InfoLastSectorAt = 0x1C, InfoLastByteAt = 0x80;
constexpr size_t TitleSetCountAt = 0x3E, TitleTableAt = 0xC4;
constexpr size_t PartTableAt = 0xC8, PgcTableAt = 0xCC;
// The two count offsets address 16-bit values. libdvdread declares the count as the single byte
// after each, hence the + 1 in the assertions below.
constexpr size_t VideoAt = 0x200, AudioCountAt = 0x202, AudioAt = 0x204, AudioSize = 8;
constexpr size_t SubtitleCountAt = 0x254, SubtitleAt = 0x256, SubtitleSize = 6;
constexpr size_t TableHeaderSize = 8, TitleEntrySize = 12, PgcEntrySize = 8;
// Offsets from the start of a program chain; the map and cell offsets stored in it are counted
// from there too.
constexpr size_t PgcProgramsAt = 2, PgcCellsAt = 3, PgcTimeAt = 4, PgcAudioAt = 0x0C, PgcSubpAt = 0x1C,
                 PgcPaletteAt = 0xA4, PgcMapOffsetAt = 0xE6, PgcCellOffsetAt = 0xE8, PgcSize = 0xEC;
constexpr size_t CellTimeAt = 4, CellFirstAt = 8, CellLastAt = 20, CellSize = 24;
// Upper bounds for counts read from a file. They also keep the fixed arrays inside the header: 8
// audio entries of 8 bytes from 0x204 end at 0x244, before the subtitle count at 0x254.
constexpr int MaxTitles = 99, MaxTitleSets = 99, MaxAudio = 8, MaxSubtitles = 32;

// A libdvdread whose layout differs from the offsets above stops the build here, instead of making
// the decoder read wrong fields.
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
uint16_t U16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
// The upper half is widened before the shift; shifted as a promoted int, a value from 0x8000 up
// would not fit.
uint32_t U32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(U16(bytes, at)) << 16 | U16(bytes, at + 2);
}

// The four bytes are passed on as stored, with no conversion to seconds here.
IfoTime TimeAt(std::span<const uint8_t> bytes, size_t at) {
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

// Returns false so that a check can store its reason and leave in one statement.
bool Fail(std::string& reason, std::string text) {
  reason = std::move(text);
  return false;
}

// The information part of the file: its first sector up to the last sector
// its header declares, all of which must be in the file.
bool InfoPart(std::span<const uint8_t> bytes, const char* identifier, std::span<const uint8_t>& info,
              std::string& reason) {
  // libdvdread counts whole sectors: a file of a few bytes reads as empty.
  if (bytes.empty()) return Fail(reason, "is empty or cut short within its first sector");
  // From here on the header's fixed offsets can be read without further range checks, as at least
  // one sector is present.
  if (bytes.size() < IfoSectorSize)
    return Fail(reason, "is cut short: " + std::to_string(bytes.size()) + " bytes, less than its header");
  // memcmp compares exactly 12 characters, as the identifier in the file has no terminating zero.
  if (std::memcmp(bytes.data(), identifier, IdentifierSize) != 0)
    return Fail(reason, std::string("does not begin with ") + identifier);
  // Held in 64 bits, so that adding one to 0xFFFFFFFF and multiplying cannot wrap round to a small
  // size. A last sector of 7 means eight sectors.
  const uint64_t lastSector = U32(bytes, InfoLastSectorAt);
  const uint64_t size = (lastSector + 1) * IfoSectorSize;
  if (size > MaxIfoSize) return Fail(reason, "has a header that declares " + std::to_string(size) + " bytes");
  if (size > bytes.size())
    return Fail(reason, "is cut short: " + std::to_string(bytes.size()) + " bytes, its header declares " +
                            std::to_string(size));
  // The whole set cannot end before its information part, and the last byte used must lie inside
  // that part.
  if (U32(bytes, SetLastSectorAt) < lastSector || U32(bytes, InfoLastByteAt) >= size)
    return Fail(reason, "has a header whose sizes contradict each other");
  // Bytes after the declared part are cut off here, so later range checks against info.size() do
  // not reach into them.
  info = bytes.first(size);
  return true;
}

// A table of the information part: its header at the start of sector
// sectorAt names, its last byte within the part; entries entries of
// entrySize follow the header.
bool Table(std::span<const uint8_t> info, size_t sectorAt, const char* givenName, size_t entrySize, int maxEntries,
           std::span<const uint8_t>& table, int& entries, std::string& reason) {
  // The sector number is widened before the multiplication for the same reason as in InfoPart.
  // Sector 0 is the header itself, so a start of 0 means there is no table.
  const uint64_t start = static_cast<uint64_t>(U32(info, sectorAt)) * IfoSectorSize;
  const std::string name = std::string("its ") + givenName + " table";
  if (start == 0 || start + TableHeaderSize > info.size()) return Fail(reason, "has " + name + " outside the file");
  // Bytes 4 to 7 of the table's header hold its last byte, counted from the table's start: 43
  // means 44 bytes.
  const uint64_t size = static_cast<uint64_t>(U32(info, start + 4)) + 1;
  if (start + size > info.size()) return Fail(reason, "has " + name + " running past the end of the file");
  table = info.subspan(start, size);
  entries = U16(table, 0);
  // Header and entries must fit the table's own size, not just the file: three title entries of 12
  // bytes need 8 + 36 = 44 bytes. An empty table is refused as well.
  if (entries < 1 || entries > maxEntries || TableHeaderSize + entries * entrySize > table.size())
    return Fail(reason,
                "has " + std::to_string(entries) + " entries in " + name + ", room for " +
                    std::to_string((table.size() - std::min<size_t>(table.size(), TableHeaderSize)) / entrySize));
  return true;
}

// Decodes the chain at givenAt, an offset from the table's start, and appends to givenPgc, which
// must come in empty. After a failure givenPgc may be partly filled.
bool ReadPgc(std::span<const uint8_t> table, size_t givenAt, IfoPgc& givenPgc, std::string& reason) {
  if (givenAt < TableHeaderSize || givenAt + PgcSize > table.size())
    return Fail(reason, "has a program chain outside its table");
  // The span runs to the table's end, not just over the fixed part, because the program map and
  // the cells follow at offsets the chain names itself.
  const std::span<const uint8_t> pgc = table.subspan(givenAt);
  givenPgc.time = TimeAt(pgc, PgcTimeAt);
  for (int i = 0; i < 8; ++i) givenPgc.audioControl[i] = U16(pgc, PgcAudioAt + 2 * i);
  for (int i = 0; i < 32; ++i) givenPgc.subpControl[i] = U32(pgc, PgcSubpAt + 4 * i);
  for (int i = 0; i < 16; ++i) givenPgc.palette[i] = U32(pgc, PgcPaletteAt + 4 * i);
  const size_t programs = pgc[PgcProgramsAt], cells = pgc[PgcCellsAt];
  const size_t mapAt = U16(pgc, PgcMapOffsetAt), cellsAt = U16(pgc, PgcCellOffsetAt);
  // The map and the cells must begin after the chain's fixed part and end within the table. Their
  // offsets are checked only when there are entries, so a chain with no programs and no cells
  // passes.
  if (programs > cells || (programs > 0 && (mapAt < PgcSize || mapAt + programs > pgc.size())) ||
      (cells > 0 && (cellsAt < PgcSize || cellsAt + cells * CellSize > pgc.size())))
    return Fail(reason, "has a program chain whose programs or cells lie outside its table");
  for (size_t i = 0; i < programs; ++i) {
    const int first = pgc[mapAt + i];
    // The map gives each program's first cell, counted from 1, and must rise strictly: with 6
    // cells, 1, 4, 6 passes while 1, 4, 4 and 1, 4, 7 are refused. A program thus has at least one
    // cell of its own.
    if (first < 1 || static_cast<size_t>(first) > cells || (i > 0 && first <= givenPgc.programMap.back()))
      return Fail(reason, "has a program chain whose programs do not start at its cells in order");
    givenPgc.programMap.push_back(first);
  }
  for (size_t i = 0; i < cells; ++i) {
    const size_t at = cellsAt + i * CellSize;
    IfoCell cell;
    // The first byte packs two fields in its upper half: 0x90 gives mode 2 and type 1.
    cell.blockMode = pgc[at] >> 6;
    cell.blockType = (pgc[at] >> 4) & 3;
    cell.time = TimeAt(pgc, at + CellTimeAt);
    cell.first = U32(pgc, at + CellFirstAt);
    cell.last = U32(pgc, at + CellLastAt);
    givenPgc.cells.push_back(cell);
  }
  return true;
}

}  // namespace

// Fills givenInfo from scratch. Some fields are set before the later checks, so its contents count
// only when the result is true.
bool ReadVmgInfo(std::span<const uint8_t> bytes, VmgInfo& givenInfo, std::string& reason) {
  givenInfo = {};
  std::span<const uint8_t> info, table;
  int entries = 0;
  if (!InfoPart(bytes, "DVDVIDEO-VMG", info, reason)) return false;
  givenInfo.titleSets = U16(info, TitleSetCountAt);
  if (givenInfo.titleSets < 1 || givenInfo.titleSets > MaxTitleSets)
    return Fail(reason, "counts " + std::to_string(givenInfo.titleSets) + " title sets");
  if (!Table(info, TitleTableAt, "title", TitleEntrySize, MaxTitles, table, entries, reason)) return false;
  for (int i = 0; i < entries; ++i) {
    // Entries are 12 bytes after an 8-byte header: the third starts at 32, with its title set in
    // byte 38 and its number within the set in byte 39.
    const size_t at = TableHeaderSize + i * TitleEntrySize;
    IfoTitle title{U16(table, at + 2), table[at + 6], table[at + 7]};
    // Each title must point to a set the header counts, and its number within the set starts at 1.
    // Whether that set really has such a title cannot be told from this file.
    if (title.titleSet < 1 || title.titleSet > givenInfo.titleSets || title.titleInSet < 1)
      return Fail(reason, "names title set " + std::to_string(title.titleSet) + " for title " + std::to_string(i + 1) +
                              " of " + std::to_string(givenInfo.titleSets) + " sets");
    givenInfo.titles.push_back(title);
  }
  return true;
}

// Reads the stream attributes from the header, then the chapter table, then the program chains. As
// in ReadVmgInfo, a false result can leave givenInfo partly filled.
bool ReadVtsInfo(std::span<const uint8_t> bytes, VtsInfo& givenInfo, std::string& reason) {
  givenInfo = {};
  std::span<const uint8_t> info, table;
  int entries = 0;
  if (!InfoPart(bytes, "DVDVIDEO-VTS", info, reason)) return false;

  // Two-bit fields cut from packed bytes: a first byte of 0x5C gives format 1 and aspect ratio 3.
  givenInfo.video.format = (info[VideoAt] >> 4) & 3;
  givenInfo.video.aspectRatio = (info[VideoAt] >> 2) & 3;
  givenInfo.video.pictureSize = (info[VideoAt + 1] >> 2) & 3;
  const int audio = U16(info, AudioCountAt), subtitles = U16(info, SubtitleCountAt);
  // Tested before the loops, which rely on these limits to stay within the header's arrays.
  if (audio > MaxAudio || subtitles > MaxSubtitles)
    return Fail(reason,
                "counts " + std::to_string(audio) + " audio and " + std::to_string(subtitles) + " subtitle streams");
  for (int i = 0; i < audio; ++i) {
    const size_t at = AudioAt + i * AudioSize;
    // The first byte's top three bits, then bits 0 to 2 and 4 to 5 of the second, then the 16-bit
    // value at byte 2 of the entry.
    givenInfo.audio.push_back({info[at] >> 5, info[at + 1] & 7, (info[at + 1] >> 4) & 3, U16(info, at + 2)});
  }
  for (int i = 0; i < subtitles; ++i)
    givenInfo.subtitleLanguages.push_back(U16(info, SubtitleAt + i * SubtitleSize + 2));

  // The chapters: each title's list of (program chain, program) runs from
  // its offset to the next title's, or to the table's end.
  if (!Table(info, PartTableAt, "chapter", 4, MaxTitles, table, entries, reason)) return false;
  // The first list may not begin before the end of the offsets: with two titles that is 8 + 2 * 4
  // = 16.
  size_t previous = TableHeaderSize + entries * 4;
  for (int i = 0; i < entries; ++i) {
    const size_t start = U32(table, TableHeaderSize + i * 4);
    // Offsets count from the table's start. With offsets 16 and 28 in a table of 36 bytes, title 1
    // has 12 bytes or three parts, and title 2 has 8 bytes or two.
    const size_t end = i + 1 < entries ? U32(table, TableHeaderSize + (i + 1) * 4) : table.size();
    if (start < previous || end < start || end > table.size())
      return Fail(reason, "has chapters of title " + std::to_string(i + 1) + " outside its chapter table");
    std::vector<IfoPart>& parts = givenInfo.titles.emplace_back();
    // Equal start and end give a title with no parts, and a remainder of fewer than 4 bytes at the
    // end of a list is left out.
    for (size_t at = start; at + 4 <= end; at += 4) parts.push_back({U16(table, at), U16(table, at + 2)});
    previous = start;
  }

  // The limit is the largest value a 16-bit count can hold, so here the table's size alone bounds
  // the number of entries.
  if (!Table(info, PgcTableAt, "program chain", PgcEntrySize, UINT16_MAX, table, entries, reason)) return false;
  for (int i = 0; i < entries; ++i) {
    IfoPgc& pgc = givenInfo.pgcs.emplace_back();
    // The chain's offset is the second half of its 8-byte entry, at byte 12 of the table for the
    // first. ReadPgc checks it, and one bad chain makes the whole file fail.
    if (!ReadPgc(table, U32(table, TableHeaderSize + i * PgcEntrySize + 4), pgc, reason)) return false;
  }
  return true;
}

}  // namespace zv::dvd::plugin
