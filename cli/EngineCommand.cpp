#include "EngineCommand.h"

#include <csignal>
#include <cstdio>

#include "ConsoleReporter.h"
#include "DVDPlugIn.h"
#include "FFEncode.h"
#include "MainThread.h"
#include "Options.h"
#include "ProcessEntry.h"
#include "StagedOutput.h"

namespace zvcli {
namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

std::string QuoteArgument(const std::string& AArg) {
  if (!AArg.empty() && AArg.find_first_of(" \t\"") == std::string::npos) return AArg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : AArg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: double them there.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

zv::TLogLevel LevelOf(const std::string& AText, zv::TLogLevel ADefault) {
  static const char* const names[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};
  for (int i = 0; i < 8; ++i)
    if (AText == names[i]) return static_cast<zv::TLogLevel>(i);
  char* end = nullptr;
  const long value = std::strtol(AText.c_str(), &end, 10);
  return *AText.c_str() && !*end ? zv::LibraryToLogLevel(static_cast<int>(value)) : ADefault;
}

void PrintUsage() {
  std::fprintf(stderr,
               "usage: zentravo-cli [input options] -i INPUT [[input options] -i INPUT ...] [output options] [-join] OUTPUT\n"
               "       zentravo-cli [--jobs N] --task \"[input options] -i INPUT ... [output options] OUTPUT\" [--task ...]\n"
               "       zentravo-cli --help | --version | --profiles\n");
}

}  // namespace

zv::TLogLevel ScanLogLevel(const std::vector<std::string>& AArgs) {
  zv::TLogLevel level = zv::llInfo;
  for (size_t i = 0; i + 1 < AArgs.size(); ++i)
    if (AArgs[i] == "-loglevel" || AArgs[i] == "-v") level = LevelOf(AArgs[i + 1], level);
  return level;
}

bool ParseTaskArguments(const std::vector<std::string>& AArgs, TTaskSpec& ASpec, std::string& AError) {
  ASpec = {};
  std::vector<std::string> pending;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    if (AArgs[i] == "-i") {
      if (i + 1 >= AArgs.size()) {
        AError = "Missing argument for option \"i\"";
        return false;
      }
      zv::TInputOptions input;
      input.FileName = AArgs[++i];
      input.Options = QuoteArguments(pending);
      ASpec.Inputs.push_back(input);
      pending.clear();
    } else if (AArgs[i] == "-join") {
      ASpec.Output.Join = true;
    } else {
      pending.push_back(AArgs[i]);
    }
  }
  if (ASpec.Inputs.empty()) {
    AError = "At least one input file must be specified";
    return false;
  }
  if (pending.empty() || (pending.back().size() > 1 && pending.back()[0] == '-')) {
    AError = "At least one output file must be specified";
    return false;
  }
  ASpec.Output.FileName = pending.back();
  pending.pop_back();
  ASpec.Output.Options = QuoteArguments(pending);
  return true;
}

std::string QuoteArguments(const std::vector<std::string>& AArgs) {
  std::string text;
  for (const std::string& arg : AArgs) text += (text.empty() ? "" : " ") + QuoteArgument(arg);
  return text;
}

