// Ctrl+C in the terminal and a polite kill (SIGINT, SIGTERM) close the main
// window as its close box would, so the run is stopped and the carried
// libraries' folder removed instead of left behind.
#pragma once

#include <memory>

class QSocketNotifier;
class QWidget;

namespace zv::ui {

class TQuitSignals {
 public:
  explicit TQuitSignals(QWidget& AMainWindow);
  ~TQuitSignals();
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace zv::ui
