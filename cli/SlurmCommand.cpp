/*
 * Handles the slurm command line: it checks the words after "slurm status" and hands a well-formed
 * job id to ReportSlurmBatch, whose result becomes the exit status. The CLI11 parse must fill
 * jobId_ before Run is called. Run turns bad usage into a refusal and other standard exceptions
 * into a message and status 1.
 */
#include "cli/SlurmCommand.h"

#include <cstdio>
#include <regex>

#include <CLI/CLI.hpp>

#include "cli/SlurmBatch.h"

namespace zv::cli {

void PrintSlurmCommandHelp() {
  std::printf(
      "       zentravo-cli slurm status JOBID\n"
      "                              the batch that \"convert --slurm --no-wait\" submitted as JOBID:\n"
      "                              each output's state; exit status 0 all converted, 1 some not,\n"
      "                              3 tasks still waiting or converting\n");
}

SlurmCommand::SlurmCommand(CLI::App& parent) : Command(parent, "slurm"), status_(&AddSubcommand(app_, "status")) {
  // Zero subcommands must parse too, so that a bare "slurm" reaches Run and gets its usage text.
  app_.require_subcommand(0, 1);
  status_->add_option("JOBID", jobId_);
}

void SlurmCommand::PrintHelp() const {
  std::printf("usage:\n");
  PrintSlurmCommandHelp();
}

int SlurmCommand::Run() {
  try {
    RefuseLeftovers(*status_);
    if (!status_->parsed() || jobId_.empty()) throw UsageError("usage: zentravo-cli slurm status JOBID");
    // The id names a file of the state folder: only a job's number (or an
    // array task's, 1234_5) may.
    if (!std::regex_match(jobId_, std::regex("[0-9]+(_[0-9]+)?")))
      throw UsageError("JOBID must be the number \"convert --slurm --no-wait\" printed, not " + jobId_);
    return ReportSlurmBatch(jobId_);
  } catch (const UsageError& e) {
    return Refuse(e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli slurm: %s\n", e.what());
    return 1;
  }
}

}  // namespace zv::cli
