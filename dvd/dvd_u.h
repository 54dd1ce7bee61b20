// The DVD dialog's logic (TfrmDVD) behind a view interface: choosing a drive
// or folder, listing its titles through the plug-in, per-title choices of
// audio, subtitle, deinterlacing and dropping the video, and the "opendvd:"
// addresses, total length and size handed back for one joined job.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DVDTitleRecord.h"

namespace zv {

struct TDVDDrive {
  std::string DisplayName;  // e.g. "DVD RW Drive (/dev/sr0) MY_DISC"
  std::string Path;         // the mount point when mounted, else the device
};

// What the logic needs of the dialog window. Programmatic changes need not
// report back as events; when a toolkit does report them, SelectionGuard
// makes the handlers ignore them.
class TDVDView {
 public:
  virtual ~TDVDView() = default;
  virtual void SetCaption(const std::string& ACaption) = 0;
  // Report style with check boxes, whole-row selection, read-only, five
  // columns of AWidth.
  virtual void SetupTitleList(const std::vector<std::string>& AColumns, int AWidth) = 0;

  virtual std::vector<TDVDDrive> Drives() = 0;  // the optical drives
  virtual int SelectedDrive() = 0;              // -1: none
  virtual bool DVDChecked() = 0;
  virtual bool FolderChecked() = 0;
  virtual std::string FolderText() = 0;
  virtual void SetFolderText(const std::string& AText) = 0;
  virtual void SetFolderEnabled(bool AEnabled) = 0;  // the box and its browse button
  virtual void SetDriveListEnabled(bool AEnabled) = 0;
  virtual std::string VolumeText() = 0;
  virtual void SetVolumeText(const std::string& AText) = 0;
  // The folder browser; false when cancelled.
  virtual bool BrowseFolder(std::string& AFolder) = 0;

  virtual void BeginTitleUpdate() = 0;
  virtual void EndTitleUpdate() = 0;
  virtual void ClearTitles() = 0;
  virtual void AddTitle(const std::string& ACaption, const std::array<std::string, 4>& ASubItems) = 0;
  // AColumn 1..4: "Length", "Audio", "Subtitle", "Deinterlace".
  virtual void SetTitleCell(int ARow, int AColumn, const std::string& AText) = 0;
  virtual int TitleCount() = 0;
  virtual bool TitleChecked(int ARow) = 0;
  virtual void SetTitleChecked(int ARow, bool AChecked) = 0;
  virtual void SetTitleFocused(int ARow) = 0;
  virtual int SelectedTitle() = 0;  // -1: none
  virtual void SelectTitle(int ARow) = 0;

  virtual void BeginChoiceUpdate() = 0;
  virtual void EndChoiceUpdate() = 0;
  virtual void SetAudioItems(const std::vector<std::string>& AItems, int ASelected) = 0;
  virtual int AudioIndex() = 0;
  virtual void SelectAudio(int AIndex) = 0;
  virtual void SetSubtitleItems(const std::vector<std::string>& AItems, int ASelected) = 0;
  virtual int SubtitleIndex() = 0;
  virtual void SetChoicesEnabled(bool AAudio, bool ASubtitle, bool ADeinterlace, bool ADisableVideo) = 0;
  virtual bool DeinterlaceChecked() = 0;
  virtual void SetDeinterlaceChecked(bool AChecked) = 0;
  virtual bool DisableVideoChecked() = 0;
  virtual void SetDisableVideoChecked(bool AChecked) = 0;

  virtual void SetOKEnabled(bool AEnabled) = 0;
  virtual void SetBusy(bool ABusy) = 0;  // the hourglass cursor
  virtual void ShowInformation(const std::string& AText, const std::string& ACaption) = 0;
  virtual void ShowWarning(const std::string& AText) = 0;  // one OK button
  // Shows the dialog modally; true when it closed with OK.
  virtual bool RunModal() = 0;
};

// The plug-in as the dialog uses it (DVDPlugIn by default; tests use fakes).
class TDVDSource {
 public:
  virtual ~TDVDSource() = default;
  virtual bool Loaded() = 0;
  virtual bool Load(const std::string& AFolder) = 0;
  virtual int EnumTitles(const std::string& APath) = 0;
  virtual bool GetTitle(int AIndex, TDVDTitleRecord& ARecord) = 0;
  // What was wrong with the source last enumerated, for the user.
  virtual std::string Problems() { return ""; }
};
std::shared_ptr<TDVDSource> PluginDVDSource();

struct TDVDTitleChoice {
  int32_t Index = 0;
  int32_t FromChapter = 1;
  int32_t ToChapter = 0;
  int32_t AudioID = 0;
  int32_t SubtitleID = 0;
  int32_t AudioChannels = 2;
  uint8_t Deinterlace = 0;
  uint8_t DisableVideo = 0;
};

struct TDVDTitle {
  TDVDTitleRecord Record;
  TDVDTitleChoice Choice;
};

class TfrmDVD {
 public:
  static constexpr const char* Caption = "Select a DVD device or a DVD folder";

  TfrmDVD(TDVDView& AView, std::shared_ptr<TDVDSource> ASource, std::string ALibraryFolder);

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
  bool OKClicked();
  void Closing();

  void LoadTitles(const std::string& APath);
  void PreselectTitles();
  void UpdateOK();

  // Runs the dialog; fills AList with one address per ticked title.
  bool SelectDVDTitles(std::vector<std::string>& AList);
  // Bytes of VTS_nn_1.VOB ... VTS_nn_50.VOB of the current source.
  int64_t TitleSetSize(int ASetNumber) const;
  std::string Address(int ARow) const;
  // The listed title of a row; nullptr for an invalid one.
  const TDVDTitle* Title(int ARow) const;

  std::string SourcePath;
  int SelectionGuard = 0;
  int64_t DVDTotalDuration = 0;  // microseconds
  int64_t DVDTotalSize = 0;      // bytes
  std::string DVDSourceName;
  std::string DVDVolumeName;

 private:
  TDVDTitle* SelectedData();
  std::string SourceRoot() const;
  void FreeTitles();

  TDVDView& FView;
  std::shared_ptr<TDVDSource> FSource;
  std::string FLibraryFolder;
  std::vector<std::unique_ptr<TDVDTitle>> FTitles;  // one per list entry; nullptr when invalid
};

// "60.50 sec": two decimals, "." whatever the locale.
std::string FormatSeconds(double ASeconds);

}  // namespace zv
