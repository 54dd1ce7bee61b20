// The desktop program put together.
#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QMessageBox>
#include <stdexcept>

#include "AddDVD.h"
#include "DVDDialog.h"
#include "Formats.h"
#include "Guard.h"
#include "LauncherEntry.h"
#include "MainWindow.h"
#include "PreviewWindow.h"
#include "ProcessEntry.h"
#include "QtMainThread.h"
#include "QuitSignals.h"
#include "Resources.h"
#include "SettingsDialog.h"

#ifndef ZV_DESKTOP_FILE_ID
#define ZV_DESKTOP_FILE_ID "zentravo.desktop"
#endif

namespace zv::ui {

namespace {

class TZentravoApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* AReceiver, QEvent* AEvent) override {
    try {
      return QApplication::notify(AReceiver, AEvent);
    } catch (const std::exception& error) {
      HandleException(error);
    } catch (...) {
      HandleException(std::runtime_error("Unknown error"));
    }
    return false;
  }
};

}  // namespace

TProgram::TProgram(TMainServices AServices) {
  if (!AServices.CreateTaskbar) AServices.CreateTaskbar = [] { return CreateQtLauncherEntry(ZV_DESKTOP_FILE_ID); };
  FWindow = std::make_unique<TQtMainWindow>();
  FSettings = std::make_unique<TQtSettingsDialog>(FWindow.get());
  FMain = std::make_unique<TfrmMain>(*FWindow, *FSettings, std::move(AServices));
  FWindow->SetController(FMain.get());
  FWindow->OnAddDVD = [this] {
    TQtDVDDialog view(FWindow.get());
    TAddDVDSteps steps;
    steps.Opened = [&view](TfrmDVD& ADialog) {
      view.SetController(&ADialog);
      return true;
    };
    AddDVD(*FMain, view, DVDPluginFolder, steps);
  };
  SetExceptionHandler([main = FMain.get()](const std::exception& AError) { main->ApplicationException(AError); });
}

TProgram::~TProgram() {
  SetExceptionHandler(nullptr);
  FWindow->SetController(nullptr);
  FMain.reset();
  FSettings.reset();
  FWindow.reset();
}

struct TApplicationSetup::TState {
  TMainThreadInstallation MainThread;
};

TApplicationSetup::TApplicationSetup() {
  QApplication::setApplicationName(ApplicationTitle);
  QApplication::setDesktopFileName("zentravo");
  QPixmap icon;
  if (const TResource* resource = FindResource("ICON"))
    icon.loadFromData(resource->Data, static_cast<uint>(resource->Size), "PNG");
  QApplication::setWindowIcon(icon.isNull() ? QIcon::fromTheme("zentravo") : QIcon(icon));
  SetFormatSettings();
  FState = std::make_unique<TState>();
  InstallPreviewerFactory();
}

TApplicationSetup::~TApplicationSetup() {
  SetPreviewerFactory(nullptr);
  FState.reset();
}

std::unique_ptr<QApplication> CreateApplication(int& AArgc, char** AArgv) {
  return std::make_unique<TZentravoApplication>(AArgc, AArgv);
}

int RunZentravo(int AArgc, char** AArgv) {
  std::vector<std::string> args(AArgv + 1, AArgv + AArgc);
  TProcessEntry entry;
  entry.StartClearCopy = [] { StartClearCopy(); };
  entry.RunApplication = [&] {
    std::unique_ptr<QApplication> application = CreateApplication(AArgc, AArgv);
    TApplicationSetup setup;
    TProgram program;
    TQuitSignals quitSignals([&program] { program.MainWindow().CloseWithoutAsking(); });
    program.MainWindow().show();
    return application->exec();
  };
  return ProcessEntry(args, entry);
}

}  // namespace zv::ui
