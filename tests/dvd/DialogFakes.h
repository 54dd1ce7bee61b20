// The DVD dialog view without a window, and a plug-in stand-in with titles
// made up by the test.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dvd/DvdDialogController.h"
#include "dvd/DvdPluginBinding.h"
#include "dvd/HeadlessDvdView.h"

namespace zvtest {

using FakeDvdView = zv::dvd::HeadlessDvdView;

// Titles by index; a missing entry is a title the plug-in cannot read.
class FakeDvdSource : public zv::dvd::DvdSource {
 public:
  // EnumTitles returns this as it stands, without looking at titles. A count of 3 with entries 0
  // and 2 gives a disc whose middle title cannot be read.
  int count = 0;
  std::map<int, zv::dvd::DvdTitleRecord> titles;
  // Answers both Loaded and Load; Load does not change it, so false stands for a plug-in that
  // fails at each attempt.
  bool isLoaded = true;
  int loads = 0;
  std::string problemText;

  static zv::dvd::DvdTitleRecord Record(double length, int audio, int subtitles, int chapters, bool preselect) {
    zv::dvd::DvdTitleRecord record;
    std::memset(&record, 0, sizeof record);
    record.Length = length;
    record.AudioCount = audio;
    for (int i = 0; i < audio; ++i) {
      // Stream ids count from 0 but descriptions from 1: the second audio stream is 0x81, "Audio
      // 2".
      record.Audio[i].StreamID = 0x80 + i;
      std::snprintf(record.Audio[i].Description, 64, "Audio %d", i + 1);
    }
    record.SubtitleCount = subtitles;
    for (int i = 0; i < subtitles; ++i) {
      record.Subtitles[i].StreamID = 0x20 + i;
      std::snprintf(record.Subtitles[i].Description, 64, "Sub %d", i + 1);
    }
    record.ChapterCount = chapters;
    record.Preselect = preselect;
    return record;
  }

  bool Loaded() override { return isLoaded; }
  bool Load(const std::string&) override {
    ++loads;
    return isLoaded;
  }
  int EnumTitles(const std::string&) override {
    // An absent plug-in is an exception, which keeps it apart from a disc with 0 titles.
    if (!isLoaded) throw zv::dvd::DvdPluginNotLoaded();
    return count;
  }
  bool GetTitle(int index, zv::dvd::DvdTitleRecord& record) override {
    // Cleared before the lookup, so a failed call leaves zeros and not the previous title.
    std::memset(&record, 0, sizeof record);
    const auto it = titles.find(index);
    if (it == titles.end()) return false;
    record = it->second;
    return true;
  }
  std::string Problems() override { return problemText; }
};

}  // namespace zvtest
