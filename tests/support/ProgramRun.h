// Runs a program through the shell: its exit status and what it wrote, the
// error output merged in.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zvtest {

struct ProgramRun {
  int status = -1;  // -1: it did not exit by itself
  std::string output;

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(output.substr(start, end - start));
    if (start < output.size()) lines.push_back(output.substr(start));
    return lines;
  }
};

// Collects a program started with popen; several can run at once.
inline ProgramRun FinishProgram(FILE* pipe) {
  ProgramRun run;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline FILE* StartProgram(const std::string& commandLine) { return popen((commandLine + " 2>&1").c_str(), "r"); }

inline ProgramRun RunProgram(const std::string& commandLine) { return FinishProgram(StartProgram(commandLine)); }

}  // namespace zvtest
