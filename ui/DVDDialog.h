// The DVD dialog's window: source choice (drive or folder), the title list
// with its tick boxes and five columns, and the per-title choices. The
// logic (TfrmDVD) sets the controls without hearing back; only the user's
// actions are forwarded to it.
#pragma once

#include <QDialog>

#include "dvd_u.h"

// Forward declarations are enough here because the members are plain pointers; code that calls
// into these widgets has to include their Qt headers itself.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace zv::ui {

// The class is both the Qt dialog and the TDVDView that TfrmDVD works with. The overrides carry
// text as std::string and rows, columns and choices as int, so the logic can use them without Qt
// types.
class TQtDVDDialog : public QDialog, public TDVDView {
 public:
  explicit TQtDVDDialog(QWidget* AParent);

  // The logic the user's actions go to; set before the dialog is shown.
  void SetController(TfrmDVD* AController) { FController = AController; }

  void SetCaption(const std::string& ACaption) override;
  void SetupTitleList(const std::vector<std::string>& AColumns, int AWidth) override;

  // Returned by value, so a caller may keep or change its copy without touching the dialog's list.
  std::vector<TDVDDrive> Drives() override;
  int SelectedDrive() override;
  bool DVDChecked() override;
  bool FolderChecked() override;
  std::string FolderText() override;
  void SetFolderText(const std::string& AText) override;
  void SetFolderEnabled(bool AEnabled) override;
  void SetDriveListEnabled(bool AEnabled) override;
  std::string VolumeText() override;
  void SetVolumeText(const std::string& AText) override;
  bool BrowseFolder(std::string& AFolder) override;

  void BeginTitleUpdate() override;
  void EndTitleUpdate() override;
  void ClearTitles() override;
  // The array size fixes the column count: one caption plus four sub-items makes five. Another
  // column means changing this signature and TDVDView's together.
  void AddTitle(const std::string& ACaption, const std::array<std::string, 4>& ASubItems) override;
  void SetTitleCell(int ARow, int AColumn, const std::string& AText) override;
  int TitleCount() override;
  bool TitleChecked(int ARow) override;
  void SetTitleChecked(int ARow, bool AChecked) override;
  void SetTitleFocused(int ARow) override;
  int SelectedTitle() override;
  void SelectTitle(int ARow) override;

  // Both choice brackets do nothing in this view, so changes made between them are not held back.
  void BeginChoiceUpdate() override {}
  void EndChoiceUpdate() override {}
  void SetAudioItems(const std::vector<std::string>& AItems, int ASelected) override;
  int AudioIndex() override;
  void SelectAudio(int AIndex) override;
  void SetSubtitleItems(const std::vector<std::string>& AItems, int ASelected) override;
  int SubtitleIndex() override;
  void SetChoicesEnabled(bool AAudio, bool ASubtitle, bool ADeinterlace, bool ADisableVideo) override;
  bool DeinterlaceChecked() override;
  void SetDeinterlaceChecked(bool AChecked) override;
  bool DisableVideoChecked() override;
  void SetDisableVideoChecked(bool AChecked) override;

  void SetOKEnabled(bool AEnabled) override;
  void SetBusy(bool ABusy) override;
  void ShowInformation(const std::string& AText, const std::string& ACaption) override;
  void ShowWarning(const std::string& AText) override;
  bool RunModal() override;

 private:
  // Takes only handlers with no arguments and no result.
  void Forward(void (TfrmDVD::*AHandler)());
  void FillDrives();

  // Null until SetController stores a pointer; the class declares no destructor that would delete
  // it.
  TfrmDVD* FController = nullptr;
  std::vector<TDVDDrive> FDrives;
  // The widget pointers have no initialisers, so they must be set before any method reads them.
  QRadioButton* FDVD;
  QRadioButton* FFolder;
  QComboBox* FDriveList;
  QLineEdit* FFolderBox;
  QToolButton* FBrowse;
  QLineEdit* FVolume;
  QTreeWidget* FTitles;
  QComboBox* FAudio;
  QComboBox* FSubtitle;
  QCheckBox* FDeinterlace;
  QCheckBox* FDisableVideo;
  QPushButton* FOK;
};

}  // namespace zv::ui
