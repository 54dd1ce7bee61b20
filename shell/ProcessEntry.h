// The process entry of the program: its arguments, fixed number formats, the
// "clear" start, the application, and at the end of a window's session a
// "clear" copy of the program that removes what could not be removed yet.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zv::shell {

inline constexpr const char* ApplicationTitle = "Zentravo";
// The reverse-DNS application id: the desktop file's name, the windows'
// class, the session-bus name and the launcher entry's application URI.
inline constexpr const char* ApplicationId = "org.zentravo.Zentravo";

// The first argument (after the program name) is exactly "clear"; further
// arguments do not matter.
bool IsClearStart(const std::vector<std::string>& args);

// What the arguments after the program name ask for.
struct StartRequest {
  enum class Action { Window, Clear, Help, Version, Invalid };
  Action action = Action::Window;
  // Window: the files to add, as given (paths or file:// URIs).
  std::vector<std::string> files;
  // Help, Version: for standard output; Invalid: the error and the usage.
  std::string text;
};
StartRequest ReadArguments(const std::vector<std::string>& args);

struct ProcessEntry {
  // Creates the windows (or hands the files to the running window), runs the
  // message loop until the main window has closed, destroys them; the
  // process's exit status.
  std::function<int(const std::vector<std::string>& files)> runApplication;
  // Starts this program with the single argument "clear", without waiting.
  std::function<void()> startClearCopy;
  // Where the library folders are; empty: UserTempFolder().
  std::string tempFolder;
};

// args: the arguments after the program name. Help and the version need no
// display; wrong arguments give status 2.
int RunProcessEntry(const std::vector<std::string>& args, const ProcessEntry& entry);

// Starts this program's own executable with the argument "clear".
void StartClearCopy();

// The folder of the running program's executable.
std::string ProgramFolder();

// Where the DVD plug-in lies: beside the program in a build tree or a
// portable copy, in the prefix's private library folder when installed.
std::string PluginFolder();

}  // namespace zv::shell
