// The title scan, in this process and in a child (DvdChild).
#include "DvdScan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DvdChild.h"
#include "DvdTitles.h"

namespace zvdvd {
namespace {

constexpr uint32_t AnswerMagic = 0x5A564453;
constexpr uint32_t MaxAnswerTitles = 1000;

// Header (magic, title count, problem text size), per title a byte saying
// whether a record follows and the record, then the problem text.
std::string Encode(const TScanResult& AResult) {
  std::string bytes;
  auto put = [&bytes](const void* AData, size_t ASize) { bytes.append(static_cast<const char*>(AData), ASize); };
  const uint32_t header[3] = {AnswerMagic, static_cast<uint32_t>(AResult.Titles.size()),
                              static_cast<uint32_t>(AResult.Problems.size())};
  put(header, sizeof header);
  for (const std::optional<zv::TDVDTitleRecord>& title : AResult.Titles) {
    const uint8_t present = title ? 1 : 0;
    put(&present, 1);
    if (title) put(&*title, sizeof *title);
  }
  put(AResult.Problems.data(), AResult.Problems.size());
  return bytes;
}

bool Decode(const std::string& ABytes, TScanResult& AResult) {
  size_t at = 0;
  auto take = [&](void* AData, size_t ASize) {
    if (ABytes.size() - at < ASize) return false;
    std::memcpy(AData, ABytes.data() + at, ASize);
    at += ASize;
    return true;
  };
  uint32_t header[3] = {};
  if (!take(header, sizeof header) || header[0] != AnswerMagic || header[1] > MaxAnswerTitles) return false;
  for (uint32_t i = 0; i < header[1]; ++i) {
    uint8_t present = 0;
    if (!take(&present, 1)) return false;
    std::optional<zv::TDVDTitleRecord>& title = AResult.Titles.emplace_back();
    if (present && !take(&title.emplace(), sizeof(zv::TDVDTitleRecord))) return false;
  }
  if (ABytes.size() - at != header[2]) return false;
  AResult.Problems = ABytes.substr(at);
  return true;
}

}  // namespace

TScanResult ScanTitles(const std::string& APath) {
  TScanResult result;
  std::string problems;
  const std::unique_ptr<TDvd> dvd = TDvd::Open(APath, problems);
  for (size_t start = 0; start < problems.size();) {
    const size_t end = std::min(problems.find('\n', start), problems.size());
    result.Problems += (result.Problems.empty() ? "" : "\n") + APath + ": " + problems.substr(start, end - start);
    start = end + 1;
  }
  if (!dvd) return result;
  for (const TTitleInfo& title : dvd->Titles()) {
    std::optional<zv::TDVDTitleRecord>& record = result.Titles.emplace_back();
    if (title.Valid) FillRecord(title, record.emplace());
  }
  return result;
}

TScanResult ScanTitlesApart(const std::string& APath) {
  // The child only reads the disc's files and decodes them.
  const TChildAnswer answer = RunInChild([&APath] { return Encode(ScanTitles(APath)); }, MaxScanSeconds);
  TScanResult result;
  if (answer.Ok && Decode(answer.Bytes, result)) return result;
  result = {};
  result.Problems = APath + ": reading the disc " +
                    (answer.Ok ? std::string("gave a garbled answer") : answer.Failure) +
                    "; its files may be damaged";
  return result;
}

}  // namespace zvdvd
