// What "zentravo-cli convert --json" prints on stdout: one JSON object a line,
// flushed at once, for a script to follow the run. Every source given is a
// task numbered by its place on the command line; the keys are documented in
// README.md and stay as they are.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/TaskRunner.h"
#include "shell/Jobs.h"

namespace zv::cli {

class JsonReporter {
 public:
  // After the add: the jobs made from sources, in order; a source that made
  // none starts and fails at once with its line of notice (the window's
  // "could not be added" text).
  void Added(const std::vector<std::string>& sources,
             const std::vector<std::unique_ptr<zv::shell::ConversionJob>>& jobs, const std::string& notice);
  // The job of row changed state (the window's status column); running: the
  // run is under way, so a waiting job has just become its next task.
  void StateChanged(int row, const zv::shell::ConversionJob& job, bool running);
  // A report of the encoder's, by its task index.
  void Progress(const zv::engine::ProgressInfo& info);
  // A line of a task's own "convert --json" run elsewhere (a cluster's node)
  // for the job of row: its task-start, progress and task-end as this run's.
  void Relay(int row, const std::string& line);
  // The job of row ended without a word of its own (its run was ended).
  void EndRow(int row, const char* status, const std::string& output, const std::string& error);
  // Ends the tasks that never ran, then the summary line.
  void Finish();

 private:
  struct Task {
    int number = 0;
    std::string source, output;
    bool started = false, ended = false;
    std::chrono::steady_clock::time_point startedAt;
  };
  Task& NewTask(const std::string& source);
  void Start(Task& task);
  void End(Task& task, const char* status, const std::string& error);

  std::vector<std::unique_ptr<Task>> tasks_;
  std::map<int, Task*> byRow_;
  std::vector<Task*> runOrder_;  // the encoder's task index: the order the run took the jobs
  std::map<std::string, int> counts_;
};

}  // namespace zv::cli
