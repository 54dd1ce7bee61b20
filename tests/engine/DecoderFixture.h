// What the decoder tests share: the media libraries, a decoder, a logger that
// records every message with its level, and small file helpers.
#pragma once

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Decoder.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

struct LogLine {
  zv::engine::LogLevel level;
  std::string msg;
};

class DecoderTest : public ::testing::Test {
 protected:
  // The callback captures this and can run on threads the decoder library starts, so lines_ is
  // touched only under lock_.
  void SetUp() override {
    LoadMediaLibraries(zv::engine::DecoderLibraries);
    logger.SetLogLevel(zv::engine::LogLevel::Info);
    logger.SetOnLog([this](const void*, uint32_t, zv::engine::LogLevel level, const std::string& msg) {
      std::lock_guard lock(lock_);
      lines_.push_back({level, msg});
    });
  }
  // Detach the callback before members are destroyed: lines_ and lock_ are declared last and go
  // first, so a line logged while decoder is being destroyed would reach a list that no longer
  // exists.
  void TearDown() override { logger.SetOnLog(nullptr); }

  bool Logged(zv::engine::LogLevel level, const std::string& msg) {
    std::lock_guard lock(lock_);
    for (const LogLine& line : lines_)
      if (line.level == level && line.msg == msg) return true;
    return false;
  }

  // Decodes until FramePTS reaches time (the way the preview jumps).
  bool DecodeTo(int64_t time) {
    // Decodes before it compares, so the picture current at the call is passed over even if it
    // already lies at time. False means Decode gave up first, at the end or on an error.
    while (decoder.Decode())
      if (decoder.FramePTS() >= time) return true;
    return false;
  }

  zv::engine::Logger logger;
  zv::engine::Decoder decoder;

 private:
  std::mutex lock_;
  std::vector<LogLine> lines_;
};

inline std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<char>& data) {
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    // The iterator's own descriptor on the directory is counted too, so only differences between
    // two calls mean anything.
    ++count;
  }
  return count;
}

}  // namespace zvtest
