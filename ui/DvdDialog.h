// The DVD dialog's window: source choice (drive or folder), the title list
// with its tick boxes and five columns, and the per-title choices. The
// logic (DvdDialogController) sets the controls without hearing back; only the user's
// actions are forwarded to it.
#pragma once

#include <QDialog>

#include "dvd/DvdDialogController.h"

// The header needs only pointers to these widgets, so their full Qt headers are included in the
// source file instead.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace zv::ui {

// The controller sees this class as a dvd::DvdView, while Qt sees a QDialog. Setters let the
// controller change widgets silently, getters let it read the user's input, and Forward carries
// user actions back to it.
class QtDvdDialog : public QDialog, public dvd::DvdView {
 public:
  explicit QtDvdDialog(QWidget* parent);

  // The logic the user's actions go to; set before the dialog is shown.
  void SetController(dvd::DvdDialogController* controller) { controller_ = controller; }

  void SetCaption(const std::string& caption) override;
  void SetupTitleList(const std::vector<std::string>& columns, int width) override;

  std::vector<dvd::DvdDrive> Drives() override;
  // Index into the list from Drives(), or -1 when the drive list is empty.
  int SelectedDrive() override;
  bool DVDChecked() override;
  bool FolderChecked() override;
  std::string FolderText() override;
  void SetFolderText(const std::string& text) override;
  void SetFolderEnabled(bool enabled) override;
  void SetDriveListEnabled(bool enabled) override;
  std::string VolumeText() override;
  void SetVolumeText(const std::string& text) override;
  bool BrowseFolder(std::string& folder) override;

  // Begin and End must come in pairs around a rebuild of the list; they hold back painting, not
  // signals.
  void BeginTitleUpdate() override;
  void EndTitleUpdate() override;
  void ClearTitles() override;
  // One caption and four sub-items fill the five columns, so SetupTitleList should be given five
  // headings.
  void AddTitle(const std::string& caption, const std::array<std::string, 4>& subItems) override;
  void SetTitleCell(int row, int column, const std::string& text) override;
  int TitleCount() override;
  bool TitleChecked(int row) override;
  void SetTitleChecked(int row, bool checked) override;
  void SetTitleFocused(int row) override;
  // Rows count from zero in all title methods, and -1 here means no selection.
  int SelectedTitle() override;
  void SelectTitle(int row) override;

  // Empty because FillCombo already replaces a combo's whole list in one call.
  void BeginChoiceUpdate() override {}
  void EndChoiceUpdate() override {}
  void SetAudioItems(const std::vector<std::string>& items, int selected) override;
  int AudioIndex() override;
  void SelectAudio(int index) override;
  void SetSubtitleItems(const std::vector<std::string>& items, int selected) override;
  int SubtitleIndex() override;
  void SetChoicesEnabled(bool audio, bool subtitle, bool deinterlace, bool disableVideo) override;
  bool DeinterlaceChecked() override;
  void SetDeinterlaceChecked(bool checked) override;
  bool DisableVideoChecked() override;
  void SetDisableVideoChecked(bool checked) override;

  void SetOKEnabled(bool enabled) override;
  void SetBusy(bool busy) override;
  void ShowInformation(const std::string& text, const std::string& caption) override;
  void ShowWarning(const std::string& text) override;
  bool RunModal() override;

 protected:
  // Overridden to refit the fixed-size window when its layout changes while it is on screen.
  bool event(QEvent* event) override;

 private:
  void Forward(void (dvd::DvdDialogController::*handler)());
  void FillDrives();

  // Not owned, and null until SetController; the code that uses it checks for null first.
  dvd::DvdDialogController* controller_ = nullptr;
  // Filled once during construction and kept in the same order as the entries of driveList_.
  std::vector<dvd::DvdDrive> drives_;
  // The widgets are created in the constructor with a Qt parent, which deletes them, so the dialog
  // must not delete them itself.
  QRadioButton* dvd_;
  QRadioButton* folder_;
  QComboBox* driveList_;
  QLineEdit* folderBox_;
  QToolButton* browse_;
  QLineEdit* volume_;
  QTreeWidget* titles_;
  QComboBox* audio_;
  QComboBox* subtitle_;
  QCheckBox* deinterlace_;
  QCheckBox* disableVideo_;
  QPushButton* ok_;
};

}  // namespace zv::ui
