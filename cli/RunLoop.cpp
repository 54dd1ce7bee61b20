/*
 * A signal handler only sets a flag, which Run looks at between deliveries of the main thread's
 * queue, so stop() runs as ordinary code and not inside the handler.
 */
#include "cli/RunLoop.h"

#include <chrono>

#include "engine/MainThread.h"

namespace zv::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

RunLoop::RunLoop() {
  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
}

RunLoop::~RunLoop() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

void RunLoop::Run(const std::function<bool()>& ended, const std::function<void()>& stop,
                  const std::function<void()>& eachTurn) {
  bool stopping = false;
  while (!ended()) {
    engine::ProcessMainThreadQueue(std::chrono::milliseconds(50));
    if (eachTurn) eachTurn();
    // stop() only asks for the end: the loop keeps delivering reports until ended() holds.
    if (interrupted && !stopping) {
      stopping = true;
      stop();
    }
  }
}

bool RunLoop::Interrupted() const { return interrupted != 0; }

}  // namespace zv::cli
