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

#include "DVDPlugIn.h"
#include "DVDViewState.h"
#include "dvd_u.h"

namespace zvtest {

using TFakeDVDView = zv::TDVDViewState;

// Titles by index; a missing entry is a title the plug-in cannot read.
class TFakeDVDSource : public zv::TDVDSource {
 public:
  int Count = 0;
  std::map<int, zv::TDVDTitleRecord> Titles;
  bool IsLoaded = true;
  int Loads = 0;
  std::string ProblemText;

  static zv::TDVDTitleRecord Record(double ALength, int AAudio, int ASubtitles, int AChapters, bool APreselect) {
    zv::TDVDTitleRecord record;
    std::memset(&record, 0, sizeof record);
    record.Length = ALength;
    record.AudioCount = AAudio;
    for (int i = 0; i < AAudio; ++i) {
      record.Audio[i].StreamID = 0x80 + i;
      std::snprintf(record.Audio[i].Description, 64, "Audio %d", i + 1);
    }
    record.SubtitleCount = ASubtitles;
    for (int i = 0; i < ASubtitles; ++i) {
      record.Subtitles[i].StreamID = 0x20 + i;
      std::snprintf(record.Subtitles[i].Description, 64, "Sub %d", i + 1);
    }
    record.ChapterCount = AChapters;
    record.Preselect = APreselect;
    return record;
  }

  bool Loaded() override { return IsLoaded; }
  bool Load(const std::string&) override {
    ++Loads;
    return IsLoaded;
  }
  int EnumTitles(const std::string&) override {
    if (!IsLoaded) throw zv::EDVDPluginNotLoaded();
    return Count;
  }
  bool GetTitle(int AIndex, zv::TDVDTitleRecord& ARecord) override {
    std::memset(&ARecord, 0, sizeof ARecord);
    const auto it = Titles.find(AIndex);
    if (it == Titles.end()) return false;
    ARecord = it->second;
    return true;
  }
  std::string Problems() override { return ProblemText; }
};

}  // namespace zvtest
