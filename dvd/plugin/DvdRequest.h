// The title request: the parsed "opendvd:" address, and the "dve:" address
// of a title's program stream.
#pragma once

#include <cstdint>
#include <string>

namespace zvdvd {

constexpr size_t MaxPathLength = 255;

struct TTitleRequest {
  std::string Path;
  int Title = 1;          // 1-based
  int FromChapter = 1;    // 1-based
  int ToChapter = 99;     // 1-based, inclusive
  int AudioID = 128;
  int SubtitleID = 0;
  int AudioChannels = 0;  // 0: as the source
  uint32_t Flags = 0;     // bits 0-7 the Deinterlace value, bit 8 DisableVideo
  int64_t Position = 0;

  bool Deinterlace() const { return (Flags & 0xFF) != 0; }
  bool DisableVideo() const { return (Flags & 0x100) != 0; }
};

// Reads an "opendvd:" address (the prefix may be missing). False when the
// path is longer than MaxPathLength.
bool ParseOpenDvdAddress(const std::string& AAddress, TTitleRequest& ARequest);

// A path of exactly two characters (a drive such as "D:") gets a separator;
// a longer one loses one trailing separator.
std::string NormalisePath(const std::string& APath);

// "dve:%d,%d,%d,%s" with Title, FromChapter, ToChapter and Path.
std::string DveAddress(const TTitleRequest& ARequest);
bool ParseDveAddress(const std::string& AAddress, TTitleRequest& ARequest);

// The process's current request: the one the last "opendvd" open parsed.
void SetCurrentRequest(const TTitleRequest& ARequest);
TTitleRequest CurrentRequest();

}  // namespace zvdvd
