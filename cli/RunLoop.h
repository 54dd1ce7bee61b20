// The console program's side of a run: it delivers the engine's reports on
// this thread until the run ends, and turns the first Ctrl+C or SIGTERM into
// a stop of the run, so the program ends through the run's own clean-up
// rather than leaving half-written files behind.
#pragma once

#include <csignal>
#include <functional>

namespace zv::cli {

class RunLoop {
 public:
  // From here on SIGINT and SIGTERM stop the run instead of the program.
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Delivers the queued reports, then calls eachTurn, until ended() holds;
  // calls stop() once, at the first interrupt.
  void Run(const std::function<bool()>& ended, const std::function<void()>& stop,
           const std::function<void()>& eachTurn = {});
  bool Interrupted() const;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace zv::cli
