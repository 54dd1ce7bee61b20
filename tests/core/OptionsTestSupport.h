// Helpers for the option-language tests: a fresh task per test with the
// media libraries loaded, and every log line captured with its level.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "FFApi.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "TestSupport.h"

namespace zvtest {

struct TLogLine {
  zv::TLogLevel Level;
  std::string Text;
};

class OptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }

  void SetUp() override {
    zv::FFLogger().TriggerEventInMainThread = false;
    zv::FFLogger().SetOnLog([this](const void*, uint32_t, zv::TLogLevel ALevel, const std::string& AText) {
      std::lock_guard lock(FLock);
      FLines.push_back({ALevel, AText});
    });
    // The library log drops a line that repeats the one before: start anew.
    ff::av_log(nullptr, AV_LOG_ERROR, "-- %s --\n", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FF = std::make_unique<zv::TCustomFFmpeg>();
  }

  void TearDown() override {
    FF.reset();
    zv::FFLogger().SetOnLog(nullptr);
  }

  std::vector<TLogLine> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }

  // A line at that level containing the text.
  bool Logged(zv::TLogLevel ALevel, const std::string& AText) {
    for (const TLogLine& line : Lines())
      if (line.Level == ALevel && line.Text.find(AText) != std::string::npos) return true;
    return false;
  }

  // The message ParseOptions raised, or "" when it did not raise.
  std::string ParseError(const std::string& AOptions) {
    try {
      FF->ParseOptions(AOptions);
    } catch (const zv::FFmpegException& e) {
      return e.what();
    }
    return {};
  }

  std::string PresetError(const std::string& APresets) {
    try {
      FF->ParsePresets(APresets);
    } catch (const zv::FFmpegException& e) {
      return e.what();
    }
    return {};
  }

  std::string CodecOpt(const char* AKey) { return DictValue(FF->CodecOpts.get(), AKey); }
  std::string FormatOpt(const char* AKey) { return DictValue(FF->FormatOpts.get(), AKey); }

  static std::string DictValue(const AVDictionary* ADict, const char* AKey) {
    const AVDictionaryEntry* entry = ff::av_dict_get(ADict, AKey, nullptr, 0);
    return entry ? entry->value : "<none>";
  }

  std::unique_ptr<zv::TCustomFFmpeg> FF;

 private:
  std::mutex FLock;
  std::vector<TLogLine> FLines;
};

// "specifier=value" for each entry of a per-stream list, comma-separated.
template <typename T>
std::string Entries(const zv::TSpecifierList<T>& AList) {
  std::string out;
  for (const auto& entry : AList) {
    if (!out.empty()) out += ',';
    if constexpr (std::is_same_v<T, std::string>)
      out += entry.Specifier + "=" + entry.Value;
    else {
      std::ostringstream value;
      value << entry.Value;
      out += entry.Specifier + "=" + value.str();
    }
  }
  return out;
}

}  // namespace zvtest
