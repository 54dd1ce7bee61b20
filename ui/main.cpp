// zentravo: the desktop program.
#include <csignal>

#include "ui/Program.h"

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write then fails, and the run
  // reports it and removes its unfinished file, instead of being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  return zv::ui::RunZentravo(argc, argv);
}
