// The main window's view operations: what the logic tells it to draw, and
// the dialogs and message boxes it runs for the logic.
#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QScreen>

#include "AboutDialog.h"
#include "Guard.h"
#include "JobGrid.h"
#include "LogPanel.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "ProcessEntry.h"

namespace zv::ui {

namespace {

// "name|*.A;*.B|..." as Qt filters "name (*.A *.a *.B *.b)". Names on Linux
// keep their letter case, so each pattern also matches in lower case; "*.*"
// is every file, with or without a dot.
QStringList NameFilters(const std::string& AFilter) {
  // Traced example: "Video|*.AVI;*.*|" splits into "Video", "*.AVI;*.*" and an empty piece, and
  // gives the single filter "Video (*.AVI *.avi *)".
  const QStringList parts = QString::fromStdString(AFilter).split('|');
  QStringList filters;
  // Takes a name and its patterns together. The bound drops a name left without patterns, such as
  // the empty piece after a final bar, so an empty filter text gives an empty list.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      if (trimmed == "*.*") {
        patterns << "*";
        continue;
      }
      patterns << trimmed;
      if (trimmed.toLower() != trimmed) patterns << trimmed.toLower();
    }
    filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

}  // namespace

int TQtMainWindow::AppendRow() {
  const int row = FGrid->Model().AppendRow();
  // The grid always has a focused row once it has rows.
  if (!FGrid->selectionModel()->hasSelection()) FGrid->selectRow(row);
  return row;
}

void TQtMainWindow::DeleteRow(int ARow) { FGrid->Model().DeleteRow(ARow); }

void TQtMainWindow::SetCell(int ARow, int AColumn, const TCellValue& AValue) {
  FGrid->Model().SetCell(ARow, AColumn, AValue);
}

void TQtMainWindow::BeginUpdate() { FGrid->Model().BeginUpdate(); }

void TQtMainWindow::EndUpdate() { FGrid->Model().EndUpdate(); }

// The rows come in the selection model's order and are not sorted here. A caller that deletes by
// index must account for the rows below moving up.
std::vector<int> TQtMainWindow::SelectedRows() {
  std::vector<int> rows;
  for (const QModelIndex& index : FGrid->selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

void TQtMainWindow::FocusGrid() { FGrid->setFocus(); }

// Drag events over a scrolling view arrive at its viewport, so the viewport has to accept drops as
// well as the grid.
void TQtMainWindow::AcceptDroppedFiles() {
  FGrid->setAcceptDrops(true);
  FGrid->viewport()->setAcceptDrops(true);
}

void TQtMainWindow::SetCommandEnabled(TMainCommand ACommand, bool AEnabled) { Command(ACommand).setEnabled(AEnabled); }

// A hidden action also gives up its shortcut, which is what lets Pause and Resume share one key.
void TQtMainWindow::SetCommandVisible(TMainCommand ACommand, bool AVisible) { Command(ACommand).setVisible(AVisible); }

void TQtMainWindow::SetOverallProgress(int AMin, int AMax, int APosition, TProgressBarState AState) {
  // The bar's chunk says how the run goes: red after a failure, amber while paused.
  const char* colour = AState == TProgressBarState::Error    ? "#c62828"
                       : AState == TProgressBarState::Paused ? "#e0a000"
                                                             : nullptr;
  FOverall->setProperty("runState", static_cast<int>(AState));
  // An empty style sheet removes the earlier colour, so the bar returns to its normal look once
  // the run is neither failed nor paused.
  FOverall->setStyleSheet(colour ? QString("QProgressBar::chunk { background-color: %1; }").arg(colour) : QString());
  // An empty range would make Qt's bar an endless busy animation; the bar
  // is simply empty then.
  if (AMax <= AMin) {
    FOverall->setRange(0, 1);
    FOverall->setValue(0);
    return;
  }
  // The range must come first, because Qt ignores a value outside the current one. After the empty
  // bar's range of 0 to 1, setting 50 before the new range would have no effect.
  FOverall->setRange(AMin, AMax);
  FOverall->setValue(APosition);
}

// Without a timeout the text stays until another message replaces it.
void TQtMainWindow::SetStatusText(const std::string& AText) { statusBar()->showMessage(QString::fromStdString(AText)); }

void TQtMainWindow::AppendLog(const std::string& ALine) { FLogPanel->AppendLine(ALine); }

void TQtMainWindow::SetLogPanelVisible(bool AVisible) { FLogPanel->setVisible(AVisible); }

void TQtMainWindow::SetShowLogChecked(bool AChecked) { FShowLog->setChecked(AChecked); }

void TQtMainWindow::SetOutputFolderText(const std::string& AText) { FOutPath->setText(QString::fromStdString(AText)); }

// Returns an empty string when the user cancels. Otherwise the path ends in a slash: "/home/video"
// becomes "/home/video/", while "/" stays as it is.
std::string TQtMainWindow::BrowseFolder(const std::string& ATitle, const std::string& AStart) {
  std::string folder = QFileDialog::getExistingDirectory(this, QString::fromStdString(ATitle),
                                                         QString::fromStdString(AStart), QFileDialog::ShowDirsOnly)
                           .toStdString();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

TWindowPlacement TQtMainWindow::Placement() {
  // While the window is maximized this is the size it will return to, not the screen-filling one.
  // If Qt has no valid normal geometry, the current one is used.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  return {isMaximized(), normal.x(), normal.y(), normal.width(), normal.height()};
}

// The geometry is set before maximizing, so the window has a size to go back to when restored.
void TQtMainWindow::SetPlacement(const TWindowPlacement& APlacement) {
  setGeometry(APlacement.Left, APlacement.Top, APlacement.Width, APlacement.Height);
  if (APlacement.Maximized) showMaximized();
}

std::vector<TScreenArea> TQtMainWindow::ScreenAreas() {
  // The placement is the inside of the window: the window manager's frame
  // around it must fit on the screen as well.
  const QRect inside = geometry(), frame = frameGeometry();
  // For example, a 30 pixel title bar gives a top margin of 30, so a screen area starting at y = 0
  // is reported from y = 30. Without a frame the margins are zero.
  const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                         frame.bottom() - inside.bottom());
  QList<QScreen*> screens = QGuiApplication::screens();
  // Moves the primary screen to the front without listing it twice, so the first area returned is
  // the primary one.
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  std::vector<TScreenArea> areas;
  for (const QScreen* screen : screens) {
    // availableGeometry() already leaves out panels and docks; the frame's margins come off what
    // remains.
    const QRect area = screen->availableGeometry().marginsRemoved(margins);
    areas.push_back({area.x(), area.y(), area.width(), area.height()});
  }
  return areas;
}

// exec() returns only after the user closes the box, so it can live on the stack.
void TQtMainWindow::ShowMessage(const std::string& AText) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle, QString::fromStdString(AText), QMessageBox::Ok, this);
  box.exec();
}

