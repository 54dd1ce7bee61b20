// The DVD dialog as state in memory, a view without a window: it keeps what
// the logic tells it, and the choices a caller makes are set on its fields
// before the handlers run (zentravo-cli's DVD mode, the tests).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dvd_u.h"

namespace zv {

// The setters only store and the getters only read: no change here calls back into the dialog's
// logic. Whoever changes a field must run the matching handler afterwards.
class TDVDViewState : public TDVDView {
 public:
  // One line of the title list: Caption is column 0 and Cells holds columns 1 to 4.
  struct TRow {
    std::string Caption;
    std::array<std::string, 4> Cells;
    bool Checked = false;
  };
  std::vector<TDVDDrive> DriveList;
  // An index into DriveList, with -1 for no drive.
  int Drive = -1;
  bool DVD = false, Folder = false;
  std::string FolderPath, Volume;
  std::vector<TRow> Rows;
  // Row indexes, -1 for none. Selected is the row whose choices are shown, and is separate from
  // the rows' Checked ticks.
  int Selected = -1, Focused = -1;
  std::vector<std::string> AudioItems, SubtitleItems;
  int Audio = -1, Subtitle = -1;
  bool Deinterlace = false, DisableVideo = false;
  bool AudioEnabled = false, DisableVideoEnabled = false;
  // OK records whether the OK button is enabled, not that the dialog was accepted; the acceptance
  // is the result of Modal.
  bool OK = false, Busy = false;
  std::vector<std::string> Messages;  // "info:<caption>:<text>" and "warning:<text>"
  std::function<bool()> Modal;  // the choices made "in" the dialog; true for OK

  void SetCaption(const std::string&) override {}
  void SetupTitleList(const std::vector<std::string>&, int) override {}
  std::vector<TDVDDrive> Drives() override { return DriveList; }
  int SelectedDrive() override { return Drive; }
  bool DVDChecked() override { return DVD; }
  bool FolderChecked() override { return Folder; }
  std::string FolderText() override { return FolderPath; }
  void SetFolderText(const std::string& AText) override { FolderPath = AText; }
  void SetFolderEnabled(bool) override {}
  void SetDriveListEnabled(bool) override {}
  std::string VolumeText() override { return Volume; }
  void SetVolumeText(const std::string& AText) override { Volume = AText; }
  // Answers as a cancelled folder picker; a caller sets FolderPath directly instead.
  bool BrowseFolder(std::string&) override { return false; }
  void BeginTitleUpdate() override {}
  void EndTitleUpdate() override {}
  // The selection goes with the rows, so Selected cannot point into an emptied list.
  void ClearTitles() override { Rows.clear(); Selected = -1; }
  void AddTitle(const std::string& ACaption, const std::array<std::string, 4>& ASubItems) override {
    Rows.push_back({ACaption, ASubItems, false});
  }
  // Columns count from 1 because 0 is the caption: column 2 is Cells[1]. A row or column out of
  // range throws std::out_of_range.
  void SetTitleCell(int ARow, int AColumn, const std::string& AText) override { Rows.at(ARow).Cells.at(AColumn - 1) = AText; }
  int TitleCount() override { return static_cast<int>(Rows.size()); }
  bool TitleChecked(int ARow) override { return Rows.at(ARow).Checked; }
  void SetTitleChecked(int ARow, bool AChecked) override { Rows.at(ARow).Checked = AChecked; }
  void SetTitleFocused(int ARow) override { Focused = ARow; }
  int SelectedTitle() override { return Selected; }
  // A row past the end clears the selection, so selecting row 0 of an empty list gives -1.
  void SelectTitle(int ARow) override { Selected = ARow < static_cast<int>(Rows.size()) ? ARow : -1; }
  void BeginChoiceUpdate() override {}
  void EndChoiceUpdate() override {}
  void SetAudioItems(const std::vector<std::string>& AItems, int ASelected) override { AudioItems = AItems; Audio = ASelected; }
  int AudioIndex() override { return Audio; }
  // Stores the index without checking it against AudioItems.
  void SelectAudio(int AIndex) override { Audio = AIndex; }
  void SetSubtitleItems(const std::vector<std::string>& AItems, int ASelected) override {
    SubtitleItems = AItems;
    Subtitle = ASelected;
  }
  int SubtitleIndex() override { return Subtitle; }
  // Only the first and last flags are kept; the two between them are dropped.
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
  // With no Modal set the dialog counts as cancelled.
  bool RunModal() override { return Modal && Modal(); }
};

}  // namespace zv
