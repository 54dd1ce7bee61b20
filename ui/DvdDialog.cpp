// The DVD dialog's window.
#include "ui/DvdDialog.h"
#include "ui/DialogButtons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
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
#include <algorithm>
#include <functional>

#include "dvd/OpticalDrives.h"
#include "ui/ExceptionGuard.h"

namespace zv::ui {
namespace {

// Decodes the text as UTF-8. The getters below encode with toStdString, which is UTF-8 too, so
// text outside ASCII survives the round trip.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Replaces the whole list without raising signals. The index is set last because Qt makes the
// first item added to an empty combo current; passing -1 for selected leaves nothing chosen.
void FillCombo(QComboBox* combo, const std::vector<std::string>& items, int selected) {
  const QSignalBlocker blocker(combo);
  combo->clear();
  for (const std::string& item : items) combo->addItem(Q(item));
  combo->setCurrentIndex(selected);
}

}  // namespace

// Builds the widgets, then connects them, then fills the drive list. Filling it after the
// connections is harmless: only activated is connected on that combo, and adding items does not
// raise it.
QtDvdDialog::QtDvdDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("dvdDialog");
  auto* layout = new QVBoxLayout(this);

  auto* source = new QGroupBox(QCoreApplication::translate("DvdDialog", " Select DVD Device"), this);
  auto* grid = new QGridLayout(source);
  // The two radio buttons share the group box as parent, which makes Qt treat them as exclusive.
  // Neither is checked here, so DVDChecked and FolderChecked both start out false.
  dvd_ = new QRadioButton(QCoreApplication::translate("DvdDialog", "DVD"), source);
  dvd_->setObjectName("discSource");
  folder_ = new QRadioButton(QCoreApplication::translate("DvdDialog", "Folder"), source);
  folder_->setObjectName("folderSource");
  driveList_ = new QComboBox(source);
  driveList_->setObjectName("driveList");
  folderBox_ = new QLineEdit(source);
  folderBox_->setObjectName("folderEdit");
  browse_ = new QToolButton(source);
  browse_->setObjectName("browseButton");
  browse_->setText("  ...");
  volume_ = new QLineEdit(source);
  volume_->setObjectName("outputNameEdit");
  grid->addWidget(dvd_, 0, 0);
  // Spans two columns so that the drive list is as wide as the folder box and its browse button
  // together in the row below.
  grid->addWidget(driveList_, 0, 1, 1, 2);
  grid->addWidget(folder_, 1, 0);
  grid->addWidget(folderBox_, 1, 1);
  grid->addWidget(browse_, 1, 2);
  grid->addWidget(new QLabel(QCoreApplication::translate("DvdDialog", "Output Filename"), source), 2, 0);
  grid->addWidget(volume_, 2, 1, 1, 2);
  layout->addWidget(source);

  auto* middle = new QHBoxLayout;
  titles_ = new QTreeWidget(this);
  titles_->setObjectName("titleList");
  titles_->setRootIsDecorated(false);
  titles_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // SelectedTitle relies on this mode: it looks only at the first selected item.
  titles_->setSelectionMode(QAbstractItemView::SingleSelection);
  titles_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  middle->addWidget(titles_, 1);
  auto* choices = new QVBoxLayout;
  audio_ = new QComboBox(this);
  audio_->setObjectName("audioTrack");
  subtitle_ = new QComboBox(this);
  subtitle_->setObjectName("subtitleTrack");
  deinterlace_ = new QCheckBox(QCoreApplication::translate("DvdDialog", "Deinterlace"), this);
  deinterlace_->setObjectName("deinterlace");
  disableVideo_ = new QCheckBox(QCoreApplication::translate("DvdDialog", "Disable Video"), this);
  disableVideo_->setObjectName("disableVideo");
  choices->addWidget(new QLabel(QCoreApplication::translate("DvdDialog", "Audio"), this));
  choices->addWidget(audio_);
  choices->addWidget(new QLabel(QCoreApplication::translate("DvdDialog", "Subtitle"), this));
  choices->addWidget(subtitle_);
  choices->addWidget(deinterlace_);
  choices->addWidget(disableVideo_);
  choices->addStretch();
  middle->addLayout(choices);
  layout->addLayout(middle);

