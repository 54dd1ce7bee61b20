// Ctrl+C in the terminal and a polite kill (SIGINT, SIGTERM) close the main
// window as its close box would, but without asking, so the run is stopped
// and the carried libraries' folder removed instead of left behind.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zv::ui {

class TQuitSignals {
 public:
  explicit TQuitSignals(std::function<void()> AQuit);
  ~TQuitSignals();
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace zv::ui
