/*
 * Turns command-line words into engine tasks and runs them with console output. Run builds the
 * task list, from the --task texts first and then from the plain words, and hands it to RunTasks.
 * ParseTaskArguments cuts a word list into inputs and one output, storing options as quoted text
 * for the engine to split again. RunTasks ties the logger and the encoder's callbacks to a console
 * reporter, adds the whole list before starting the encoder, and turns the outcome into the exit
 * status.
 */
#include "cli/EngineCommand.h"

#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/CommandLine.h"
#include "cli/ConsoleReporter.h"
#include "cli/RunLoop.h"
#include "dvd/DvdPluginBinding.h"
#include "engine/MainThread.h"
#include "engine/TaskRunner.h"
#include "engine/TaskText.h"
#include "shell/ProcessEntry.h"

namespace zv::cli {
namespace {

std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: double them there.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote comes next, so a trailing run is doubled too; otherwise its last backslash
  // would escape that quote.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// A name gives its index in the table, so the table's order must match the values of LogLevel:
// "error" is 3. Other text counts only if strtol consumes it whole; "5x" and empty text give
// fallback.
zv::engine::LogLevel LevelOf(const std::string& text, zv::engine::LogLevel fallback) {
  static const char* const names[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};
  for (int i = 0; i < 8; ++i)
    if (text == names[i]) return static_cast<zv::engine::LogLevel>(i);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return *text.c_str() && !*end ? zv::engine::LibraryToLogLevel(static_cast<int>(value)) : fallback;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: %s\n       %s\n       zentravo-cli --help | --version | --profiles\n", SingleTaskForm,
               TaskListForm);
}

}  // namespace

// A later level replaces an earlier one, and a value LevelOf cannot read keeps the level found so
// far. The loop stops one short of the end because the option needs a word after it.
zv::engine::LogLevel ScanLogLevel(const std::vector<std::string>& args) {
  zv::engine::LogLevel level = zv::engine::LogLevel::Info;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-loglevel" || args[i] == "-v") level = LevelOf(args[i + 1], level);
  return level;
}

bool ParseTaskArguments(const std::vector<std::string>& args, EngineTask& task, std::string& error) {
  task = {};
  // Words wait here until it is known whose options they are: an -i claims them for its input, and
  // those left at the end belong to the output. With "-ss 5 -i a.avi -b 1M o.mp4" the input gets
  // "-ss 5" and the output "-b 1M".
  std::vector<std::string> pending;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-i") {
      if (i + 1 >= args.size()) {
        error = "Missing argument for option \"i\"";
        return false;
      }
      zv::engine::InputOptions input;
      input.fileName = args[++i];
      input.options = QuoteArguments(pending);
      task.inputs.push_back(input);
      pending.clear();
    } else if (args[i] == "-join") {
      task.output.join = true;
    } else {
      pending.push_back(args[i]);
    }
  }
  if (task.inputs.empty()) {
    error = "At least one input file must be specified";
    return false;
  }
  // The last word has to be the output name, so one that looks like an option is refused; a lone
  // "-" passes.
  if (pending.empty() || (pending.back().size() > 1 && pending.back()[0] == '-')) {
    error = "At least one output file must be specified";
    return false;
  }
  task.output.fileName = pending.back();
  pending.pop_back();
  task.output.options = QuoteArguments(pending);
  return true;
}

std::string QuoteArguments(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + QuoteArgument(arg);
  return text;
}

