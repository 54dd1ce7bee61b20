// zentravo-cli's engine mode: the option language of the classic converter
// on the command line, one task or many (--jobs/--task), run through the
// encoder component exactly as the program runs its queue.
#pragma once

#include <string>
#include <vector>

#include "engine/TaskOptions.h"
#include "engine/EngineLog.h"

namespace CLI {
class App;
}  // namespace CLI

namespace zv::cli {

struct EngineTask {
  std::vector<zv::engine::InputOptions> inputs;
  zv::engine::OutputOptions output;
};

// "[input options] -i INPUT ... [output options] [-join] OUTPUT". False with
// error for a command line that names no input or no output.
bool ParseTaskArguments(const std::vector<std::string>& args, EngineTask& task, std::string& error);

// Joins arguments so that the engine's splitter gives them back unchanged.
std::string QuoteArguments(const std::vector<std::string>& args);

// The -loglevel/-v given anywhere decides what the console shows.
zv::engine::LogLevel ScanLogLevel(const std::vector<std::string>& args);

// Runs the tasks (jobs at a time); the exit status: 0, 1 when a task
// failed, 2 for unusable tasks, 130 when interrupted.
int RunTasks(const std::vector<EngineTask>& tasks, int jobs, zv::engine::LogLevel logLevel);

// The engine mode's two forms, as the help and the usage show them.
inline constexpr char SingleTaskForm[] =
    "zentravo-cli [input options] -i INPUT [[input options] -i INPUT ...] [output options] [-join] OUTPUT";
inline constexpr char TaskListForm[] =
    "zentravo-cli [--jobs N] --task \"[input options] -i INPUT ... [output options] OUTPUT\" [--task ...]";

// Engine mode and batch mode: --jobs and --task are options of the main
// command (root); the words CLI11 leaves over there are the engine's.
class EngineCommand {
 public:
  explicit EngineCommand(CLI::App& root);
  int Run(const std::vector<std::string>& words);
  // Message and the usage on stderr; 2.
  int Refuse(const std::string& message) const;

 private:
  std::vector<std::string> taskTexts_;
  int jobs_ = 1;
};

}  // namespace zv::cli