int RunTasks(const std::vector<TTaskSpec>& ATasks, int AJobs, zv::TLogLevel ALogLevel) {
  for (size_t i = 0; i < ATasks.size(); ++i)
    for (size_t k = 0; k < i; ++k)
      if (ATasks[i].Output.FileName == ATasks[k].Output.FileName ||
          zv::SameFile(ATasks[i].Output.FileName, ATasks[k].Output.FileName)) {
        std::fprintf(stderr, "Two tasks would write the same output file: %s\n", ATasks[i].Output.FileName.c_str());
        return 2;
      }

  TConsoleReporter reporter(ALogLevel);
  zv::TFFLogger& logger = zv::FFLogger();
  logger.SetLogLevel(ALogLevel);
  logger.SetOnLog([&reporter](const void*, uint32_t AThread, zv::TLogLevel ALevel, const std::string& AMsg) {
    reporter.Log(AThread, ALevel, AMsg);
  });

  zv::TFFEncoder encoder;
  if (!encoder.LoadAVLib("")) {
    std::fprintf(stderr, "%s\n", encoder.LastErrMsg().c_str());
    return 1;
  }
  // DVD titles are read by the plug-in, which lies beside the program.
  for (const TTaskSpec& task : ATasks)
    for (const zv::TInputOptions& input : task.Inputs)
      if ((input.FileName.rfind("opendvd:", 0) == 0 || input.FileName.rfind("dve:", 0) == 0) &&
          !zv::LoadDVDPlugin(zv::ProgramFolder())) {
        std::fprintf(stderr, "%s\n", zv::DVDPluginError().c_str());
        return 1;
      }
  for (const TTaskSpec& task : ATasks) {
    int index = encoder.AddTask(task.Inputs[0].FileName, &task.Inputs[0]);
    for (size_t i = 1; index >= 0 && i < task.Inputs.size(); ++i)
      if (encoder.AddInput(index, task.Inputs[i].FileName, &task.Inputs[i]) < 0) index = -1;
    if (index >= 0 && encoder.SetOutput(index, task.Output.FileName, &task.Output) < 0) index = -1;
    if (index < 0) {
      reporter.Finish();
      std::fprintf(stderr, "%s\n", encoder.LastErrMsg().c_str());
      logger.SetOnLog(nullptr);
      return encoder.LastErrorIsOptionError() ? 2 : 1;
    }
  }

  bool failed = false, ended = false;
  encoder.OnProgress = [&reporter](zv::TCustomEncoder*, zv::PProgressInfo AInfo) { reporter.Progress(*AInfo); };
  encoder.OnTerminate = [&](zv::TCustomEncoder*, const zv::TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0) {
      ended = true;
      return;
    }
    reporter.TaskEnded(AInfo.TaskIndex);
    if (AInfo.Exception) {
      failed = true;
      reporter.Finish();
      std::fprintf(stderr, "%s: %s\n", ATasks[AInfo.TaskIndex].Output.FileName.c_str(), AInfo.ExceptionMsg.c_str());
    }
  };

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  encoder.StartTask(std::max(1, AJobs));
  bool stopping = false;
  while (!ended) {
    zv::ProcessMainThreadQueue(std::chrono::milliseconds(50));
    if (gInterrupted && !stopping) {
      stopping = true;
      encoder.Stop(false);
    }
  }
  while (zv::ProcessMainThreadQueue() > 0) {
  }
  reporter.Finish();
  encoder.ClearTasks();
  logger.SetOnLog(nullptr);
  if (gInterrupted) return 130;
  return failed ? 1 : 0;
}

int EngineCommand(const std::vector<std::string>& AArgs) {
  std::vector<TTaskSpec> tasks;
  int jobs = 1;
  std::vector<std::string> single;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    if ((AArgs[i] == "--jobs" || AArgs[i] == "--task") && i + 1 >= AArgs.size()) {
      PrintUsage();
      return 2;
    }
    if (AArgs[i] == "--jobs") {
      jobs = std::atoi(AArgs[++i].c_str());
    } else if (AArgs[i] == "--task") {
      TTaskSpec task;
      std::string error;
      if (!ParseTaskArguments(zv::SplitOptionText(AArgs[++i]), task, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
      tasks.push_back(task);
    } else {
      single.push_back(AArgs[i]);
    }
  }
  // Beside --task, only the console's level may stand (-v/-loglevel LEVEL).
  const bool batchLevel = !tasks.empty() && single.size() == 2 && (single[0] == "-v" || single[0] == "-loglevel");
  if (!single.empty() && !batchLevel) {
    if (!tasks.empty()) {
      PrintUsage();
      return 2;
    }
    TTaskSpec task;
    std::string error;
    if (!ParseTaskArguments(single, task, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      PrintUsage();
      return 2;
    }
    tasks.push_back(task);
  }
  if (tasks.empty() || jobs < 1) {
    PrintUsage();
    return 2;
  }
  return RunTasks(tasks, jobs, ScanLogLevel(single.empty() ? zv::SplitOptionText(AArgs.back()) : single));
}

}  // namespace zvcli
