// Runs another program (Slurm's commands) from an argument vector, never
// through a shell, and collects what it prints.
#pragma once

#include <string>
#include <vector>

namespace zv::cli {

struct ProgramResult {
  int status = -1;  // the exit status; 127: it could not be started; 128+N: killed by signal N
  std::string output, errors;
  // The first line of errors, else a word on the status, for a message.
  std::string Why() const;
};

// argv[0] is looked up in PATH. Standard input is /dev/null.
ProgramResult RunProgram(const std::vector<std::string>& argv);

}  // namespace zv::cli
