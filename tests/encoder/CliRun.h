// Runs zentravo-cli as a program: its exit status and error output, in a
// working folder of the test's choice and, if asked, under a file-size limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace zvtest {

struct TCliRun {
  int Status = -1;
  std::string Errors;  // stderr
};

struct TCliSetting {
  std::string InterruptWhen;   // sends SIGINT once stderr contains this
  std::string WorkingFolder;   // empty: the test's own
  rlim_t FileSizeLimit = RLIM_INFINITY;  // bytes a written file may reach (writes beyond fail)
};

inline std::string ReadFile(const std::string& APath) {
  std::ifstream file(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline TCliRun RunCli(const std::vector<std::string>& AArgs, const std::string& AErrFile,
                      const TCliSetting& ASetting) {
  TCliRun run;
  const pid_t child = fork();
  if (child == 0) {
    const int err = open(AErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    if (!ASetting.WorkingFolder.empty() && chdir(ASetting.WorkingFolder.c_str()) != 0) _exit(126);
    if (ASetting.FileSizeLimit != RLIM_INFINITY) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
      const rlimit limit{ASetting.FileSizeLimit, ASetting.FileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(ZV_CLI)};
    for (const std::string& arg : AArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ZV_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  if (!ASetting.InterruptWhen.empty()) {
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (ReadFile(AErrFile).find(ASetting.InterruptWhen) != std::string::npos) {
        kill(child, SIGINT);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  waitpid(child, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Errors = ReadFile(AErrFile);
  return run;
}

inline TCliRun RunCli(const std::vector<std::string>& AArgs, const std::string& AErrFile,
                      const std::string& AInterruptWhen = {}) {
  return RunCli(AArgs, AErrFile, TCliSetting{AInterruptWhen, {}, RLIM_INFINITY});
}

}  // namespace zvtest