  // QT_TRANSLATE_NOOP only marks the captions for the translation tools; the lookup happens inside
  // DialogButtons. The context named here must match the one used there, or the translations are
  // not found.
  QDialogButtonBox* buttons =
      DialogButtons(this, QT_TRANSLATE_NOOP("DialogButtons", "&OK"), QT_TRANSLATE_NOOP("DialogButtons", "&Cancel"));
  ok_ = OkButton(buttons);
  QPushButton* cancel = CancelButton(buttons);
  layout->addWidget(buttons);

  // User actions only: the logic's own changes are made with signals blocked
  // or through signals that only the user raises (clicked, activated).
  connect(dvd_, &QRadioButton::clicked, this, [this] { Forward(&dvd::DvdDialogController::SourceChoice); });
  connect(folder_, &QRadioButton::clicked, this, [this] { Forward(&dvd::DvdDialogController::SourceChoice); });
  // Typing alone forwards nothing. Return submits the path, and only while Folder is the chosen
  // source.
  connect(folderBox_, &QLineEdit::returnPressed, this, [this] {
    if (folder_->isChecked()) Forward(&dvd::DvdDialogController::SourceChoice);
  });
  // activated is raised even when the user picks the entry already shown, so choosing the same
  // drive again forwards SourceChoice again.
  connect(driveList_, &QComboBox::activated, this, [this] {
    if (dvd_->isChecked()) Forward(&dvd::DvdDialogController::SourceChoice);
  });
  connect(browse_, &QToolButton::clicked, this, [this] { Forward(&dvd::DvdDialogController::BrowseClicked); });
  // Unlike clicked, this signal also follows selection changes made by code, so ClearTitles and
  // SelectTitle must block the tree's signals.
  connect(titles_, &QTreeWidget::itemSelectionChanged, this,
          [this] { Forward(&dvd::DvdDialogController::TitleSelected); });
  // itemChanged is raised for a new text as well as for a new tick, so the methods that write
  // cells block signals too; otherwise filling the list would call TitleCheckChanged over and
  // over.
  connect(titles_, &QTreeWidget::itemChanged, this, [this] { Forward(&dvd::DvdDialogController::TitleCheckChanged); });
  connect(audio_, &QComboBox::activated, this, [this] { Forward(&dvd::DvdDialogController::AudioChanged); });
  connect(subtitle_, &QComboBox::activated, this, [this] { Forward(&dvd::DvdDialogController::SubtitleChanged); });
  connect(deinterlace_, &QCheckBox::clicked, this, [this] { Forward(&dvd::DvdDialogController::DeinterlaceClicked); });
  connect(disableVideo_, &QCheckBox::clicked, this,
          [this] { Forward(&dvd::DvdDialogController::DisableVideoClicked); });
  // The dialog closes only if AcceptClicked returns true. With no controller, or when the call
  // throws, ok keeps its false and the dialog stays open.
  connect(ok_, &QPushButton::clicked, this, [this] {
    bool ok = false;
    Guarded([&] { ok = controller_ && controller_->AcceptClicked(); });
    if (ok) accept();
  });
  // Cancel closes the dialog without asking the controller.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  FillDrives();
}

// Single path from the widgets to the controller, apart from OK, which needs a result. An action
// that arrives before SetController is dropped.
void QtDvdDialog::Forward(void (dvd::DvdDialogController::*handler)()) {
  if (dvd::DvdDialogController* controller = controller_)
    Guarded([controller, handler] { std::invoke(handler, controller); });
}

// Adds the drives to the combo in the order of drives_, so that SelectedDrive is also an index
// into Drives(). It is meant to run once, from the constructor: it replaces drives_ but appends to
// the combo, so a second run would need to clear the combo first.
void QtDvdDialog::FillDrives() {
  drives_ = dvd::OpticalDrives();
  const QIcon icon = QIcon::fromTheme("drive-optical");
  for (const dvd::DvdDrive& drive : drives_) driveList_->addItem(icon, Q(drive.displayName));
}

