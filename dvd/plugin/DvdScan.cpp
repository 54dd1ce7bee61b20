// The title scan, in this process and in a child (DvdChild).
#include "dvd/plugin/DvdScan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dvd/plugin/DvdChild.h"
#include "dvd/plugin/DvdTitles.h"

namespace zv::dvd::plugin {
namespace {

constexpr uint32_t AnswerMagic = 0x5A564453;
// Bounds the title loop in Decode before any record is read.
constexpr uint32_t MaxAnswerTitles = 1000;

// Header (magic, title count, problem text size), per title a byte saying
// whether a record follows and the record, then the problem text.
std::string Encode(const ScanResult& result) {
  // Numbers and records are copied as they lie in memory, so both ends must share one layout of
  // DvdTitleRecord, and that struct must stay plain data without pointers.
  std::string bytes;
  auto put = [&bytes](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
  const uint32_t header[3] = {AnswerMagic, static_cast<uint32_t>(result.titles.size()),
                              static_cast<uint32_t>(result.problems.size())};
  put(header, sizeof header);
  for (const std::optional<zv::dvd::DvdTitleRecord>& title : result.titles) {
    // A title without a record still takes one byte, which keeps the position in titles equal to
    // the title number minus one.
    const uint8_t present = title ? 1 : 0;
    put(&present, 1);
    if (title) put(&*title, sizeof *title);
  }
  put(result.problems.data(), result.problems.size());
  return bytes;
}

bool Decode(const std::string& bytes, ScanResult& result) {
  size_t at = 0;
  auto take = [&](void* data, size_t size) {
    // at never passes bytes.size(), so the subtraction cannot wrap around.
    if (bytes.size() - at < size) return false;
    std::memcpy(data, bytes.data() + at, size);
    at += size;
    return true;
  };
  uint32_t header[3] = {};
  if (!take(header, sizeof header) || header[0] != AnswerMagic || header[1] > MaxAnswerTitles) return false;
  for (uint32_t i = 0; i < header[1]; ++i) {
    uint8_t present = 0;
    if (!take(&present, 1)) return false;
    std::optional<zv::dvd::DvdTitleRecord>& title = result.titles.emplace_back();
    if (present && !take(&title.emplace(), sizeof(zv::dvd::DvdTitleRecord))) return false;
  }
  // The problem text must fill the rest exactly; a shortened answer and one with extra bytes are
  // both refused.
  if (bytes.size() - at != header[2]) return false;
  result.problems = bytes.substr(at);
  return true;
}

}  // namespace

ScanResult ScanTitles(const std::string& path) {
  ScanResult result;
  std::string problems;
  // problems can be filled whether or not a disc comes back, so it is turned into lines before the
  // null check below.
  const std::unique_ptr<Dvd> dvd = Dvd::Open(path, problems);
  // Puts the path before every line: "a\nb" for "/d" becomes "/d: a\n/d: b". For the last line
  // find returns npos, which min turns into the text's end.
  for (size_t start = 0; start < problems.size();) {
    const size_t end = std::min(problems.find('\n', start), problems.size());
    result.problems += (result.problems.empty() ? "" : "\n") + path + ": " + problems.substr(start, end - start);
    start = end + 1;
  }
  if (!dvd) return result;
  for (const TitleInfo& title : dvd->Titles()) {
    std::optional<zv::dvd::DvdTitleRecord>& record = result.titles.emplace_back();
    // An invalid title leaves its optional empty but still holds its place in the list.
    if (title.valid) FillRecord(title, record.emplace());
  }
  return result;
}

// The child encodes its ScanResult and the parent decodes it, so only bytes pass between them.
ScanResult ScanTitlesApart(const std::string& path) {
  // The child only reads the disc's files and decodes them.
  const ChildAnswer answer = RunInChild([&path] { return Encode(ScanTitles(path)); }, MaxScanSeconds);
  ScanResult result;
  if (answer.ok && Decode(answer.bytes, result)) return result;
  // Decode may have added titles before it failed; they are dropped so that a failure reports
  // none.
  result = {};
  result.problems = path + ": reading the disc " + (answer.ok ? std::string("gave a garbled answer") : answer.failure) +
                    "; its files may be damaged";
  return result;
}

}  // namespace zv::dvd::plugin