int RunTasks(const std::vector<EngineTask>& tasks, int jobs, zv::engine::LogLevel logLevel) {
  for (size_t i = 0; i < tasks.size(); ++i)
    for (size_t k = 0; k < i; ++k)
      if (tasks[i].output.fileName == tasks[k].output.fileName ||
          zv::engine::SameFile(tasks[i].output.fileName, tasks[k].output.fileName)) {
        std::fprintf(stderr, "Two tasks would write the same output file: %s\n", tasks[i].output.fileName.c_str());
        return 2;
      }

  ConsoleReporter reporter(logLevel);
  zv::engine::Logger& logger = zv::engine::EngineLogger();
  logger.SetLogLevel(logLevel);
  // The callback refers to the local reporter, so the returns below clear it first; the logger
  // must not keep a reference to an object that is gone.
  logger.SetOnLog([&reporter](const void*, uint32_t thread, zv::engine::LogLevel level, const std::string& msg) {
    reporter.Log(thread, level, msg);
  });

  zv::engine::TaskRunner encoder;
  if (!encoder.LoadAVLib("")) {
    reporter.Failure(encoder.LastErrMsg());
    logger.SetOnLog(nullptr);
    return 1;
  }
  // DVD titles are read by the plug-in.
  for (const EngineTask& task : tasks)
    for (const zv::engine::InputOptions& input : task.inputs)
      if ((input.fileName.rfind("opendvd:", 0) == 0 || input.fileName.rfind("dve:", 0) == 0) &&
          !zv::dvd::LoadDVDPlugin(zv::shell::PluginFolder())) {
        reporter.Failure(zv::dvd::DVDPluginError());
        logger.SetOnLog(nullptr);
        return 1;
      }
  for (const EngineTask& task : tasks) {
    // Tasks are added in list order because onTerminate uses the encoder's task index to find the
    // output name in tasks. The first input creates the task; a failed step sets index to -1,
    // which skips the remaining steps.
    int index = encoder.AddTask(task.inputs[0].fileName, &task.inputs[0]);
    for (size_t i = 1; index >= 0 && i < task.inputs.size(); ++i)
      if (encoder.AddInput(index, task.inputs[i].fileName, &task.inputs[i]) < 0) index = -1;
    if (index >= 0 && encoder.SetOutput(index, task.output.fileName, &task.output) < 0) index = -1;
    if (index < 0) {
      reporter.Finish();
      reporter.Failure(encoder.LastErrMsg());
      logger.SetOnLog(nullptr);
      return encoder.LastErrorIsOptionError() ? 2 : 1;
    }
  }

  bool failed = false, optionError = false, ended = false;
  encoder.onProgress = [&reporter](zv::engine::TaskRunner*, zv::engine::ProgressInfo* info) {
    reporter.Progress(*info);
  };
  encoder.onTerminate = [&](zv::engine::TaskRunner*, const zv::engine::TerminateInfo& info) {
    // A negative index reports the end of the whole run, not of one task, and is what the loop's
    // end condition waits for.
    if (info.taskIndex < 0) {
      ended = true;
      return;
    }
    reporter.TaskEnded(info.taskIndex);
    if (info.exception) {
      failed = true;
      optionError = optionError || info.optionError;
      reporter.Finish();
      reporter.Failure(info.exceptionMsg, tasks[info.taskIndex].output.fileName);
    }
  };

  RunLoop loop;
  encoder.StartRun(std::max(1, jobs));
  loop.Run([&] { return ended; }, [&] { encoder.Stop(false); });
  // Runs what is still queued for the main thread while the reporter and the flags captured by the
  // callbacks exist.
  while (zv::engine::ProcessMainThreadQueue() > 0) {
  }
  reporter.Finish();
  encoder.ClearTasks();
  logger.SetOnLog(nullptr);
  // Tested before the failure flags, so an interrupted run gives 130 even if a task had failed.
  if (loop.Interrupted()) return 130;
  // A value the engine refused only when it opened the stream is still a bad command line.
  return optionError ? 2 : failed ? 1 : 0;
}

EngineCommand::EngineCommand(CLI::App& root) {
  AddJobsOption(root, jobs_);
  root.add_option("--task", taskTexts_)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

int EngineCommand::Refuse(const std::string& message) const {
  std::fprintf(stderr, "zentravo-cli: %s\n", message.c_str());
  PrintUsage();
  return 2;
}

int EngineCommand::Run(const std::vector<std::string>& words) {
  std::vector<EngineTask> tasks;
  for (const std::string& text : taskTexts_) {
    EngineTask task;
    std::string error;
    if (!ParseTaskArguments(zv::engine::SplitOptionText(text), task, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    tasks.push_back(task);
  }
  // Beside --task, only the console's level may stand (-v/-loglevel LEVEL).
  const bool batchLevel = !tasks.empty() && words.size() == 2 && (words[0] == "-v" || words[0] == "-loglevel");
  // Plain words and --task do not mix, apart from the level pair. Without --task, the words form a
  // single task.
  if (!words.empty() && !batchLevel) {
    if (!tasks.empty()) {
      PrintUsage();
      return 2;
    }
    EngineTask task;
    std::string error;
    if (!ParseTaskArguments(words, task, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      PrintUsage();
      return 2;
    }
    tasks.push_back(task);
  }
  if (tasks.empty()) {
    PrintUsage();
    return 2;
  }
  // With no words the tasks came from --task, so taskTexts_ has a last entry; a level inside that
  // text then applies to the console for the whole batch.
  return RunTasks(tasks, jobs_, ScanLogLevel(words.empty() ? zv::engine::SplitOptionText(taskTexts_.back()) : words));
}

}  // namespace zv::cli
