// The process entry of the program: fixed number formats, the "clear" start,
// the application, and at the end of a start without arguments a "clear"
// copy of the program that removes what could not be removed yet.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zv {

inline constexpr const char* ApplicationTitle = "Zentravo";

// The first argument (after the program name) is exactly "clear"; further
// arguments do not matter.
bool IsClearStart(const std::vector<std::string>& AArgs);

struct TProcessEntry {
  // Creates the windows, runs the message loop until the main window has
  // closed, destroys them; the process's exit status.
  std::function<int()> RunApplication;
  // Starts this program with the single argument "clear", without waiting.
  std::function<void()> StartClearCopy;
  // Where the library folders are; empty: UserTempFolder().
  std::string TempFolder;
};

// AArgs: the arguments after the program name.
int ProcessEntry(const std::vector<std::string>& AArgs, const TProcessEntry& AEntry);

// Starts this program's own executable with the argument "clear".
void StartClearCopy();

// The folder of the running program's executable (where the DVD plug-in lies).
std::string ProgramFolder();

}  // namespace zv
