// The main window's view operations: what the logic tells it to draw, and
// the dialogs and message boxes it runs for the logic.
#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "shell/MainController.h"
#include "shell/ProcessEntry.h"
#include "ui/AboutDialog.h"
#include "ui/ExceptionGuard.h"
#include "ui/FileDrop.h"
#include "ui/JobGrid.h"
#include "ui/LogPanel.h"
#include "ui/MainWindow.h"
#include "ui/OutputOptionsDialog.h"
#include "ui/RunNotifier.h"

namespace zv::ui {

namespace {

// "name|*.A;*.B|..." as Qt filters "name (*.A *.a *.B *.b)". Names on Linux
// keep their letter case, so each pattern also matches in lower case; "*.*"
// is every file, with or without a dot.
QStringList NameFilters(const std::string& filter) {
  // "Video|*.AVI; *.mp4|All|*.*" splits into four parts and gives two filters: "Video (*.AVI *.avi
  // *.mp4)" and "All (*)". "*.mp4" is already lower case and is not listed twice.
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  // Names and patterns come in pairs. A last name without patterns is dropped, and an empty filter
  // splits into one empty part, so the list stays empty.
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

int QtMainWindow::AppendRow() {
  // When several rows are added to an empty grid, the first becomes selected and the later ones
  // leave the selection alone.
  const int row = grid_->Model().AppendRow();
  // The grid always has a focused row once it has rows.
  if (!grid_->selectionModel()->hasSelection()) grid_->selectRow(row);
  return row;
}

void QtMainWindow::DeleteRow(int row) { grid_->Model().DeleteRow(row); }

void QtMainWindow::SetCell(int row, shell::GridColumn column, const shell::CellValue& value) {
  grid_->Model().SetCell(row, column, value);
}

void QtMainWindow::BeginUpdate() { grid_->Model().BeginUpdate(); }

void QtMainWindow::EndUpdate() { grid_->Model().EndUpdate(); }

std::vector<int> QtMainWindow::SelectedRows() {
  std::vector<int> rows;
  // The grid allows a single selected row, so the list has one entry at most and is empty when
  // nothing is selected.
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

void QtMainWindow::FocusGrid() { grid_->setFocus(); }

void QtMainWindow::AcceptDroppedFiles() {
  grid_->setAcceptDrops(true);
  // In a scroll area the viewport is the widget under the mouse, so it has to take drops as well
  // as the grid around it.
  grid_->viewport()->setAcceptDrops(true);
  setAcceptDrops(true);  // anywhere on the window
}

void QtMainWindow::dragEnterEvent(QDragEnterEvent* event) { AnswerFileDrag(event); }

void QtMainWindow::dragMoveEvent(QDragMoveEvent* event) { AnswerFileDrag(event); }

void QtMainWindow::dropEvent(QDropEvent* event) {
  TakeFileDrop(event, this, [this](const std::vector<std::string>& files) {
    Forward([&](shell::MainController& main) { main.FilesDropped(files); });
  });
}

// The state belongs to the QAction, so every button and menu entry showing that action changes
// with it.
void QtMainWindow::SetCommandEnabled(shell::MainCommand command, bool enabled) { Command(command).setEnabled(enabled); }

void QtMainWindow::SetCommandVisible(shell::MainCommand command, bool visible) { Command(command).setVisible(visible); }

void QtMainWindow::SetOverallProgress(int min, int max, int position, shell::ProgressState state) {
  // The bar's chunk says how the run goes: red after a failure, amber while paused.
  const char* colour = state == shell::ProgressState::Error    ? "#c62828"
                       : state == shell::ProgressState::Paused ? "#e0a000"
                                                               : nullptr;
  // The state is also kept as a property, so it can be read from the bar without parsing the style
  // sheet.
  overall_->setProperty("runState", static_cast<int>(state));
  // For the other states the empty style sheet takes back an earlier red or amber and returns to
  // the style's own colour.
  overall_->setStyleSheet(colour ? QString("QProgressBar::chunk { background-color: %1; }").arg(colour) : QString());
  // An empty range would make Qt's bar an endless busy animation; the bar
  // is simply empty then.
  if (max <= min) {
    overall_->setRange(0, 1);
    overall_->setValue(0);
    return;
  }
  // QProgressBar ignores a value outside its range, so the range goes first. Coming from the empty
  // range 0 to 1, a position of 150 out of 300 would be lost in the other order.
  overall_->setRange(min, max);
  overall_->setValue(position);
}

// Without a timeout the message stays until another one replaces it or it is cleared.
void QtMainWindow::SetStatusText(const std::string& text) { statusBar()->showMessage(QString::fromStdString(text)); }

void QtMainWindow::SetWindowTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

bool QtMainWindow::IsActive() { return isActiveWindow() && !isMinimized(); }

void QtMainWindow::NotifyRunEnded(const std::string& summary, const std::string& folder) {
  // The notifier is made at the first finished run and kept for later ones, so its folder handler
  // is connected once. The window is its parent and deletes it.
  if (!notifier_) {
    notifier_ = new RunNotifier(this);
    notifier_->onOpenFolder = [this](const QString& folder) {
      Forward([&](shell::MainController& main) { main.ShowFolder(folder.toStdString()); });
    };
  }
  notifier_->Notify(QString::fromStdString(summary), QString::fromStdString(folder));
}

void QtMainWindow::AppendLog(const std::string& line) { logPanel_->AppendLine(line); }

void QtMainWindow::SetLogPanelVisible(bool visible) { logPanel_->setVisible(visible); }

void QtMainWindow::SetShowLogChecked(bool checked) { showLog_->setChecked(checked); }

void QtMainWindow::SetOutputFolderText(const std::string& text) { outPath_->setText(QString::fromStdString(text)); }

std::string QtMainWindow::BrowseFolder(const std::string& title, const std::string& start) {
  std::string folder = QFileDialog::getExistingDirectory(this, QString::fromStdString(title),
                                                         QString::fromStdString(start), QFileDialog::ShowDirsOnly)
                           .toStdString();
  // A cancelled dialog gives an empty string, which must stay empty because callers can tell a
  // cancel only by that. A chosen "/home/videos" becomes "/home/videos/", while the root "/"
  // already ends in a slash and stays as it is.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

shell::WindowPlacement QtMainWindow::Placement() {
  // For a maximized window this is the rectangle it returns to, not the one filling the screen;
  // the maximized state travels separately. Where Qt has no valid normal geometry the current one
  // is used.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  return {isMaximized(), normal.x(), normal.y(), normal.width(), normal.height()};
}

void QtMainWindow::SetPlacement(const shell::WindowPlacement& placement) {
  setGeometry(placement.left, placement.top, placement.width, placement.height);
  // The rectangle is set before maximizing, so that it is the size the window goes back to
  // afterwards.
  if (placement.maximized) showMaximized();
}

std::vector<shell::ScreenArea> QtMainWindow::ScreenAreas() {
  // The placement is the inside of the window: the window manager's frame
  // around it must fit on the screen as well.
  const QRect inside = geometry(), frame = frameGeometry();
  // With the inside at (104, 130) and the frame at (100, 100), the left margin is 4 and the top
  // margin 30. As long as the window has no frame yet, both rectangles are equal and the margins
  // are 0.
  const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                         frame.bottom() - inside.bottom());
  QList<QScreen*> screens = QGuiApplication::screens();
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    // Moves the primary screen to the front, so the first area returned is the primary one;
    // removing it first avoids listing it twice.
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  std::vector<shell::ScreenArea> areas;
  for (const QScreen* screen : screens) {
    // The available geometry already leaves out panels and docks. An area of 1920 x 1040 at (0, 0)
    // with margins 4, 30, 4 and 4 becomes 1912 x 1006 at (4, 30).
    const QRect area = screen->availableGeometry().marginsRemoved(margins);
    areas.push_back({area.x(), area.y(), area.width(), area.height()});
  }
  return areas;
}

void QtMainWindow::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, shell::ApplicationTitle, QString::fromStdString(text), QMessageBox::Ok, this);
  // exec() returns once the box is closed, but it runs an event loop meanwhile: timers and calls
  // queued with PostMessage can still reach the logic before this returns.
  box.exec();
}

void QtMainWindow::MessageBox(const std::string& text, const std::string& caption, shell::MessageIcon givenIcon) {
  // Whatever is neither a warning nor an error gets the information icon.
  const QMessageBox::Icon icon = givenIcon == shell::MessageIcon::Warning ? QMessageBox::Warning
                                 : givenIcon == shell::MessageIcon::Error ? QMessageBox::Critical
                                                                          : QMessageBox::Information;
  QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, this);
  box.exec();
}

void QtMainWindow::ShowNotice(const std::string& text) {
  // This box does not block: the method returns while it is still open. It therefore lives on the
  // heap and is freed by WA_DeleteOnClose when the user closes it.
  auto* box = new QMessageBox(QMessageBox::Warning, shell::ApplicationTitle, QString::fromStdString(text),
                              QMessageBox::Ok, this);
  box->setObjectName("notice");
  box->setModal(false);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

bool QtMainWindow::Ask(const std::string& text, const std::string& givenYes, const std::string& givenNo) {
  QMessageBox box(QMessageBox::Question, shell::ApplicationTitle, QString::fromStdString(text), QMessageBox::NoButton,
                  this);
  box.setObjectName("question");
  QPushButton* yes = box.addButton(QString::fromStdString(givenYes), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QString::fromStdString(givenNo), QMessageBox::RejectRole);
  // "No" is the answer for Enter without moving the focus, for Escape and for closing the box, so
  // true needs a deliberate choice of the yes button.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  // The buttons belong to the box on the stack, so the comparison has to happen before the method
  // returns.
  return box.clickedButton() == yes;
}

bool QtMainWindow::RunOpenDialog(const shell::OpenDialogSetup& setup, std::vector<std::string>& files) {
  QFileDialog dialog(this, QString::fromStdString(setup.title));
  dialog.setObjectName("addVideosDialog");
  dialog.setFileMode(setup.allowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(NameFilters(setup.filter));
  dialog.setSizeGripEnabled(setup.resizable);
  if (!setup.folder.empty()) dialog.setDirectory(QString::fromStdString(setup.folder));
  if (dialog.exec() != QDialog::Accepted) return false;
  // Cleared only after the dialog was accepted: on a cancel the caller's list keeps its content,
  // otherwise it is replaced and not added to.
  files.clear();
  for (const QString& file : dialog.selectedFiles()) files.push_back(file.toStdString());
  return !files.empty();
}

std::unique_ptr<shell::OutputOptionsWindow> QtMainWindow::CreateOptionsWindow() {
  return std::make_unique<QtOutputOptionsDialog>(this);
}

std::unique_ptr<shell::AboutView> QtMainWindow::CreateAboutView() { return std::make_unique<QtAboutDialog>(this); }

void QtMainWindow::PostMessage(std::function<void()> call) {
  // The queued call runs later from the event loop of the window's thread, even when posted from
  // that same thread, so the caller must not count on its effect yet. Calls still pending when the
  // window is destroyed are dropped. Guarded is there because exceptions must not travel through
  // Qt's event loop.
  QMetaObject::invokeMethod(
      this, [call = std::move(call)] { Guarded(call); }, Qt::QueuedConnection);
}

}  // namespace zv::ui
