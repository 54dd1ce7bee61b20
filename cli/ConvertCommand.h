// "zentravo-cli convert": the program's batch mode on a terminal - the files
// added as one add with the chosen profile, the queue run, per-job and
// overall progress shown - over the same controllers as the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/OptionsCommand.h"

namespace zv {
class MainController;
}  // namespace zv

// The queue's options on a terminal: the dialog options and --out,
// --overwrite, --jobs, -v.
struct QueueArguments {
  DialogActions dialog;
  std::string outputFolder;
  bool overwrite = false;
  bool verbose = false;
  int jobs = 1;
};

// Takes the queue's options out of args; every other argument goes to rest
// in order. Throws UsageError for a bad one.
QueueArguments TakeQueueOptions(const std::vector<std::string>& args, std::vector<std::string>& rest);

// The main window's queue on a terminal: add adds jobs as a command of the
// window would (PassData and AddSources), then the run; prints each job's
// output. The exit status.
int RunQueue(const QueueArguments& args, const std::function<void(zv::MainController&)>& add);

// Arguments after "convert"; the exit status.
int RunConvertCommand(int argc, char** argv);
void PrintConvertCommandHelp();