void TQtMainWindow::MessageBox(const std::string& AText, const std::string& ACaption, TMessageIcon AIcon) {
  const QMessageBox::Icon icon = AIcon == TMessageIcon::Warning ? QMessageBox::Warning
                                 : AIcon == TMessageIcon::Error ? QMessageBox::Critical
                                                                : QMessageBox::Information;
  QMessageBox box(icon, QString::fromStdString(ACaption), QString::fromStdString(AText), QMessageBox::Ok, this);
  box.exec();
}

// Unlike ShowMessage, this returns at once and leaves the window usable. The box outlives the
// call, so it is created on the heap and deletes itself when closed.
void TQtMainWindow::ShowNotice(const std::string& AText) {
  auto* box = new QMessageBox(QMessageBox::Warning, ApplicationTitle, QString::fromStdString(AText), QMessageBox::Ok, this);
  box->setObjectName("Notice");
  box->setModal(false);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

bool TQtMainWindow::Ask(const std::string& AText, const std::string& AYes, const std::string& ANo) {
  QMessageBox box(QMessageBox::Question, ApplicationTitle, QString::fromStdString(AText), QMessageBox::NoButton, this);
  box.setObjectName("Question");
  QPushButton* yes = box.addButton(QString::fromStdString(AYes), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QString::fromStdString(ANo), QMessageBox::RejectRole);
  // Enter and Escape both mean no, and so does closing the box. Only an explicit click on the yes
  // button returns true.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

// On cancel AFiles keeps its old content, as it is cleared only after the dialog is accepted.
bool TQtMainWindow::RunOpenDialog(const TOpenDialogSetup& ASetup, std::vector<std::string>& AFiles) {
  QFileDialog dialog(this, QString::fromStdString(ASetup.Title));
  dialog.setObjectName("OpenDialog1");
  dialog.setFileMode(ASetup.AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(NameFilters(ASetup.Filter));
  dialog.setSizeGripEnabled(ASetup.Resizable);
  if (dialog.exec() != QDialog::Accepted) return false;
  AFiles.clear();
  for (const QString& file : dialog.selectedFiles()) AFiles.push_back(file.toStdString());
  return !AFiles.empty();
}

// The caller owns the dialog, but the window is also its Qt parent and would delete it too. The
// caller must therefore release it before the window is destroyed.
std::unique_ptr<TOptionsWindow> TQtMainWindow::CreateOptionsWindow() { return std::make_unique<TQtOptionsDialog>(this); }

std::unique_ptr<TAboutView> TQtMainWindow::CreateAboutView() { return std::make_unique<TQtAboutDialog>(this); }

// The call waits in the event queue and runs after the current handler returns, not inside this
// method. It is bound to the window: if the window is destroyed first, Qt drops it.
void TQtMainWindow::PostMessage(std::function<void()> ACall) {
  QMetaObject::invokeMethod(this, [call = std::move(ACall)] { Guarded(call); }, Qt::QueuedConnection);
}

}  // namespace zv::ui
