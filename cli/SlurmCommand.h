// "zentravo-cli slurm status JOBID": a batch submitted with
// "convert --slurm --no-wait", looked at later.
#pragma once

#include <string>

#include "cli/CommandLine.h"

namespace zv::cli {

class SlurmCommand : public Command {
 public:
  explicit SlurmCommand(CLI::App& parent);
  int Run() override;
  void PrintHelp() const override;

 private:
  CLI::App* status_;
  std::string jobId_;
};

// The command's lines in zentravo-cli's help.
void PrintSlurmCommandHelp();

}  // namespace zv::cli
