// The process entry of the program: fixed number formats, the "clear" start,
// the application, and at the end of a start without arguments a "clear"
// copy of the program that removes what could not be removed yet.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zv::shell {

inline constexpr const char* ApplicationTitle = "Zentravo";

// The first argument (after the program name) is exactly "clear"; further
// arguments do not matter.
bool IsClearStart(const std::vector<std::string>& args);

struct ProcessEntry {
  // Creates the windows, runs the message loop until the main window has
  // closed, destroys them; the process's exit status.
  std::function<int()> runApplication;
  // Starts this program with the single argument "clear", without waiting.
  std::function<void()> startClearCopy;
  // Where the library folders are; empty: UserTempFolder().
  std::string tempFolder;
};

// args: the arguments after the program name.
int RunProcessEntry(const std::vector<std::string>& args, const ProcessEntry& entry);

// Starts this program's own executable with the argument "clear".
void StartClearCopy();

// The folder of the running program's executable (where the DVD plug-in lies).
std::string ProgramFolder();

}  // namespace zv::shell
