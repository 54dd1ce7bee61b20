// The desktop program put together.
#include "ui/Program.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScopeGuard>
#include <QTimer>
#include <stdexcept>
#include <utility>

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
#include "ui/SingleInstance.h"
#include "ui/Translations.h"

namespace zv::ui {

namespace {

// Exceptions must not travel through Qt's event loop, so each event delivery catches them here and
// passes them to the exception handler; the loop then goes on with the next event.
class ZentravoApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      HandleException(error);
    } catch (...) {
      // Something thrown that is no std::exception carries no text, so a general one stands in for
      // it.
      HandleException(std::runtime_error("Unknown error"));
    }
    return false;
  }
};

}  // namespace

// Built from the bottom up: the settings dialog needs the window as its parent, and the controller
// needs both. Only then does the window get its pointer back to the controller.
Program::Program(shell::MainServices services) {
  window_ = std::make_unique<QtMainWindow>();
  settings_ = std::make_unique<QtSettingsDialog>(window_.get());
  main_ = std::make_unique<shell::MainController>(*window_, *settings_, std::move(services));
  window_->SetController(main_.get());
  window_->onAddDVD = [this] {
    QtDvdDialog view(window_.get());
    dvd::AddDvdSteps steps;
    // The view lives on this stack frame and gets its controller only once AddDvd has made one,
    // hence the callback.
    steps.opened = [&view](dvd::DvdDialogController& dialog) {
      view.SetController(&dialog);
      return true;
    };
    dvd::AddDvd(*main_, view, dvdPluginFolder, steps);
  };
  SetExceptionHandler([main = main_.get()](const std::exception& error) { main->HandleException(error); });
}

// The handler and the window hold plain pointers to the controller, so both let go of it before it
// is destroyed. The settings dialog goes before its parent window, which would otherwise delete it
// a second time.
Program::~Program() {
  SetExceptionHandler(nullptr);
  window_->SetController(nullptr);
  main_.reset();
  settings_.reset();
  window_.reset();
}

void Program::Open(const std::vector<std::string>& files) {
  QtMainWindow& window = *window_;
  // Clears only the minimized bit, so a maximized window comes back maximized.
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
  if (files.empty()) return;
  waiting_.insert(waiting_.end(), files.begin(), files.end());
  // Queued behind the settings' loading that the first showing posted.
  QMetaObject::invokeMethod(
      &window, [this] { AddWaitingFiles(); }, Qt::QueuedConnection);
}

void Program::AddWaitingFiles() {
  // Several calls of Open each queue a call of this, and the first to get through takes all the
  // files; the later ones find nothing.
  if (waiting_.empty()) return;
  // A second add inside an open dialog would share the first one's batch.
  if (adding_ || QApplication::activeModalWidget()) {
    // Tries again every quarter of a second until the dialog is closed. With the window as its
    // context the timer's call is dropped once the window is gone.
    QTimer::singleShot(250, window_.get(), [this] { AddWaitingFiles(); });
    return;
  }
  // Emptied before the add starts, so files that arrive while its dialog is open gather for the
  // next batch.
  const std::vector<std::string> files = std::exchange(waiting_, {});
  adding_ = true;
  // Reset even when the add throws: the application goes on after an exception, and a flag left
  // set would hold back all later files.
  const auto added = qScopeGuard([this] { adding_ = false; });
  main_->FilesDropped(files);
}

// Needs a running QApplication, whose folder the translations are looked up from. Members are
// destroyed in reverse, so the translations go before the main-thread installation.
struct ApplicationSetup::State {
  MainThreadInstallation mainThread;
  Translations translations{QLocale(), TranslationFolders(QApplication::applicationDirPath())};
};

ApplicationSetup::ApplicationSetup() {
  QApplication::setApplicationName(shell::ApplicationTitle);
  QApplication::setDesktopFileName(shell::ApplicationId);
  QPixmap icon;
  // A missing resource or one that does not decode leaves the pixmap null, and the icon then comes
  // from the desktop's theme.
  if (const resources::Resource* resource = resources::FindResource("ICON"))
    icon.loadFromData(resource->data, static_cast<uint>(resource->size), "PNG");
  QApplication::setWindowIcon(icon.isNull() ? QIcon::fromTheme(shell::ApplicationId) : QIcon(icon));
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

int RunWindowSession(const std::vector<std::string>& arguments, bool& handedOver, shell::MainServices services) {
  std::vector<std::string> files;
  // Made absolute before the hand-over, because the running window's process may have another
  // working directory.
  for (const std::string& argument : arguments) files.push_back(AbsoluteLocalPath(argument));
  SingleInstance instance(files);
  handedOver = instance.HandedOver();
  if (handedOver) return 0;
  Program program(std::move(services));
  // Declared after program, so it is destroyed first and its callback cannot outlive the window it
  // closes.
  QuitSignals quitSignals([&program] {
    program.Main().OfferQueueAtNextStart();  // a signal's quit is no normal end
    program.MainWindow().CloseWithoutAsking();
  });
  program.MainWindow().show();
  if (!files.empty()) program.Open(files);
  // Files from later starts take the same way as this start's own, through Open and its waiting
  // list.
  instance.Serve([&program](const std::vector<std::string>& given) { program.Open(given); });
  return QApplication::exec();
}

int RunZentravo(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  shell::ProcessEntry entry;
  bool handedOver = false;
  // A start that only handed its files over made nothing to clear, nor
  // does one that uses the system's libraries.
  entry.startClearCopy = [&handedOver] {
    if (!handedOver && ZV_CARRY_LIBRARIES) shell::StartClearCopy();
  };
  entry.runApplication = [&](const std::vector<std::string>& arguments) {
    // QApplication keeps a reference to argc, so it gets this function's own parameter, which
    // outlives it. The setup comes after the application and is destroyed before it, with the
    // whole window session in between.
    std::unique_ptr<QApplication> application = CreateApplication(argc, argv);
    ApplicationSetup setup;
    shell::MainServices services;
    services.queueFile = shell::QueueFilePath();  // the window's queue survives a crash
    return RunWindowSession(arguments, handedOver, std::move(services));
  };
  return shell::RunProcessEntry(args, entry);
}

}  // namespace zv::ui
