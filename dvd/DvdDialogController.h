// The DVD dialog's logic (DvdDialogController) behind a view interface: choosing a drive
// or folder, listing its titles through the plug-in, per-title choices of
// audio, subtitle, deinterlacing and dropping the video, and the "opendvd:"
// addresses, total length and size handed back for one joined job.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvd/DvdTitleRecord.h"
#include "i18n/Translate.h"

namespace zv::dvd {

struct DvdDrive {
  std::string displayName;  // e.g. "DVD RW Drive (/dev/sr0) MY_DISC"
  std::string path;         // the mount point when mounted, else the device
};

// What the logic needs of the dialog window. Programmatic changes need not
// report back as events; when a toolkit does report them, SelectionGuard
// makes the handlers ignore them.
class DvdView {
 public:
  virtual ~DvdView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  // Report style with check boxes, whole-row selection, read-only, five
  // columns of width.
  virtual void SetupTitleList(const std::vector<std::string>& columns, int width) = 0;

  virtual std::vector<DvdDrive> Drives() = 0;  // the optical drives
  virtual int SelectedDrive() = 0;             // -1: none
  virtual bool DVDChecked() = 0;
  virtual bool FolderChecked() = 0;
  virtual std::string FolderText() = 0;
  virtual void SetFolderText(const std::string& text) = 0;
  virtual void SetFolderEnabled(bool enabled) = 0;  // the box and its browse button
  virtual void SetDriveListEnabled(bool enabled) = 0;
  virtual std::string VolumeText() = 0;
  virtual void SetVolumeText(const std::string& text) = 0;
  // The folder browser; false when cancelled.
  virtual bool BrowseFolder(std::string& folder) = 0;

  virtual void BeginTitleUpdate() = 0;
  virtual void EndTitleUpdate() = 0;
  virtual void ClearTitles() = 0;
  virtual void AddTitle(const std::string& caption, const std::array<std::string, 4>& subItems) = 0;
  // column 1..4: "Length", "Audio", "Subtitle", "Deinterlace".
  virtual void SetTitleCell(int row, int column, const std::string& text) = 0;
  virtual int TitleCount() = 0;
  virtual bool TitleChecked(int row) = 0;
  virtual void SetTitleChecked(int row, bool checked) = 0;
  virtual void SetTitleFocused(int row) = 0;
  virtual int SelectedTitle() = 0;  // -1: none
  virtual void SelectTitle(int row) = 0;

  virtual void BeginChoiceUpdate() = 0;
  virtual void EndChoiceUpdate() = 0;
  virtual void SetAudioItems(const std::vector<std::string>& items, int selected) = 0;
  virtual int AudioIndex() = 0;
  virtual void SelectAudio(int index) = 0;
  virtual void SetSubtitleItems(const std::vector<std::string>& items, int selected) = 0;
  virtual int SubtitleIndex() = 0;
  virtual void SetChoicesEnabled(bool audio, bool subtitle, bool deinterlace, bool disableVideo) = 0;
  virtual bool DeinterlaceChecked() = 0;
  virtual void SetDeinterlaceChecked(bool checked) = 0;
  virtual bool DisableVideoChecked() = 0;
  virtual void SetDisableVideoChecked(bool checked) = 0;

  virtual void SetOKEnabled(bool enabled) = 0;
  virtual void SetBusy(bool busy) = 0;  // the hourglass cursor
  virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
  virtual void ShowWarning(const std::string& text) = 0;  // one OK button
  // Shows the dialog modally; true when it closed with OK.
  virtual bool RunModal() = 0;
};

// The plug-in as the dialog uses it (DvdPluginBinding by default; tests use fakes).
class DvdSource {
 public:
  virtual ~DvdSource() = default;
  virtual bool Loaded() = 0;
  virtual bool Load(const std::string& folder) = 0;
  virtual int EnumTitles(const std::string& path) = 0;
  virtual bool GetTitle(int index, DvdTitleRecord& record) = 0;
  // What was wrong with the source last enumerated, for the user.
  virtual std::string Problems() { return ""; }
};
std::shared_ptr<DvdSource> PluginDVDSource();

struct DvdTitleChoice {
  int32_t index = 0;
  int32_t fromChapter = 1;
  int32_t toChapter = 0;
  int32_t audioID = 0;
  int32_t subtitleID = 0;
  int32_t audioChannels = 2;
  uint8_t deinterlace = 0;
  uint8_t disableVideo = 0;
};

struct DvdTitle {
  DvdTitleRecord record;
  DvdTitleChoice choice;
};

class DvdDialogController {
 public:
  static constexpr const char* Caption = ZV_TRANSLATE_NOOP("DvdDialog", "Select a DVD device or a DVD folder");

  DvdDialogController(DvdView& view, std::shared_ptr<DvdSource> source, std::string libraryFolder);

  // Events of the view.
  void SourceChoice();  // "DVD"/"Folder" clicked, folder browsed, drive changed
  void BrowseClicked();
  void TitleSelected();
  void TitleCheckChanged() { UpdateOK(); }
  void AudioChanged();
  void SubtitleChanged();
  void DeinterlaceClicked();
  void DisableVideoClicked();
  // "&OK": true when the dialog may close with OK.
  bool AcceptClicked();
  void Closing();

  void LoadTitles(const std::string& path);
  void PreselectTitles();
  void UpdateOK();

  // Runs the dialog; fills list with one address per ticked title.
  bool SelectDVDTitles(std::vector<std::string>& list);
  // Bytes of VTS_nn_1.VOB ... VTS_nn_50.VOB of the current source.
  int64_t TitleSetSize(int setNumber) const;
  std::string Address(int row) const;
  // The listed title of a row; nullptr for an invalid one.
  const DvdTitle* Title(int row) const;

  std::string sourcePath;
  int selectionGuard = 0;
  int64_t dvdTotalDuration = 0;  // microseconds
  int64_t dvdTotalSize = 0;      // bytes
  std::string dvdSourceName;
  std::string dvdVolumeName;

 private:
  DvdTitle* SelectedData();
  std::string SourceRoot() const;
  void FreeTitles();

  DvdView& view_;
  std::shared_ptr<DvdSource> source_;
  std::string libraryFolder_;
  std::vector<std::unique_ptr<DvdTitle>> titles_;  // one per list entry; nullptr when invalid
};

// "60.50 sec": two decimals, "." whatever the locale.
std::string FormatSeconds(double seconds);

}  // namespace zv::dvd