void QtDvdDialog::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void QtDvdDialog::SetupTitleList(const std::vector<std::string>& columns, int width) {
  QStringList labels;
  for (const std::string& column : columns) labels << Q(column);
  titles_->setColumnCount(static_cast<int>(labels.size()));
  titles_->setHeaderLabels(labels);
  // A larger font or a longer language widens a column to show its heading whole.
  int total = 0;
  for (int i = 0; i < labels.size(); ++i) {
    // The requested width is a lower limit: with a width of 60, a heading that needs 85 gets 85,
    // and one that needs 40 gets 60.
    titles_->setColumnWidth(i, std::max(width, titles_->header()->sectionSizeHint(i)));
    // Adds up the widths read back from the tree, not the ones asked for, so the minimum width
    // below follows what the header really applied.
    total += titles_->columnWidth(i);
  }
  titles_->setMinimumWidth(total + 24);
}

std::vector<dvd::DvdDrive> QtDvdDialog::Drives() { return drives_; }
// Is -1 when no drive was found, so callers must check it before indexing Drives().
int QtDvdDialog::SelectedDrive() { return driveList_->currentIndex(); }
bool QtDvdDialog::DVDChecked() { return dvd_->isChecked(); }
bool QtDvdDialog::FolderChecked() { return folder_->isChecked(); }
std::string QtDvdDialog::FolderText() { return folderBox_->text().toStdString(); }
void QtDvdDialog::SetFolderText(const std::string& text) { folderBox_->setText(Q(text)); }

// The box and the browse button switch together, so a disabled folder source cannot be changed
// through the file dialog either.
void QtDvdDialog::SetFolderEnabled(bool enabled) {
  folderBox_->setEnabled(enabled);
  browse_->setEnabled(enabled);
}

void QtDvdDialog::SetDriveListEnabled(bool enabled) { driveList_->setEnabled(enabled); }
std::string QtDvdDialog::VolumeText() { return volume_->text().toStdString(); }
void QtDvdDialog::SetVolumeText(const std::string& text) { volume_->setText(Q(text)); }

// givenFolder is both the starting directory and the result. On cancel the file dialog returns an
// empty string, and givenFolder keeps its old value.
bool QtDvdDialog::BrowseFolder(std::string& givenFolder) {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QCoreApplication::translate("DvdDialog", "Select a DVD folder"), Q(givenFolder));
  if (folder.isEmpty()) return false;
  givenFolder = folder.toStdString();
  return true;
}

// Stops repainting only; signals still flow, which is why the methods below block them themselves.
// Each call needs its EndTitleUpdate, or the list stays frozen on screen.
void QtDvdDialog::BeginTitleUpdate() { titles_->setUpdatesEnabled(false); }
void QtDvdDialog::EndTitleUpdate() { titles_->setUpdatesEnabled(true); }

// Clearing a list that has a selected row would otherwise raise itemSelectionChanged and call
// TitleSelected.
void QtDvdDialog::ClearTitles() {
  const QSignalBlocker blocker(titles_);
  titles_->clear();
}

void QtDvdDialog::AddTitle(const std::string& caption, const std::array<std::string, 4>& subItems) {
  const QSignalBlocker blocker(titles_);
  // Giving the tree as parent appends the item at the top level, so the order of the AddTitle
  // calls decides the row numbers used by the other methods.
  auto* item = new QTreeWidgetItem(titles_);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  // Setting a state is what makes the tick box appear; the checkable flag alone does not show one.
  item->setCheckState(0, Qt::Unchecked);
  item->setText(0, Q(caption));
  // The caption holds column 0, so subItems[0] lands in column 1 and subItems[3] in column 4.
  for (int i = 0; i < 4; ++i) item->setText(i + 1, Q(subItems[i]));
}

void QtDvdDialog::SetTitleCell(int row, int column, const std::string& text) {
  const QSignalBlocker blocker(titles_);
  // topLevelItem gives null for a row outside the list, so such a row is ignored. The other row
  // methods rely on the same check.
  if (QTreeWidgetItem* item = titles_->topLevelItem(row)) item->setText(column, Q(text));
}

int QtDvdDialog::TitleCount() { return titles_->topLevelItemCount(); }

bool QtDvdDialog::TitleChecked(int row) {
  const QTreeWidgetItem* item = titles_->topLevelItem(row);
  return item && item->checkState(0) == Qt::Checked;
}

