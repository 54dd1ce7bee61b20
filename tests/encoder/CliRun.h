// Runs zentravo-cli as a program: its exit status, error output and output,
// in a working folder of the test's choice and, if asked, under a file-size
// limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace zvtest {

struct CliRun {
  int status = -1;
  std::string errors;  // stderr
  std::string output;  // stdout, kept in a file beside stderr's
};

struct CliSetting {
  std::string interruptWhen;             // sends SIGINT once stderr matches this regular expression
  std::string workingFolder;             // empty: the test's own
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes a written file may reach (writes beyond fail)
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline CliRun RunCli(const std::vector<std::string>& args, const std::string& errFile, const CliSetting& setting) {
  CliRun run;
  const std::string outFile = errFile + ".stdout";
  const pid_t child = fork();
  if (child == 0) {
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    if (!setting.workingFolder.empty() && chdir(setting.workingFolder.c_str()) != 0) _exit(126);
    if (setting.fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit{setting.fileSizeLimit, setting.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(ZV_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ZV_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  if (!setting.interruptWhen.empty()) {
    const std::regex wanted(setting.interruptWhen);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::regex_search(ReadFile(errFile), wanted)) {
        kill(child, SIGINT);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.errors = ReadFile(errFile);
  run.output = ReadFile(outFile);
  return run;
}

inline CliRun RunCli(const std::vector<std::string>& args, const std::string& errFile,
                     const std::string& interruptWhen = {}) {
  return RunCli(args, errFile, CliSetting{interruptWhen, {}, RLIM_INFINITY});
}

}  // namespace zvtest
