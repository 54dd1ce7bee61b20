// The main window: banner, tool bar, menus, output folder box, the job grid,
// the log panel, the overall progress bar and the status bar. It draws what
// the main window's logic (TfrmMain) tells it and forwards the user's
// commands to it; commands are QActions named as the logic names them.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>

#include "MainView.h"

class QAction;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolBar;

namespace zv {
class TfrmMain;
}

namespace zv::ui {

class TJobGrid;
class TLogPanel;

class TQtMainWindow : public QMainWindow, public TMainView {
 public:
  TQtMainWindow();
  ~TQtMainWindow() override;

  // The logic the user's actions go to; set before the window is shown.
  void SetController(TfrmMain* AMain) { FMain = AMain; }
  // "Add DVD" (the DVD dialog is put together above the main logic).
  std::function<void()> OnAddDVD;
  // Closes without asking (a quit signal must not wait for an answer).
  void CloseWithoutAsking();

  // --- TMainView
  int AppendRow() override;
  void DeleteRow(int ARow) override;
  void SetCell(int ARow, int AColumn, const TCellValue& AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  std::vector<int> SelectedRows() override;
  void FocusGrid() override;
  void AcceptDroppedFiles() override;
  void SetCommandEnabled(TMainCommand ACommand, bool AEnabled) override;
  void SetCommandVisible(TMainCommand ACommand, bool AVisible) override;
  void SetOverallProgress(int AMin, int AMax, int APosition, TProgressBarState AState) override;
  void SetStatusText(const std::string& AText) override;
  void AppendLog(const std::string& ALine) override;
  void SetLogPanelVisible(bool AVisible) override;
  void SetShowLogChecked(bool AChecked) override;
  void SetOutputFolderText(const std::string& AText) override;
  std::string BrowseFolder(const std::string& ATitle, const std::string& AStart) override;
  TWindowPlacement Placement() override;
  void SetPlacement(const TWindowPlacement& APlacement) override;
  std::vector<TScreenArea> ScreenAreas() override;
  void ShowMessage(const std::string& AText) override;
  void MessageBox(const std::string& AText, const std::string& ACaption, TMessageIcon AIcon) override;
  void ShowNotice(const std::string& AText) override;
  bool Ask(const std::string& AText, const std::string& AYes, const std::string& ANo) override;
  bool RunOpenDialog(const TOpenDialogSetup& ASetup, std::vector<std::string>& AFiles) override;
  std::unique_ptr<TOptionsWindow> CreateOptionsWindow() override;
  std::unique_ptr<TAboutView> CreateAboutView() override;
  void PostMessage(std::function<void()> ACall) override;

  // --- Parts, for the program and its tests
  QAction& Command(TMainCommand ACommand) const { return *FCommands[static_cast<int>(ACommand)]; }
  QAction& ShowLogItem() const { return *FShowLog; }
  TJobGrid& Grid() const { return *FGrid; }
  TLogPanel& LogPanel() const { return *FLogPanel; }
  QProgressBar& OverallBar() const { return *FOverall; }
  QLineEdit& OutputFolderBox() const { return *FOutPath; }
  QToolBar& ToolBar() const { return *FToolBar; }
  QMenu& PopupMenu() const { return *FPopup; }

 protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

 private:
  void BuildCommands();
  void BuildMenus();
  void BuildCentral();
  // Runs AAction on the logic, through the exception handler.
  void Forward(const std::function<void(TfrmMain&)>& AAction);

  TfrmMain* FMain = nullptr;
  std::array<QAction*, MainCommandCount> FCommands{};
  QAction* FShowLog = nullptr;
  QAction* FOnlineHelp = nullptr;
  QAction* FHomePage = nullptr;
  QAction* FUpdate = nullptr;
  QToolBar* FToolBar = nullptr;
  QMenu* FPopup = nullptr;
  TJobGrid* FGrid = nullptr;
  TLogPanel* FLogPanel = nullptr;
  QProgressBar* FOverall = nullptr;
  QLineEdit* FOutPath = nullptr;
  bool FShown = false;
  bool FCloseWithoutAsking = false;
};

}  // namespace zv::ui
