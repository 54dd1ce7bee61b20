// What the decoder tests share: the media libraries, a decoder, a logger that
// records every message with its level, and small file helpers.
#pragma once

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "FFDecode.h"
#include "TestSupport.h"

namespace zvtest {

struct TLogLine {
  zv::TLogLevel Level;
  std::string Msg;
};

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadMediaLibraries(zv::DecoderLibraries);
    Logger.SetLogLevel(zv::llInfo);
    Logger.SetOnLog([this](const void*, uint32_t, zv::TLogLevel level, const std::string& msg) {
      std::lock_guard lock(FLock);
      FLines.push_back({level, msg});
    });
  }
  void TearDown() override { Logger.SetOnLog(nullptr); }

  bool Logged(zv::TLogLevel ALevel, const std::string& AMsg) {
    std::lock_guard lock(FLock);
    for (const TLogLine& line : FLines)
      if (line.Level == ALevel && line.Msg == AMsg) return true;
    return false;
  }

  // Decodes until FramePTS reaches ATime (the way the preview jumps).
  bool DecodeTo(int64_t ATime) {
    while (Decoder.Decode())
      if (Decoder.FramePTS() >= ATime) return true;
    return false;
  }

  zv::TFFLogger Logger;
  zv::TFFDecoder Decoder;

 private:
  std::mutex FLock;
  std::vector<TLogLine> FLines;
};

inline std::vector<char> ReadFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& APath, const std::vector<char>& AData) {
  std::ofstream(APath, std::ios::binary).write(AData.data(), static_cast<std::streamsize>(AData.size()));
}

inline int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace zvtest
