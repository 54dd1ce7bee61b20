// "zentravo-cli convert": the program's batch mode on a terminal - the files
// added as one add with the chosen profile, the queue run, per-job and
// overall progress shown - over the same controllers as the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/OptionsCommand.h"
#include "cli/SlurmBatch.h"

namespace zv::shell {
class MainController;
}  // namespace zv::shell

namespace zv::cli {

// The queue's options on a terminal: the dialog options and --out,
// --overwrite, --jobs, -v; "convert" adds --json.
struct QueueArguments {
  DialogArguments dialog;
  std::string outputFolder;
  bool overwrite = false;
  bool verbose = false;
  bool json = false;       // stdout has JSON lines only (cli/JsonReporter.h)
  int jobs = 0;            // --jobs N; 0: the run's plan chooses (shell/BatchPlan.h)
  std::string outputFile;  // --output-file: the one source's output, named by whoever runs us
  SlurmArguments slurm;
};

void AddQueueOptions(CLI::App& command, QueueArguments& args);

// Throws UsageError for queue options that cannot stand together.
void CheckQueueArguments(const QueueArguments& args);

// The main window's queue on a terminal: makes the output folder, add adds
// jobs as a command of the window would (SourceBatch and AddSources), then
// the run; prints each job's output. sources are what add was given, the
// tasks of --json. The exit status.
int RunQueue(const QueueArguments& args, const std::function<void(zv::shell::MainController&)>& add,
             const std::vector<std::string>& sources = {});

class ConvertCommand : public Command {
 public:
  explicit ConvertCommand(CLI::App& parent);
  int Run() override;
  void PrintHelp() const override;

 private:
  QueueArguments args_;
  std::vector<std::string> slurmOptions_;  // the texts of --slurm-opt
};

// The command's lines in zentravo-cli's help.
void PrintConvertCommandHelp();

}  // namespace zv::cli
