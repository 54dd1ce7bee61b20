// The title request: the parsed "opendvd:" address, and the "dve:" address
// of a title's program stream.
#pragma once

#include <cstdint>
#include <string>

namespace zv::dvd::plugin {

constexpr size_t MaxPathLength = 255;

struct TitleRequest {
  std::string path;
  int title = 1;        // 1-based
  int fromChapter = 1;  // 1-based
  int toChapter = 99;   // 1-based, inclusive
  int audioID = 128;
  int subtitleID = 0;
  int audioChannels = 0;  // 0: as the source
  uint32_t flags = 0;     // bits 0-7 the Deinterlace value, bit 8 DisableVideo
  int64_t position = 0;

  bool Deinterlace() const { return (flags & 0xFF) != 0; }
  bool DisableVideo() const { return (flags & 0x100) != 0; }
};

// Reads an "opendvd:" address (the prefix may be missing). False when the
// path is longer than MaxPathLength.
bool ParseOpenDvdAddress(const std::string& address, TitleRequest& request);

// A path of exactly two characters (a drive such as "D:") gets a separator;
// a longer one loses one trailing separator.
std::string NormalisePath(const std::string& path);

// "dve:%d,%d,%d,%s" with Title, FromChapter, ToChapter and Path.
std::string DveAddress(const TitleRequest& request);
bool ParseDveAddress(const std::string& address, TitleRequest& request);

// The process's current request: the one the last "opendvd" open parsed.
void SetCurrentRequest(const TitleRequest& request);
TitleRequest CurrentRequest();

}  // namespace zv::dvd::plugin
