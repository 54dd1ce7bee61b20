// A DVD dialog view that keeps what it is told, and a plug-in stand-in with
// titles made up by the test.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DVDPlugIn.h"
#include "dvd_u.h"

namespace zvtest {

class TFakeDVDView : public zv::TDVDView {
 public:
  struct TRow {
    std::string Caption;
    std::array<std::string, 4> Cells;
    bool Checked = false;
  };
  std::vector<zv::TDVDDrive> DriveList;
  int Drive = -1;
  bool DVD = false, Folder = false;
  std::string FolderPath, Volume;
  std::vector<TRow> Rows;
  int Selected = -1, Focused = -1;
  std::vector<std::string> AudioItems, SubtitleItems;
  int Audio = -1, Subtitle = -1;
  bool Deinterlace = false, DisableVideo = false;
  bool AudioEnabled = false, DisableVideoEnabled = false;
  bool OK = false, Busy = false;
  std::vector<std::string> Messages;  // "info:<caption>:<text>" and "warning:<text>"
  std::function<bool()> Modal;

  void SetCaption(const std::string&) override {}
  void SetupTitleList(const std::vector<std::string>&, int) override {}
  std::vector<zv::TDVDDrive> Drives() override { return DriveList; }
  int SelectedDrive() override { return Drive; }
  bool DVDChecked() override { return DVD; }
  bool FolderChecked() override { return Folder; }
  std::string FolderText() override { return FolderPath; }
  void SetFolderText(const std::string& AText) override { FolderPath = AText; }
  void SetFolderEnabled(bool) override {}
  void SetDriveListEnabled(bool) override {}
  std::string VolumeText() override { return Volume; }
  void SetVolumeText(const std::string& AText) override { Volume = AText; }
  bool BrowseFolder(std::string&) override { return false; }
  void BeginTitleUpdate() override {}
  void EndTitleUpdate() override {}
  void ClearTitles() override { Rows.clear(); Selected = -1; }
  void AddTitle(const std::string& ACaption, const std::array<std::string, 4>& ASubItems) override {
    Rows.push_back({ACaption, ASubItems, false});
  }
  void SetTitleCell(int ARow, int AColumn, const std::string& AText) override { Rows.at(ARow).Cells.at(AColumn - 1) = AText; }
  int TitleCount() override { return static_cast<int>(Rows.size()); }
  bool TitleChecked(int ARow) override { return Rows.at(ARow).Checked; }
  void SetTitleChecked(int ARow, bool AChecked) override { Rows.at(ARow).Checked = AChecked; }
  void SetTitleFocused(int ARow) override { Focused = ARow; }
  int SelectedTitle() override { return Selected; }
  void SelectTitle(int ARow) override { Selected = ARow < static_cast<int>(Rows.size()) ? ARow : -1; }
  void BeginChoiceUpdate() override {}
  void EndChoiceUpdate() override {}
  void SetAudioItems(const std::vector<std::string>& AItems, int ASelected) override { AudioItems = AItems; Audio = ASelected; }
  int AudioIndex() override { return Audio; }
  void SelectAudio(int AIndex) override { Audio = AIndex; }
  void SetSubtitleItems(const std::vector<std::string>& AItems, int ASelected) override {
    SubtitleItems = AItems;
    Subtitle = ASelected;
  }
  int SubtitleIndex() override { return Subtitle; }
  void SetChoicesEnabled(bool AAudio, bool, bool, bool ADisableVideo) override {
    AudioEnabled = AAudio;
    DisableVideoEnabled = ADisableVideo;
  }
  bool DeinterlaceChecked() override { return Deinterlace; }
  void SetDeinterlaceChecked(bool AChecked) override { Deinterlace = AChecked; }
  bool DisableVideoChecked() override { return DisableVideo; }
  void SetDisableVideoChecked(bool AChecked) override { DisableVideo = AChecked; }
  void SetOKEnabled(bool AEnabled) override { OK = AEnabled; }
  void SetBusy(bool ABusy) override { Busy = ABusy; }
  void ShowInformation(const std::string& AText, const std::string& ACaption) override {
    Messages.push_back("info:" + ACaption + ":" + AText);
  }
  void ShowWarning(const std::string& AText) override { Messages.push_back("warning:" + AText); }
  bool RunModal() override { return Modal && Modal(); }
};

// Titles by index; a missing entry is a title the plug-in cannot read.
class TFakeDVDSource : public zv::TDVDSource {
 public:
  int Count = 0;
  std::map<int, zv::TDVDTitleRecord> Titles;
  bool IsLoaded = true;
  int Loads = 0;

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
};

}  // namespace zvtest
