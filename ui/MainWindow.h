// The main window: banner, tool bar, menus, output folder box, the job grid,
// the log panel, the overall progress bar and the status bar. It draws what
// the main window's logic (MainController) tells it and forwards the user's
// commands to it; commands are QActions named as the logic names them.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>

#include "shell/MainView.h"
#include "ui/PreflightDialog.h"

class QAction;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolBar;

namespace zv::shell {
class MainController;
}

namespace zv::ui {

class JobGrid;
class LogPanel;
class RunNotifier;

class QtMainWindow : public QMainWindow, public shell::MainView {
 public:
  QtMainWindow();
  ~QtMainWindow() override;

  // The logic the user's actions go to; set before the window is shown.
  void SetController(shell::MainController* main) { main_ = main; }
  // "Add DVD" (the DVD dialog is put together above the main logic).
  std::function<void()> onAddDVD;
  // Closes without asking (a quit signal must not wait for an answer).
  void CloseWithoutAsking();

  // --- MainView
  int AppendRow() override;
  void DeleteRow(int row) override;
  void SetCell(int row, shell::GridColumn column, const shell::CellValue& value) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  std::vector<int> SelectedRows() override;
  void FocusGrid() override;
  void AcceptDroppedFiles() override;
  void SetCommandEnabled(shell::MainCommand command, bool enabled) override;
  void SetCommandVisible(shell::MainCommand command, bool visible) override;
  void SetOverallProgress(int min, int max, int position, shell::ProgressState state) override;
  void SetStatusText(const std::string& text) override;
  void SetWindowTitle(const std::string& title) override;
  bool IsActive() override;
  void NotifyRunEnded(const std::string& summary, const std::string& folder) override;
  void AppendLog(const std::string& line) override;
  void SetLogPanelVisible(bool visible) override;
  void SetShowLogChecked(bool checked) override;
  void SetOutputFolderText(const std::string& text) override;
  std::string BrowseFolder(const std::string& title, const std::string& start) override;
  shell::WindowPlacement Placement() override;
  void SetPlacement(const shell::WindowPlacement& placement) override;
  std::vector<shell::ScreenArea> ScreenAreas() override;
  void ShowMessage(const std::string& text) override;
  void MessageBox(const std::string& text, const std::string& caption, shell::MessageIcon icon) override;
  void ShowNotice(const std::string& text) override;
  bool Ask(const std::string& text, const std::string& yes, const std::string& no) override;
  bool RunOpenDialog(const shell::OpenDialogSetup& setup, std::vector<std::string>& files) override;
  std::unique_ptr<shell::OutputOptionsWindow> CreateOptionsWindow() override;
  std::unique_ptr<shell::AboutView> CreateAboutView() override;
  void PostMessage(std::function<void()> call) override;
  bool ConfirmPreflight(const std::vector<shell::PreflightProblem>& problems, bool othersLeft) override {
    return AskAboutPreflight(this, problems, othersLeft);
  }

  // --- Parts, for the program and its tests
  QAction& Command(shell::MainCommand command) const { return *commands_[static_cast<int>(command)]; }
  QAction& ShowLogItem() const { return *showLog_; }
  JobGrid& Grid() const { return *grid_; }
  zv::ui::LogPanel& LogPanel() const { return *logPanel_; }
  QProgressBar& OverallBar() const { return *overall_; }
  QLineEdit& OutputFolderBox() const { return *outPath_; }
  QToolBar& ToolBar() const { return *toolBar_; }
  QMenu& PopupMenu() const { return *popup_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildCommands();
  void BuildMenus();
  void BuildCentral();
  // Runs action on the logic, through the exception handler.
  void Forward(const std::function<void(shell::MainController&)>& action);

  shell::MainController* main_ = nullptr;
  std::array<QAction*, shell::MainCommandCount> commands_{};
  QAction* showLog_ = nullptr;
  QAction* onlineHelp_ = nullptr;
  QAction* homePage_ = nullptr;
  QAction* update_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* popup_ = nullptr;
  JobGrid* grid_ = nullptr;
  zv::ui::LogPanel* logPanel_ = nullptr;
  QProgressBar* overall_ = nullptr;
  QLineEdit* outPath_ = nullptr;
  RunNotifier* notifier_ = nullptr;
  bool shown_ = false;
  bool painted_ = false;
  bool closeWithoutAsking_ = false;
};

}  // namespace zv::ui
