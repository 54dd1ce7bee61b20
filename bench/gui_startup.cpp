// Times the desktop program as a user meets it: from the process's start to
// the main window on screen (the carried libraries written on the way), and
// from "Add" of a file to the Output Options dialog on screen with its first
// preview picture drawn. One start per process; adds adds in a row, the
// first of them timed on its own.
//   gui_startup SOURCE [ADDS]
#include <unistd.h>
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "engine/LibraryLoader.h"
#include "ui/MainWindow.h"
#include "ui/OutputOptionsDialog.h"
#include "ui/Program.h"

namespace {

// Seconds from the process's start (the kernel's start time, in clock
// ticks since boot) to now.
double SinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22; the command name (field 2) may hold blanks, so count after ")".
  size_t at = text.rfind(')') + 2;
  for (int field = 3; field < 22; ++field) at = text.find(' ', at) + 1;
  const double started = std::stod(text.substr(at)) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec + now.tv_nsec / 1e9 - started;
}

double Seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_startup SOURCE [ADDS]\n");
    return 2;
  }
  const std::string source = argv[1];
  const int adds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  std::unique_ptr<QApplication> application = zv::ui::CreateApplication(argc, argv);
  zv::ui::ApplicationSetup setup;
  // A first start: no settings, fresh folders, removed at the end.
  QTemporaryDir scratch;
  const std::string folder = scratch.path().toStdString();
  zv::shell::MainServices services;
  services.settingsFile = folder + "/settings.ini";
  services.documentsFolder = [folder] { return folder; };
  auto program = std::make_unique<zv::ui::Program>(services);
  zv::ui::QtMainWindow& window = program->MainWindow();
  window.show();
  if (!WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); })) return 1;
  const double startup = SinceProcessStart();
  // The window loads the engine once it is on screen, while the user finds
  // "Add"; the first Add is timed after that, as a user's would come.
  const auto loading = std::chrono::steady_clock::now();
  if (!WaitFor([] { return zv::engine::MediaLibraries().LibsLoaded(zv::engine::EncoderLibraries); })) return 1;
  const double loaded = Seconds(std::chrono::steady_clock::now() - loading);

  std::vector<double> times;
  for (int i = 0; i < adds; ++i) {
    std::chrono::steady_clock::time_point added = std::chrono::steady_clock::now(), shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<zv::ui::QtOutputOptionsDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed() || dialog->PicturesDrawn() == 0)
        return;
      shown = std::chrono::steady_clock::now();
      watch.stop();
      dialog->reject();
    });
    watch.start(1);
    program->Main().FilesDropped({source});
    if (shown == std::chrono::steady_clock::time_point{}) return 1;
    times.push_back(Seconds(shown - added));
  }
  const double first = times.front();
  std::sort(times.begin(), times.end());
  std::printf(
      "start_to_window_s %.3f\nwindow_to_engine_loaded_s %.3f\nadd_to_preview_s %.3f (median of %d)\n"
      "first_add_to_preview_s %.3f\n",
      startup, loaded, times[times.size() / 2], adds, first);
  program.reset();
  return 0;
}
