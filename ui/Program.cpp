// The desktop program put together.
#include "ui/Program.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <stdexcept>

#include "dvd/AddDvd.h"
#include "resources/Resources.h"
#include "shell/Formats.h"
#include "shell/ProcessEntry.h"
#include "shell/QueueFile.h"
#include "ui/DvdDialog.h"
#include "ui/ExceptionGuard.h"
#include "ui/MainWindow.h"
#include "ui/PreviewWindow.h"
#include "ui/QtMainThread.h"
#include "ui/QuitSignals.h"
#include "ui/SettingsDialog.h"

namespace zv::ui {

namespace {

class ZentravoApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      HandleException(error);
    } catch (...) {
      HandleException(std::runtime_error("Unknown error"));
    }
    return false;
  }
};

}  // namespace

Program::Program(shell::MainServices services) {
  window_ = std::make_unique<QtMainWindow>();
  settings_ = std::make_unique<QtSettingsDialog>(window_.get());
  main_ = std::make_unique<shell::MainController>(*window_, *settings_, std::move(services));
  window_->SetController(main_.get());
  window_->onAddDVD = [this] {
    QtDvdDialog view(window_.get());
    dvd::AddDvdSteps steps;
    steps.opened = [&view](dvd::DvdDialogController& dialog) {
      view.SetController(&dialog);
      return true;
    };
    dvd::AddDvd(*main_, view, dvdPluginFolder, steps);
  };
  SetExceptionHandler([main = main_.get()](const std::exception& error) { main->HandleException(error); });
}

Program::~Program() {
  SetExceptionHandler(nullptr);
  window_->SetController(nullptr);
  main_.reset();
  settings_.reset();
  window_.reset();
}

struct ApplicationSetup::State {
  MainThreadInstallation mainThread;
};

ApplicationSetup::ApplicationSetup() {
  QApplication::setApplicationName(shell::ApplicationTitle);
  QApplication::setDesktopFileName("zentravo");
  QPixmap icon;
  if (const resources::Resource* resource = resources::FindResource("ICON"))
    icon.loadFromData(resource->data, static_cast<uint>(resource->size), "PNG");
  QApplication::setWindowIcon(icon.isNull() ? QIcon::fromTheme("zentravo") : QIcon(icon));
  shell::SetFormatSettings();
  state_ = std::make_unique<State>();
  InstallPreviewerFactory();
}

ApplicationSetup::~ApplicationSetup() {
  engine::SetPreviewerFactory(nullptr);
  state_.reset();
}

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
  return std::make_unique<ZentravoApplication>(argc, argv);
}

int RunZentravo(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  shell::ProcessEntry entry;
  entry.startClearCopy = [] { shell::StartClearCopy(); };
  entry.runApplication = [&] {
    std::unique_ptr<QApplication> application = CreateApplication(argc, argv);
    ApplicationSetup setup;
    shell::MainServices services;
    services.queueFile = shell::QueueFilePath();  // the window's queue survives a crash
    Program program(std::move(services));
    QuitSignals quitSignals([&program] {
      program.Main().OfferQueueAtNextStart();  // a signal's quit is no normal end
      program.MainWindow().CloseWithoutAsking();
    });
    program.MainWindow().show();
    return application->exec();
  };
  return shell::RunProcessEntry(args, entry);
}

}  // namespace zv::ui
