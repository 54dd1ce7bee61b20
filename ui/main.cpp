// zentravo: the desktop program.
#include <csignal>

#include "ui/Program.h"

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f), or into a pipe whose reader has
  // gone, a write then fails and the run reports it (and removes its
  // unfinished file) instead of the process being killed with every job.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  return zv::ui::RunZentravo(argc, argv);
}
