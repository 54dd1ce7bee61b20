// The DVD dialog's window.
#include "DVDDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "Drives.h"
#include "Guard.h"

namespace zv::ui {
namespace {

// Shows a DVD's titles with the source, audio and subtitle choices, and leaves the decisions to a
// TfrmDVD controller. User actions pass from widget signals through Forward to a controller
// handler, while the setters and getters let the logic change and read the widgets without
// touching Qt. Setters on the title tree block its signals, because a change made by the logic
// would otherwise come back as if the user had made it. SetupTitleList has to run before RunModal,
// which freezes the window at the size its contents ask for.
QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// Replaces the whole list. Adding the first item to an empty combo box makes it current, so the
// wanted index is set last; -1 leaves nothing selected.
void FillCombo(QComboBox* ACombo, const std::vector<std::string>& AItems, int ASelected) {
  const QSignalBlocker blocker(ACombo);
  ACombo->clear();
  for (const std::string& item : AItems) ACombo->addItem(Q(item));
  ACombo->setCurrentIndex(ASelected);
}

}  // namespace

TQtDVDDialog::TQtDVDDialog(QWidget* AParent) : QDialog(AParent) {
  setObjectName("frmDVD");
  auto* layout = new QVBoxLayout(this);

  auto* source = new QGroupBox(" Select DVD Device", this);
  auto* grid = new QGridLayout(source);
  FDVD = new QRadioButton("DVD", source);
  FDVD->setObjectName("rDVD");
  FFolder = new QRadioButton("Folder", source);
  FFolder->setObjectName("rFolder");
  FDriveList = new QComboBox(source);
  FDriveList->setObjectName("JvDriveCombo1");
  FFolderBox = new QLineEdit(source);
  FFolderBox->setObjectName("edFolder");
  FBrowse = new QToolButton(source);
  FBrowse->setObjectName("btnBrowse");
  FBrowse->setText("  ...");
  FVolume = new QLineEdit(source);
  FVolume->setObjectName("edDVDVolume");
  grid->addWidget(FDVD, 0, 0);
  grid->addWidget(FDriveList, 0, 1, 1, 2);
  grid->addWidget(FFolder, 1, 0);
  grid->addWidget(FFolderBox, 1, 1);
  grid->addWidget(FBrowse, 1, 2);
  grid->addWidget(new QLabel("Output Filename", source), 2, 0);
  grid->addWidget(FVolume, 2, 1, 1, 2);
  layout->addWidget(source);

  auto* middle = new QHBoxLayout;
  FTitles = new QTreeWidget(this);
  FTitles->setObjectName("lvTitles");
  FTitles->setRootIsDecorated(false);
  FTitles->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTitles->setSelectionMode(QAbstractItemView::SingleSelection);
  // With text editing off, the check box is the one part of a row the user can change, so
  // itemChanged from the user means a tick or untick.
  FTitles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  middle->addWidget(FTitles, 1);
  auto* choices = new QVBoxLayout;
  FAudio = new QComboBox(this);
  FAudio->setObjectName("cboAudio");
  FSubtitle = new QComboBox(this);
  FSubtitle->setObjectName("cboSubtitle");
  FDeinterlace = new QCheckBox("Deinterlace", this);
  FDeinterlace->setObjectName("chkDeinterlace");
  FDisableVideo = new QCheckBox("Disable Video", this);
  FDisableVideo->setObjectName("chkDisableVideo");
  choices->addWidget(new QLabel("Audio", this));
  choices->addWidget(FAudio);
  choices->addWidget(new QLabel("Subtitle", this));
  choices->addWidget(FSubtitle);
  choices->addWidget(FDeinterlace);
  choices->addWidget(FDisableVideo);
  choices->addStretch();
  middle->addLayout(choices);
  layout->addLayout(middle);

  auto* buttons = new QHBoxLayout;
  FOK = new QPushButton("&OK", this);
  FOK->setObjectName("btnOK");
  FOK->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("btnCancel");
  buttons->addStretch();
  buttons->addWidget(FOK);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // User actions only: the logic's own changes are made with signals blocked
  // or through signals that only the user raises (clicked, activated).
  connect(FDVD, &QRadioButton::clicked, this, [this] { Forward(&TfrmDVD::SourceChoice); });
  connect(FFolder, &QRadioButton::clicked, this, [this] { Forward(&TfrmDVD::SourceChoice); });
  // Return in the folder box, like a pick in the drive list below, counts as a source choice only
  // while its own radio button is on.
  connect(FFolderBox, &QLineEdit::returnPressed, this, [this] {
    if (FFolder->isChecked()) Forward(&TfrmDVD::SourceChoice);
  });
  connect(FDriveList, &QComboBox::activated, this, [this] {
    if (FDVD->isChecked()) Forward(&TfrmDVD::SourceChoice);
  });
  connect(FBrowse, &QToolButton::clicked, this, [this] { Forward(&TfrmDVD::BrowseClicked); });
  // Unlike clicked and activated, these two tree signals also fire on changes made in code, so
  // each method that alters rows or selection needs its own QSignalBlocker.
  connect(FTitles, &QTreeWidget::itemSelectionChanged, this, [this] { Forward(&TfrmDVD::TitleSelected); });
  connect(FTitles, &QTreeWidget::itemChanged, this, [this] { Forward(&TfrmDVD::TitleCheckChanged); });
  connect(FAudio, &QComboBox::activated, this, [this] { Forward(&TfrmDVD::AudioChanged); });
  connect(FSubtitle, &QComboBox::activated, this, [this] { Forward(&TfrmDVD::SubtitleChanged); });
  connect(FDeinterlace, &QCheckBox::clicked, this, [this] { Forward(&TfrmDVD::DeinterlaceClicked); });
  connect(FDisableVideo, &QCheckBox::clicked, this, [this] { Forward(&TfrmDVD::DisableVideoClicked); });
  // ok becomes true only when OKClicked returns true. With no controller, a refusal or an
  // exception it stays false and the dialog stays open.
  connect(FOK, &QPushButton::clicked, this, [this] {
    bool ok = false;
    Guarded([&] { ok = FController && FController->OKClicked(); });
    if (ok) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  FillDrives();
}

// Calls one parameterless controller method inside Guarded, and does nothing while FController is
// null. The pointer is copied first, so the call does not depend on the field again.
void TQtDVDDialog::Forward(void (TfrmDVD::*AHandler)()) {
  if (TfrmDVD* controller = FController) Guarded([controller, AHandler] { std::invoke(AHandler, controller); });
}

// Combo row i stands for FDrives[i], which lets the index from SelectedDrive be used with the list
// from Drives. Items are appended without clearing, so a second call would duplicate the rows and
// break that match.
void TQtDVDDialog::FillDrives() {
  FDrives = OpticalDrives();
  const QIcon icon = QIcon::fromTheme("drive-optical");
  for (const TDVDDrive& drive : FDrives) FDriveList->addItem(icon, Q(drive.DisplayName));
}

void TQtDVDDialog::SetCaption(const std::string& ACaption) { setWindowTitle(Q(ACaption)); }

// The minimum width is the sum of the columns plus 24: five columns of 80 give 424. AddTitle
// writes columns 0 to 4, so five headings are needed to show every cell.
void TQtDVDDialog::SetupTitleList(const std::vector<std::string>& AColumns, int AWidth) {
  QStringList labels;
  for (const std::string& column : AColumns) labels << Q(column);
  FTitles->setColumnCount(static_cast<int>(labels.size()));
  FTitles->setHeaderLabels(labels);
  for (int i = 0; i < labels.size(); ++i) FTitles->setColumnWidth(i, AWidth);
  FTitles->setMinimumWidth(AWidth * static_cast<int>(labels.size()) + 24);
}

std::vector<TDVDDrive> TQtDVDDialog::Drives() { return FDrives; }
// Gives -1 when the drive list is empty, so check it before indexing Drives.
int TQtDVDDialog::SelectedDrive() { return FDriveList->currentIndex(); }
bool TQtDVDDialog::DVDChecked() { return FDVD->isChecked(); }
bool TQtDVDDialog::FolderChecked() { return FFolder->isChecked(); }
std::string TQtDVDDialog::FolderText() { return FFolderBox->text().toStdString(); }
void TQtDVDDialog::SetFolderText(const std::string& AText) { FFolderBox->setText(Q(AText)); }

void TQtDVDDialog::SetFolderEnabled(bool AEnabled) {
  FFolderBox->setEnabled(AEnabled);
  FBrowse->setEnabled(AEnabled);
}

void TQtDVDDialog::SetDriveListEnabled(bool AEnabled) { FDriveList->setEnabled(AEnabled); }
std::string TQtDVDDialog::VolumeText() { return FVolume->text().toStdString(); }
void TQtDVDDialog::SetVolumeText(const std::string& AText) { FVolume->setText(Q(AText)); }

// AFolder is both the starting directory and the result. On cancel it is left untouched and false
// is returned.
bool TQtDVDDialog::BrowseFolder(std::string& AFolder) {
  const QString folder = QFileDialog::getExistingDirectory(this, "Select a DVD folder", Q(AFolder));
  if (folder.isEmpty()) return false;
  AFolder = folder.toStdString();
  return true;
}

// Stops repainting only; signals still need their blockers. The switch is not counted, so after
// nested calls the first EndTitleUpdate already turns painting back on.
void TQtDVDDialog::BeginTitleUpdate() { FTitles->setUpdatesEnabled(false); }
void TQtDVDDialog::EndTitleUpdate() { FTitles->setUpdatesEnabled(true); }

void TQtDVDDialog::ClearTitles() {
  const QSignalBlocker blocker(FTitles);
  FTitles->clear();
}

// The item joins the tree as soon as it is constructed, so without the blocker each later set call
// would raise itemChanged. Setting a check state is what makes the box appear. ASubItems[0] lands
// in column 1 and ASubItems[3] in column 4, after the caption in column 0.
void TQtDVDDialog::AddTitle(const std::string& ACaption, const std::array<std::string, 4>& ASubItems) {
  const QSignalBlocker blocker(FTitles);
  auto* item = new QTreeWidgetItem(FTitles);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  item->setText(0, Q(ACaption));
  for (int i = 0; i < 4; ++i) item->setText(i + 1, Q(ASubItems[i]));
}

// topLevelItem returns null for a row out of range, so such a call changes nothing; the other row
// methods rely on the same check.
void TQtDVDDialog::SetTitleCell(int ARow, int AColumn, const std::string& AText) {
  const QSignalBlocker blocker(FTitles);
  if (QTreeWidgetItem* item = FTitles->topLevelItem(ARow)) item->setText(AColumn, Q(AText));
}

int TQtDVDDialog::TitleCount() { return FTitles->topLevelItemCount(); }

bool TQtDVDDialog::TitleChecked(int ARow) {
  const QTreeWidgetItem* item = FTitles->topLevelItem(ARow);
  return item && item->checkState(0) == Qt::Checked;
}

void TQtDVDDialog::SetTitleChecked(int ARow, bool AChecked) {
  const QSignalBlocker blocker(FTitles);
  if (QTreeWidgetItem* item = FTitles->topLevelItem(ARow)) item->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
}

// NoUpdate moves the current row without altering the selection, so SelectedTitle still reports
// the row that was selected before. FTitles->setCurrentItem would normally select the row too.
void TQtDVDDialog::SetTitleFocused(int ARow) {
  const QSignalBlocker blocker(FTitles);
  if (QTreeWidgetItem* item = FTitles->topLevelItem(ARow))
    FTitles->selectionModel()->setCurrentIndex(FTitles->indexFromItem(item), QItemSelectionModel::NoUpdate);
}

// Single selection mode allows at most one entry, so the front one is the answer; -1 means no row
// is selected.
int TQtDVDDialog::SelectedTitle() {
  const QList<QTreeWidgetItem*> selected = FTitles->selectedItems();
  return selected.isEmpty() ? -1 : FTitles->indexOfTopLevelItem(selected.front());
}

// The old selection is cleared first, so a row out of range, such as -1, leaves nothing selected.
// TitleSelected does not run for this change.
void TQtDVDDialog::SelectTitle(int ARow) {
  const QSignalBlocker blocker(FTitles);
  FTitles->clearSelection();
  if (QTreeWidgetItem* item = FTitles->topLevelItem(ARow)) item->setSelected(true);
}

void TQtDVDDialog::SetAudioItems(const std::vector<std::string>& AItems, int ASelected) {
  FillCombo(FAudio, AItems, ASelected);
}

int TQtDVDDialog::AudioIndex() { return FAudio->currentIndex(); }

void TQtDVDDialog::SelectAudio(int AIndex) {
  const QSignalBlocker blocker(FAudio);
  FAudio->setCurrentIndex(AIndex);
}

void TQtDVDDialog::SetSubtitleItems(const std::vector<std::string>& AItems, int ASelected) {
  FillCombo(FSubtitle, AItems, ASelected);
}

int TQtDVDDialog::SubtitleIndex() { return FSubtitle->currentIndex(); }

void TQtDVDDialog::SetChoicesEnabled(bool AAudio, bool ASubtitle, bool ADeinterlace, bool ADisableVideo) {
  FAudio->setEnabled(AAudio);
  FSubtitle->setEnabled(ASubtitle);
  FDeinterlace->setEnabled(ADeinterlace);
  FDisableVideo->setEnabled(ADisableVideo);
}

bool TQtDVDDialog::DeinterlaceChecked() { return FDeinterlace->isChecked(); }
// setChecked raises toggled but not clicked, and only clicked is connected, so no blocker is
// needed here or in SetDisableVideoChecked.
void TQtDVDDialog::SetDeinterlaceChecked(bool AChecked) { FDeinterlace->setChecked(AChecked); }
bool TQtDVDDialog::DisableVideoChecked() { return FDisableVideo->isChecked(); }
void TQtDVDDialog::SetDisableVideoChecked(bool AChecked) { FDisableVideo->setChecked(AChecked); }
void TQtDVDDialog::SetOKEnabled(bool AEnabled) { FOK->setEnabled(AEnabled); }

// Override cursors form a stack shared by the whole application, so each SetBusy(true) needs
// exactly one SetBusy(false), on failure paths as well, or the wait cursor stays.
void TQtDVDDialog::SetBusy(bool ABusy) {
  if (ABusy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TQtDVDDialog::ShowInformation(const std::string& AText, const std::string& ACaption) {
  QMessageBox::information(this, Q(ACaption), Q(AText));
}

// The box takes its title from the window, so it shows whatever SetCaption last set.
void TQtDVDDialog::ShowWarning(const std::string& AText) {
  QMessageBox::warning(this, windowTitle(), Q(AText), QMessageBox::Ok);
}

// The size is fixed just before showing so that it takes in the title list's minimum width;
// columns set up later would not widen the window. Cancel, Escape and closing the window all
// return false.
bool TQtDVDDialog::RunModal() {
  setFixedSize(sizeHint());
  return exec() == QDialog::Accepted;
}

}  // namespace zv::ui
