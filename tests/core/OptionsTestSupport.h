// Helpers for the option-language tests: a fresh task per test with the
// media libraries loaded, and every log line captured with its level.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/MediaApi.h"
#include "engine/MediaUtils.h"
#include "engine/core/Transcoder.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

struct LogLine {
  zv::engine::LogLevel level;
  std::string text;
};

class OptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }

  void SetUp() override {
    zv::engine::EngineLogger().triggerEventInMainThread = false;
    zv::engine::EngineLogger().SetOnLog(
        [this](const void*, uint32_t, zv::engine::LogLevel level, const std::string& text) {
          std::lock_guard lock(lock_);
          lines_.push_back({level, text});
        });
    // The library log drops a line that repeats the one before: start anew.
    ff::av_log(nullptr, AV_LOG_ERROR, "-- %s --\n", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    f_ = std::make_unique<zv::engine::Transcoder>();
  }

  void TearDown() override {
    f_.reset();
    zv::engine::EngineLogger().SetOnLog(nullptr);
  }

  std::vector<LogLine> Lines() {
    std::lock_guard lock(lock_);
    return lines_;
  }

  void ClearLines() {
    std::lock_guard lock(lock_);
    lines_.clear();
  }

  // A line at that level containing the text.
  bool Logged(zv::engine::LogLevel level, const std::string& text) {
    for (const LogLine& line : Lines())
      if (line.level == level && line.text.find(text) != std::string::npos) return true;
    return false;
  }

  // The message ParseOptions raised, or "" when it did not raise.
  std::string ParseError(const std::string& options) {
    try {
      f_->ParseOptions(options);
    } catch (const zv::engine::TranscodeError& e) {
      return e.what();
    }
    return {};
  }

  std::string PresetError(const std::string& presets) {
    try {
      f_->ParsePresets(presets);
    } catch (const zv::engine::TranscodeError& e) {
      return e.what();
    }
    return {};
  }

  std::string CodecOpt(const char* key) { return DictValue(f_->tables.codecOpts.get(), key); }
  std::string FormatOpt(const char* key) { return DictValue(f_->tables.formatOpts.get(), key); }

  static std::string DictValue(const AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* entry = ff::av_dict_get(dict, key, nullptr, 0);
    return entry ? entry->value : "<none>";
  }

  std::unique_ptr<zv::engine::Transcoder> f_;

 private:
  std::mutex lock_;
  std::vector<LogLine> lines_;
};

// "specifier=value" for each entry of a per-stream list, comma-separated.
template <typename T>
std::string Entries(const zv::engine::SpecifierList<T>& list) {
  std::string out;
  for (const auto& entry : list) {
    if (!out.empty()) out += ',';
    if constexpr (std::is_same_v<T, std::string>)
      out += entry.specifier + "=" + entry.value;
    else {
      std::ostringstream value;
      value << entry.value;
      out += entry.specifier + "=" + value.str();
    }
  }
  return out;
}

}  // namespace zvtest
