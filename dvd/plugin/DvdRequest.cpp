// Address parsing of the DVD plug-in.
#include "dvd/plugin/DvdRequest.h"

#include <strings.h>

#include <climits>
#include <mutex>

namespace zv::dvd::plugin {
namespace {

// The leading decimal digits, 0 when there are none; large values stop at
// INT_MAX instead of wrapping.
int LeadingNumber(const std::string& text) {
  // Stopping inside the loop keeps value at INT_MAX or less before each multiplication, so value *
  // 10 + 9 fits a long long however many digits follow. "12abc" gives 12; "-5" gives 0, because
  // the sign is not a digit.
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Guards gCurrent, which SetCurrentRequest and CurrentRequest may touch from different threads.
std::mutex gCurrentLock;
TitleRequest gCurrent;

}  // namespace

std::string NormalisePath(const std::string& path) {
  // "D:" becomes "D:/", while an empty path or a lone "/" passes through unchanged.
  if (path.size() == 2) return path + "/";
  if (path.size() > 2 && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

// Starts from the defaults of TitleRequest, then lets the pairs after the bar overwrite them.
// "opendvd:/d|title=3,deinterlace=1,disableVideo=1" gives path "/d", title 3 and flags 0x101.
// Numbers are not checked against the disc here; ClampRequest does that once the title table is
// known.
bool ParseOpenDvdAddress(const std::string& address, TitleRequest& request) {
  static const std::string prefix = "opendvd:";
  std::string text = address.compare(0, prefix.size(), prefix) == 0 ? address.substr(prefix.size()) : address;
  request = TitleRequest{};
  const size_t bar = text.find('|');
  const std::string path = text.substr(0, bar);
  // The limit applies to the path as written, before NormalisePath can add or drop a character.
  if (path.size() > MaxPathLength) return false;
  request.path = NormalisePath(path);
  if (bar == std::string::npos) return true;

  const std::string pairs = text.substr(bar + 1);
  size_t start = 0;
  while (start <= pairs.size()) {
    size_t end = pairs.find(',', start);
    if (end == std::string::npos) end = pairs.size();
    const std::string pair = pairs.substr(start, end - start);
    // Must come before the continue below, or a pair without '=' would be read again forever.
    start = end + 1;
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = pair.substr(0, eq);
    const int value = LeadingNumber(pair.substr(eq + 1));
    auto is = [&key](const char* name) { return strcasecmp(key.c_str(), name) == 0; };
    // Keys match in either case, unknown keys are ignored, and a repeated key takes its last
    // value.
    if (is("title"))
      request.title = value;
    else if (is("fromchapter"))
      request.fromChapter = value;
    else if (is("tochapter"))
      request.toChapter = value;
    else if (is("audioid"))
      request.audioID = value;
    else if (is("subtitleid"))
      request.subtitleID = value;
    else if (is("AudioChannels"))
      request.audioChannels = value;
    else if (is("deinterlace"))
      request.flags = (request.flags & ~0xFFu) | (static_cast<unsigned>(value) & 0xFF);
    else if (is("disableVideo"))
      request.flags = value ? request.flags | 0x100 : request.flags & ~0x100u;
  }
  return true;
}

std::string DveAddress(const TitleRequest& request) {
  return "dve:" + std::to_string(request.title) + "," + std::to_string(request.fromChapter) + "," +
         std::to_string(request.toChapter) + "," + request.path;
}

// Splits at the first three commas only, so a path may itself contain commas: "dve:2,1,5,/a,b"
// gives title 2, chapters 1 to 5 and path "/a,b". Fields read before a failure keep their new
// values.
bool ParseDveAddress(const std::string& address, TitleRequest& request) {
  static const std::string prefix = "dve:";
  if (address.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = address.substr(prefix.size());
  int* fields[3] = {&request.title, &request.fromChapter, &request.toChapter};
  for (int* field : fields) {
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) return false;
    *field = LeadingNumber(rest.substr(0, comma));
    rest = rest.substr(comma + 1);
  }
  if (rest.size() > MaxPathLength) return false;
  request.path = rest;
  return true;
}

void SetCurrentRequest(const TitleRequest& request) {
  std::lock_guard lock(gCurrentLock);
  gCurrent = request;
}

// Returns a copy, made while the lock is still held.
TitleRequest CurrentRequest() {
  std::lock_guard lock(gCurrentLock);
  return gCurrent;
}

}  // namespace zv::dvd::plugin
