// Ctrl+C in the terminal and a polite kill (SIGINT, SIGTERM) close the main
// window as its close box would, but without asking, so the run is stopped
// and the carried libraries' folder removed instead of left behind.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zv::ui {

class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zv::ui
