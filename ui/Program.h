// The desktop program's windows and their logic, put together: the main
// window and the settings dialog (created at start, kept hidden), the main
// window's logic over them and the exception handler's message boxes.
// RunZentravo is the process entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/MainController.h"
#include "shell/ProcessEntry.h"

class QApplication;

namespace zv::ui {

class QtMainWindow;
class QtSettingsDialog;

class Program {
 public:
  // Empty members of services mean the real thing.
  explicit Program(shell::MainServices services = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  QtMainWindow& MainWindow() { return *window_; }
  QtSettingsDialog& SettingsDialog() { return *settings_; }
  shell::MainController& Main() { return *main_; }

  // Brings the main window to the front and adds the files as dropped ones
  // (one Output Options dialog for all) once no dialog is open and the
  // stored settings are in; files: absolute local paths.
  void Open(const std::vector<std::string>& files);

  // Where "Add DVD" finds the DVD plug-in when it is not carried.
  std::string dvdPluginFolder = shell::PluginFolder();

 private:
  std::unique_ptr<QtMainWindow> window_;
  std::unique_ptr<QtSettingsDialog> settings_;
  std::unique_ptr<shell::MainController> main_;
  std::vector<std::string> waiting_;
  bool adding_ = false;

  void AddWaitingFiles();
};

// Application-wide set-up that must outlive every window: the title, the
// number formats (again, after Qt applied the user's locale), the engine's
// main-thread hand-off and the preview windows.
class ApplicationSetup {
 public:
  ApplicationSetup();
  ~ApplicationSetup();
  ApplicationSetup(const ApplicationSetup&) = delete;
  ApplicationSetup& operator=(const ApplicationSetup&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A QApplication whose event handlers' escaping exceptions reach the
// application exception handler.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv);

// In a running application: the files handed to the window that runs
// already (handedOver), or this start's window with them until it closes.
// arguments: paths or file:// URIs; the exit status.
int RunWindowSession(const std::vector<std::string>& arguments, bool& handedOver, shell::MainServices services = {});

// The process entry: arguments (help, version, "clear", files), the hand-over
// to a running window, the windows, the message loop, and the "clear" copy at
// the end.
int RunZentravo(int argc, char** argv);

}  // namespace zv::ui
