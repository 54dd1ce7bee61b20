// The desktop program's windows and their logic, put together: the main
// window and the settings dialog (created at start, kept hidden), the main
// window's logic over them, the exception handler's message boxes, and the
// taskbar progress through QtDBus. RunZentravo is the process entry.
#pragma once

#include <memory>

#include "ProcessEntry.h"
#include "mainU.h"

class QApplication;

namespace zv::ui {

class TQtMainWindow;
class TQtSettingsDialog;

class TProgram {
 public:
  // Empty members of AServices mean the real thing; CreateTaskbar defaults
  // to the QtDBus launcher entry.
  explicit TProgram(TMainServices AServices = {});
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TQtMainWindow& MainWindow() { return *FWindow; }
  TQtSettingsDialog& SettingsDialog() { return *FSettings; }
  TfrmMain& Main() { return *FMain; }

  // Where "Add DVD" finds the DVD plug-in when it is not carried.
  std::string DVDPluginFolder = ProgramFolder();

 private:
  std::unique_ptr<TQtMainWindow> FWindow;
  std::unique_ptr<TQtSettingsDialog> FSettings;
  std::unique_ptr<TfrmMain> FMain;
};

// Application-wide set-up that must outlive every window: the title, the
// number formats (again, after Qt applied the user's locale), the engine's
// main-thread hand-off and the preview windows.
class TApplicationSetup {
 public:
  TApplicationSetup();
  ~TApplicationSetup();
  TApplicationSetup(const TApplicationSetup&) = delete;
  TApplicationSetup& operator=(const TApplicationSetup&) = delete;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// A QApplication whose event handlers' escaping exceptions reach the
// application exception handler.
std::unique_ptr<QApplication> CreateApplication(int& AArgc, char** AArgv);

// The process entry: arguments, "clear" start, the windows, the message
// loop, and the "clear" copy at the end.
int RunZentravo(int AArgc, char** AArgv);

}  // namespace zv::ui
