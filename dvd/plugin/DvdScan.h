// The title scan that DVDEnumTitle answers from: the disc's title table as
// records, and what was wrong with the disc. It runs in a child process, so
// that a disc which still crashes the disc library costs the scan, not the
// program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dvd/DvdTitleRecord.h"

namespace zv::dvd::plugin {

struct ScanResult {
  // One per title of the disc; empty for a title that cannot be read. No
  // titles at all: the disc was refused.
  std::vector<std::optional<zv::dvd::DvdTitleRecord>> titles;
  // Damaged files and failures, one line each, each naming the disc.
  std::string problems;
};

// In this process.
ScanResult ScanTitles(const std::string& path);

// In a forked child that writes the result back through a pipe; a child
// that dies or gives no answer in MaxScanSeconds leaves the result empty with
// a problem saying so.
ScanResult ScanTitlesApart(const std::string& path);
constexpr int MaxScanSeconds = 120;

}  // namespace zv::dvd::plugin
