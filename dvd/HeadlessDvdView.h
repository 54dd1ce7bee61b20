// The DVD dialog as state in memory, a view without a window: it keeps what
// the logic tells it, and the choices a caller makes are set on its fields
// before the handlers run (zentravo-cli's DVD mode, the tests).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dvd/DvdDialogController.h"

namespace zv::dvd {

// Stands in for the dialog window by storing what the controller sets in public fields and
// answering its questions from those same fields. Nothing here raises events: after changing a
// field, the caller must run the matching controller handler, for example TitleSelected after
// setting selected. Purely visual calls such as captions, column setup and update brackets do
// nothing. RunModal hands control to the modal callback, which can make the choices and decides
// whether the dialog ends with OK.
class HeadlessDvdView : public DvdView {
 public:
  // One list entry; cells holds columns 1 to 4 of the list at indexes 0 to 3, since the caption is
  // column 0.
  struct Row {
    std::string caption;
    std::array<std::string, 4> cells;
    bool checked = false;
  };
  std::vector<DvdDrive> driveList;
  int drive = -1;
  bool dvd = false, folder = false;
  std::string folderPath, volume;
  std::vector<Row> rows;
  // Row indexes, with -1 for none. Focus is only recorded and does not move the selection.
  int selected = -1, focused = -1;
  std::vector<std::string> audioItems, subtitleItems;
  int audio = -1, subtitle = -1;
  bool deinterlace = false, disableVideo = false;
  bool audioEnabled = false, disableVideoEnabled = false;
  bool ok = false, busy = false;
  // Kept in the order shown, so a caller can check afterwards what the user would have been told.
  std::vector<std::string> messages;  // "info:<caption>:<text>" and "warning:<text>"
  std::function<bool()> modal;        // the choices made "in" the dialog; true for OK

  void SetCaption(const std::string&) override {}
  void SetupTitleList(const std::vector<std::string>&, int) override {}
  std::vector<DvdDrive> Drives() override { return driveList; }
  int SelectedDrive() override { return drive; }
  bool DVDChecked() override { return dvd; }
  bool FolderChecked() override { return folder; }
  std::string FolderText() override { return folderPath; }
  void SetFolderText(const std::string& text) override { folderPath = text; }
  void SetFolderEnabled(bool) override {}
  void SetDriveListEnabled(bool) override {}
  std::string VolumeText() override { return volume; }
  void SetVolumeText(const std::string& text) override { volume = text; }
  // Acts as a cancelled browser and leaves the argument untouched; a caller picks a folder by
  // setting folderPath instead.
  bool BrowseFolder(std::string&) override { return false; }
  void BeginTitleUpdate() override {}
  void EndTitleUpdate() override {}
  // The selection is dropped with the rows, because an old index could point past the end or at a
  // different title. The audio and subtitle lists are left as they were.
  void ClearTitles() override {
    rows.clear();
    selected = -1;
  }
  // New rows start unticked.
  void AddTitle(const std::string& caption, const std::array<std::string, 4>& subItems) override {
    rows.push_back({caption, subItems, false});
  }
  // Column 1 ("Length") lands in cells[0] and column 4 ("Deinterlace") in cells[3]. A bad row or
  // column throws std::out_of_range through at().
  void SetTitleCell(int row, int column, const std::string& text) override { rows.at(row).cells.at(column - 1) = text; }
  int TitleCount() override { return static_cast<int>(rows.size()); }
  bool TitleChecked(int row) override { return rows.at(row).checked; }
  void SetTitleChecked(int row, bool checked) override { rows.at(row).checked = checked; }
  void SetTitleFocused(int row) override { focused = row; }
  int SelectedTitle() override { return selected; }
  // A row past the end selects nothing: with 3 rows, 2 is kept and 3 becomes -1. On an empty list,
  // selecting row 0 also gives -1.
  void SelectTitle(int row) override { selected = row < static_cast<int>(rows.size()) ? row : -1; }
  void BeginChoiceUpdate() override {}
  void EndChoiceUpdate() override {}
  // The parameter selected hides the field of that name, so this sets the audio choice and leaves
  // the selected title row alone.
  void SetAudioItems(const std::vector<std::string>& items, int selected) override {
    audioItems = items;
    audio = selected;
  }
  int AudioIndex() override { return audio; }
  void SelectAudio(int index) override { audio = index; }
  void SetSubtitleItems(const std::vector<std::string>& items, int selected) override {
    subtitleItems = items;
    subtitle = selected;
  }
  int SubtitleIndex() override { return subtitle; }
  // The parameters hide the fields audio and disableVideo, so only the enabled flags change, not
  // the choices. The subtitle and deinterlace flags are not kept.
  void SetChoicesEnabled(bool audio, bool, bool, bool disableVideo) override {
    audioEnabled = audio;
    disableVideoEnabled = disableVideo;
  }
  bool DeinterlaceChecked() override { return deinterlace; }
  void SetDeinterlaceChecked(bool checked) override { deinterlace = checked; }
  bool DisableVideoChecked() override { return disableVideo; }
  void SetDisableVideoChecked(bool checked) override { disableVideo = checked; }
  void SetOKEnabled(bool enabled) override { ok = enabled; }
  void SetBusy(bool givenBusy) override { busy = givenBusy; }
  void ShowInformation(const std::string& text, const std::string& caption) override {
    messages.push_back("info:" + caption + ":" + text);
  }
  void ShowWarning(const std::string& text) override { messages.push_back("warning:" + text); }
  // With no callback set, the dialog counts as cancelled; calling an empty std::function would
  // throw.
  bool RunModal() override { return modal && modal(); }
};

}  // namespace zv::dvd
