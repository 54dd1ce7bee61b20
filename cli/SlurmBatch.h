// "zentravo-cli convert --slurm": a batch handed to a Slurm cluster as job
// arrays, one array task per source, each running "zentravo-cli convert
// --json" on its own source under a name chosen here for the whole batch;
// then the arrays followed to their end with the progress and summary of a
// local run. The batch's scripts, task logs and description live in a folder
// beside the outputs, which the nodes share.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zv::shell {
class MainController;
}  // namespace zv::shell

namespace zv::cli {

class ConsoleReporter;
class JsonReporter;
struct QueueArguments;

struct SlurmArguments {
  bool enabled = false;
  std::string partition;
  std::vector<std::string> options;  // sbatch's words of --slurm-opt
  bool noWait = false;
};

// One source of the batch as a task of an array.
struct SlurmTask {
  int row = 0;  // its job in the submitting queue
  std::string source, output;
  int cpus = 1;
  std::string jobId;        // "ARRAY_INDEX"
  std::string log, errors;  // the task's standard output (JSON lines) and error files

  // Followed: what the task's log and the controller said.
  std::string state;  // Slurm's (PENDING, RUNNING, ...) while it is listed
  bool started = false, ended = false;
  std::string status;  // converted, failed, stopped, skipped
  std::string error;
  double percent = -1, time = 0, fps = -1;
  long long size = 0;
  size_t logRead = 0;  // bytes of the log taken
  int unsettled = 0;   // polls since it left the queue without its result
};

// The batch as kept in its folder: enough to follow it from another process.
struct SlurmBatch {
  std::string folder;
  std::vector<std::string> arrays;  // the array job ids
  std::vector<SlurmTask> tasks;
};

// A word for a POSIX shell script: in single quotes unless plain.
std::string ShellQuoted(const std::string& word);

// --slurm-opt's text as words: split at blanks, quotes group and are removed.
std::vector<std::string> SplitWords(const std::string& text);

// The arrays a batch needs: tasks of one CPU count together, at most
// maxArraySize a piece; indexes into tasks.
std::vector<std::vector<size_t>> ArraysOf(const std::vector<SlurmTask>& tasks, int maxArraySize);

// The batch script of one array: each index runs program with words
// followed by "--output-file OUTPUT -- SOURCE" of its task.
std::string ArrayScript(const std::vector<const SlurmTask*>& tasks, const std::string& program,
                        const std::vector<std::string>& words);

// Follows the tasks through squeue, scontrol and their logs.
class SlurmFollower {
 public:
  explicit SlurmFollower(SlurmBatch& batch) : batch_(batch) {}
  std::function<void(SlurmTask&, const std::string&line)> onStart, onProgress, onEnd;

  // One look: new log lines, and the tasks that left the queue, which end
  // after a few looks or, with settleNow, at once. False when the controller
  // could not be asked (the tasks stay as they were).
  bool Poll(bool settleNow = false);
  bool Ended() const;
  // Cancels every array of the batch.
  void Cancel();

 private:
  void ReadLog(SlurmTask& task);
  void Settle(SlurmTask& task, bool final);

  SlurmBatch& batch_;
};

// The batch of a queue whose files were added: names, arrays, submission,
// and unless --no-wait the following to the end. failures: what the add
// already failed. The exit status.
int RunOnSlurm(const QueueArguments& args, zv::shell::MainController& main, ConsoleReporter& reporter,
               JsonReporter* json, int failures);

// "zentravo-cli slurm status JOBID": the batch of a job id submitted with
// --no-wait, as it stands. The exit status.
int ReportSlurmBatch(const std::string& jobId);

}  // namespace zv::cli
