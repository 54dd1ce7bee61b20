/*
 * Follows a run's tasks and prints their events as JSON lines. Added comes first: it creates the
 * tasks and maps window rows to them, and calls for unknown rows are ignored. StateChanged and
 * Progress then report this process's encoder, while Relay and EndRow report a job run elsewhere.
 * They all go through Start and End, which print at most once per task, so overlapping reports do
 * no harm. Finish closes what is left and prints the totals.
 */
#include "cli/JsonReporter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/ConsoleReporter.h"

namespace zv::cli {
namespace {

using json = nlohmann::ordered_json;

// Indent -1 keeps the object on one line, since line breaks inside strings are escaped. The
// ordered json type prints keys in the order they were inserted.
void Print(const json& line) {
  // A source or message need not be UTF-8: its bytes are replaced, never a throw.
  std::puts(line.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json Optional(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// The notice's line for source ("NAME: why"), else the whole notice.
std::string NoticeFor(const std::string& source, const std::string& notice) {
  // Matches the file name only at the start of a line. For /v/a.avi and the notice "a.avi: no
  // stream", the prefix is the 7 characters "a.avi: " and the result is "no stream".
  const std::string prefix = std::filesystem::path(source).filename().string() + ": ";
  size_t start = 0;
  while (start < notice.size()) {
    const size_t end = std::min(notice.find('\n', start), notice.size());
    if (notice.compare(start, prefix.size(), prefix) == 0)
      return notice.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return notice.empty() ? "not added" : notice;
}

}  // namespace

JsonReporter::Task& JsonReporter::NewTask(const std::string& source) {
  // Tasks are held by pointer so that their addresses survive growth of the vector; byRow_ and
  // runOrder_ keep raw pointers to them.
  tasks_.push_back(std::make_unique<Task>());
  Task& task = *tasks_.back();
  task.number = static_cast<int>(tasks_.size());
  task.source = source;
  return task;
}

void JsonReporter::Start(Task& task) {
  if (task.started) return;
  task.started = true;
  task.startedAt = std::chrono::steady_clock::now();
  Print({{"event", "task-start"}, {"task", task.number}, {"source", task.source}, {"output", TextOrNull(task.output)}});
}

void JsonReporter::End(Task& task, const char* status, const std::string& error) {
  if (task.ended) return;
  // Makes sure a task-start precedes the task-end, even for a task that never ran.
  Start(task);
  task.ended = true;
  ++counts_[status];
  // A failed task leaves no file behind: its name would mislead.
  const bool written = std::string_view(status) == "converted" || std::string_view(status) == "stopped";
  Print({{"event", "task-end"},
         {"task", task.number},
         {"status", status},
         {"output", written ? TextOrNull(task.output) : json(nullptr)},
         {"error", TextOrNull(error)}});
}

void JsonReporter::Added(const std::vector<std::string>& sources,
                         const std::vector<std::unique_ptr<zv::shell::ConversionJob>>& jobs,
                         const std::string& notice) {
  // Walks both lists together, relying on jobs being in source order. With sources a, b, c and
  // jobs a, c, a takes row 0, b fails and c takes row 1.
  size_t row = 0;
  for (const std::string& source : sources) {
    Task& task = NewTask(source);
    if (row < jobs.size() && jobs[row]->inputOptions.fileName == source)
      byRow_[static_cast<int>(row++)] = &task;
    else
      End(task, "failed", NoticeFor(source, notice));
  }
  // Jobs that no source claimed get tasks of their own, numbered after the sources.
  for (; row < jobs.size(); ++row) byRow_[static_cast<int>(row)] = &NewTask(jobs[row]->inputOptions.fileName);
}

void JsonReporter::StateChanged(int row, const zv::shell::ConversionJob& job, bool running) {
  const auto found = byRow_.find(row);
  if (found == byRow_.end()) return;
  Task& task = *found->second;
  // Set before the switch because Start and End print it.
  task.output = job.outputPath;
  switch (job.state) {
    case zv::shell::JobState::Waiting:
      // Once a task of the run; a job the stop left waiting is still the same task.
      if (running && std::find(runOrder_.begin(), runOrder_.end(), &task) == runOrder_.end())
        runOrder_.push_back(&task);
      break;
    case zv::shell::JobState::Converting:
      Start(task);
      break;
    case zv::shell::JobState::Converted:
      End(task, "converted", {});
      break;
    case zv::shell::JobState::Failed:
      End(task, "failed", job.statusReason);
      break;
    case zv::shell::JobState::Stopped:
      End(task, "stopped", {});
      break;
  }
}

void JsonReporter::Progress(const zv::engine::ProgressInfo& info) {
  // taskIndex is a position in runOrder_, not a row or a task number, so the order in which
  // StateChanged appends decides which task gets the figures.
  if (info.taskIndex < 0 || info.taskIndex >= static_cast<int>(runOrder_.size())) return;
  Task& task = *runOrder_[info.taskIndex];
  if (task.ended) return;
  Start(task);
  const ProgressFigures figures =
      FiguresOf(info, std::chrono::duration<double>(std::chrono::steady_clock::now() - task.startedAt).count());
  // currentTime is divided by 1e6, so 2500000 prints as 2.5. A figure not yet known is printed as
  // null, so the keys stay the same.
  Print({{"event", "progress"},
         {"task", task.number},
         {"percent", Optional(figures.percent)},
         {"time", static_cast<double>(info.currentTime) / 1e6},
         {"size", info.outputSize},
         {"fps", info.fps >= 0 ? json(info.fps) : json(nullptr)},
         {"speed", Optional(figures.speed)},
         // Without a speed yet, an ETA would rest on the start-up alone.
         {"eta", figures.speed ? Optional(figures.eta) : json(nullptr)}});
}

void JsonReporter::Relay(int row, const std::string& line) {
  const auto found = byRow_.find(row);
  // Parsing without exceptions turns a line that is not JSON into a discarded value, which fails
  // the object test below and is ignored.
  json event = json::parse(line, nullptr, false);
  if (found == byRow_.end() || !event.is_object()) return;
  Task& task = *found->second;
  if (event["output"].is_string()) task.output = event["output"].get<std::string>();
  const std::string kind = event.value("event", "");
  if (kind == "task-start") {
    Start(task);
  } else if (kind == "progress" && !task.ended) {
    Start(task);
    // The other run counted its own tasks, so its number is replaced by this run's.
    event["task"] = task.number;
    Print(event);
  } else if (kind == "task-end") {
    // A missing status counts as failed. One outside the four known names is ignored, and Finish
    // then ends the task as skipped.
    const std::string status = event.value("status", "failed");
    for (const char* known : {"converted", "failed", "stopped", "skipped"})
      if (status == known) End(task, known, event["error"].is_string() ? event["error"].get<std::string>() : "");
  }
}

void JsonReporter::EndRow(int row, const char* status, const std::string& output, const std::string& error) {
  const auto found = byRow_.find(row);
  if (found == byRow_.end()) return;
  found->second->output = output;
  End(*found->second, status, error);
}

void JsonReporter::Finish() {
  // End returns at once for tasks that have ended, so this reaches only the open ones. In the
  // summary, a status that never occurred reads as 0.
  for (const auto& task : tasks_) End(*task, "skipped", {});
  json summary = {{"event", "summary"}, {"tasks", tasks_.size()}};
  for (const char* status : {"converted", "failed", "stopped", "skipped"}) summary[status] = counts_[status];
  Print(summary);
}

}  // namespace zv::cli
