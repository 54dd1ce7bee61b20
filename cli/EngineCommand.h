// zentravo-cli's engine mode: the option language of the classic converter
// on the command line, one task or many (--jobs/--task), run through the
// encoder component exactly as the program runs its queue.
#pragma once

#include <string>
#include <vector>

#include "engine/EncoderOptions.h"
#include "engine/EngineLog.h"

namespace zvcli {

struct TaskSpec {
  std::vector<zv::InputOptions> inputs;
  zv::OutputOptions output;
};

// "[input options] -i INPUT ... [output options] [-join] OUTPUT". False with
// error for a command line that names no input or no output.
bool ParseTaskArguments(const std::vector<std::string>& args, TaskSpec& spec, std::string& error);

// Joins arguments so that the engine's splitter gives them back unchanged.
std::string QuoteArguments(const std::vector<std::string>& args);

// The -loglevel/-v given anywhere decides what the console shows.
zv::LogLevel ScanLogLevel(const std::vector<std::string>& args);

// Runs the tasks (jobs at a time); the exit status: 0, 1 when a task
// failed, 2 for unusable tasks, 130 when interrupted.
int RunTasks(const std::vector<TaskSpec>& tasks, int jobs, zv::LogLevel logLevel);

// Engine mode and batch mode from main's arguments (after the program name).
int EngineCommand(const std::vector<std::string>& args);

}  // namespace zvcli
