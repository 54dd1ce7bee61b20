// "zentravo-cli convert": the program's batch mode on a terminal - the files
// added as one add with the chosen profile, the queue run, per-job and
// overall progress shown - over the same controllers as the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "OptionsCommand.h"

namespace zv {
class TfrmMain;
}  // namespace zv

// The queue's options on a terminal: the dialog options and --out,
// --overwrite, --jobs, -v.
struct TQueueArguments {
  TDialogActions Dialog;
  std::string OutputFolder;
  bool Overwrite = false;
  bool Verbose = false;
  int Jobs = 1;
};

// Takes the queue's options out of AArgs; every other argument goes to ARest
// in order. Throws TUsageError for a bad one.
TQueueArguments TakeQueueOptions(const std::vector<std::string>& AArgs, std::vector<std::string>& ARest);

// The main window's queue on a terminal: AAdd adds jobs as a command of the
// window would (PassData and AddSources), then the run; prints each job's
// output. The exit status.
int RunQueue(const TQueueArguments& AArgs, const std::function<void(zv::TfrmMain&)>& AAdd);

// Arguments after "convert"; the exit status.
int RunConvertCommand(int argc, char** argv);
void PrintConvertCommandHelp();
