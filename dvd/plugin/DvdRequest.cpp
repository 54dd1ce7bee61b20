// Address parsing of the DVD plug-in.
#include "DvdRequest.h"

#include <strings.h>

#include <climits>
#include <mutex>

namespace zvdvd {
namespace {

// The leading decimal digits, 0 when there are none; large values stop at
// INT_MAX instead of wrapping.
int LeadingNumber(const std::string& AText) {
  long long value = 0;
  for (char c : AText) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

bool IsSeparator(char C) { return C == '/' || C == '\\'; }

std::mutex gCurrentLock;
TTitleRequest gCurrent;

}  // namespace

std::string NormalisePath(const std::string& APath) {
  if (APath.size() == 2) return APath + "/";
  if (APath.size() > 2 && IsSeparator(APath.back())) return APath.substr(0, APath.size() - 1);
  return APath;
}

bool ParseOpenDvdAddress(const std::string& AAddress, TTitleRequest& ARequest) {
  static const std::string prefix = "opendvd:";
  std::string text = AAddress.compare(0, prefix.size(), prefix) == 0 ? AAddress.substr(prefix.size()) : AAddress;
  ARequest = TTitleRequest{};
  const size_t bar = text.find('|');
  const std::string path = text.substr(0, bar);
  if (path.size() > MaxPathLength) return false;
  ARequest.Path = NormalisePath(path);
  if (bar == std::string::npos) return true;

  const std::string pairs = text.substr(bar + 1);
  size_t start = 0;
  while (start <= pairs.size()) {
    size_t end = pairs.find(',', start);
    if (end == std::string::npos) end = pairs.size();
    const std::string pair = pairs.substr(start, end - start);
    start = end + 1;
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = pair.substr(0, eq);
    const int value = LeadingNumber(pair.substr(eq + 1));
    auto is = [&key](const char* AName) { return strcasecmp(key.c_str(), AName) == 0; };
    if (is("title")) ARequest.Title = value;
    else if (is("fromchapter")) ARequest.FromChapter = value;
    else if (is("tochapter")) ARequest.ToChapter = value;
    else if (is("audioid")) ARequest.AudioID = value;
    else if (is("subtitleid")) ARequest.SubtitleID = value;
    else if (is("AudioChannels")) ARequest.AudioChannels = value;
    else if (is("deinterlace")) ARequest.Flags = (ARequest.Flags & ~0xFFu) | (static_cast<unsigned>(value) & 0xFF);
    else if (is("disableVideo")) ARequest.Flags = value ? ARequest.Flags | 0x100 : ARequest.Flags & ~0x100u;
  }
  return true;
}

std::string DveAddress(const TTitleRequest& ARequest) {
  return "dve:" + std::to_string(ARequest.Title) + "," + std::to_string(ARequest.FromChapter) + "," +
         std::to_string(ARequest.ToChapter) + "," + ARequest.Path;
}

bool ParseDveAddress(const std::string& AAddress, TTitleRequest& ARequest) {
  static const std::string prefix = "dve:";
  if (AAddress.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = AAddress.substr(prefix.size());
  int* fields[3] = {&ARequest.Title, &ARequest.FromChapter, &ARequest.ToChapter};
  for (int* field : fields) {
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) return false;
    *field = LeadingNumber(rest.substr(0, comma));
    rest = rest.substr(comma + 1);
  }
  if (rest.size() > MaxPathLength) return false;
  ARequest.Path = rest;
  return true;
}

void SetCurrentRequest(const TTitleRequest& ARequest) {
  std::lock_guard lock(gCurrentLock);
  gCurrent = ARequest;
}

TTitleRequest CurrentRequest() {
  std::lock_guard lock(gCurrentLock);
  return gCurrent;
}

}  // namespace zvdvd