// With signals blocked, the logic can set ticks while it handles TitleCheckChanged without being
// called again.
void QtDvdDialog::SetTitleChecked(int row, bool checked) {
  const QSignalBlocker blocker(titles_);
  if (QTreeWidgetItem* item = titles_->topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Moves only the current item, the one keyboard navigation starts from. NoUpdate leaves the
// selection as it is, so SelectedTitle gives the same answer before and after.
void QtDvdDialog::SetTitleFocused(int row) {
  const QSignalBlocker blocker(titles_);
  if (QTreeWidgetItem* item = titles_->topLevelItem(row))
    titles_->selectionModel()->setCurrentIndex(titles_->indexFromItem(item), QItemSelectionModel::NoUpdate);
}

// Returns the zero-based row, or -1 when nothing is selected.
int QtDvdDialog::SelectedTitle() {
  const QList<QTreeWidgetItem*> selected = titles_->selectedItems();
  return selected.isEmpty() ? -1 : titles_->indexOfTopLevelItem(selected.front());
}

// The old selection goes first, so a row outside the list, such as -1, ends with nothing selected.
// TitleSelected is not called; a caller that wants its effects has to bring them about itself.
void QtDvdDialog::SelectTitle(int row) {
  const QSignalBlocker blocker(titles_);
  titles_->clearSelection();
  if (QTreeWidgetItem* item = titles_->topLevelItem(row)) item->setSelected(true);
}

void QtDvdDialog::SetAudioItems(const std::vector<std::string>& items, int selected) {
  FillCombo(audio_, items, selected);
}

int QtDvdDialog::AudioIndex() { return audio_->currentIndex(); }

// An index of -1 clears the choice. AudioChanged does not run, as it is tied to activated, which
// only the user raises.
void QtDvdDialog::SelectAudio(int index) {
  const QSignalBlocker blocker(audio_);
  audio_->setCurrentIndex(index);
}

void QtDvdDialog::SetSubtitleItems(const std::vector<std::string>& items, int selected) {
  FillCombo(subtitle_, items, selected);
}

int QtDvdDialog::SubtitleIndex() { return subtitle_->currentIndex(); }

void QtDvdDialog::SetChoicesEnabled(bool audio, bool subtitle, bool deinterlace, bool disableVideo) {
  audio_->setEnabled(audio);
  subtitle_->setEnabled(subtitle);
  deinterlace_->setEnabled(deinterlace);
  disableVideo_->setEnabled(disableVideo);
}

bool QtDvdDialog::DeinterlaceChecked() { return deinterlace_->isChecked(); }
// Needs no signal blocker: setChecked raises toggled but not clicked, and only clicked is
// connected. The same holds for the Disable Video box.
void QtDvdDialog::SetDeinterlaceChecked(bool checked) { deinterlace_->setChecked(checked); }
bool QtDvdDialog::DisableVideoChecked() { return disableVideo_->isChecked(); }
void QtDvdDialog::SetDisableVideoChecked(bool checked) { disableVideo_->setChecked(checked); }
void QtDvdDialog::SetOKEnabled(bool enabled) { ok_->setEnabled(enabled); }

// Qt keeps override cursors on a stack for the whole application, so each SetBusy(true) needs one
// SetBusy(false), on error paths too. Two calls with true and one with false leave the wait cursor
// showing.
void QtDvdDialog::SetBusy(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtDvdDialog::ShowInformation(const std::string& text, const std::string& caption) {
  QMessageBox::information(this, Q(caption), Q(text));
}

// Takes its caption from the window title, so it shows whatever SetCaption last set.
void QtDvdDialog::ShowWarning(const std::string& text) {
  QMessageBox::warning(this, windowTitle(), Q(text), QMessageBox::Ok);
}

// Locks the window to the size its contents ask for, then blocks until it closes. The result is
// true only when the dialog was accepted; Cancel or closing the window gives false.
bool QtDvdDialog::RunModal() {
  setFixedSize(sizeHint());
  return exec() == QDialog::Accepted;
}

// Texts that change (titles, a longer language) may ask for more room.
bool QtDvdDialog::event(QEvent* event) {
  // The base class handles the event first and its answer is returned unchanged. The resize is
  // limited to a visible window, since RunModal sets the size before showing it.
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::LayoutRequest && isVisible()) setFixedSize(sizeHint());
  return handled;
}

}  // namespace zv::ui
