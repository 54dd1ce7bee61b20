/*
 * Turns the command line into one action and carries it out. RunProcessEntry parses first and
 * answers help, version, wrong arguments and the clear start by itself; only a window start runs
 * the application and, once that returns, launches the clear copy. StartClearCopy and the folder
 * functions locate the executable through /proc/self/exe.
 */
#include "shell/ProcessEntry.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "shell/CarriedLibraries.h"
#include "shell/Desktop.h"
#include "shell/Formats.h"

#ifndef ZV_VERSION
#define ZV_VERSION "0.0.0"
#endif

namespace zv::shell {

bool IsClearStart(const std::vector<std::string>& args) { return !args.empty() && args[0] == "clear"; }

StartRequest ReadArguments(const std::vector<std::string>& args) {
  using Action = StartRequest::Action;
  StartRequest request;
  // Tested before the parser sees the words, which would otherwise take "clear" as a file to add.
  if (IsClearStart(args)) {
    request.action = Action::Clear;
    return request;
  }
  CLI::App app("Converts video and audio files for portable players and consoles.", "zentravo");
  bool help = false, version = false;
  // Called without a name this removes CLI11's built-in help flag, whose match would end the parse
  // with an exception; help then comes back as a plain flag.
  app.set_help_flag();
  app.add_flag("-h,--help", help, "Print this help and exit");
  app.add_flag("--version", version, "Print the version and exit");
  app.add_option("FILE", request.files, "Video or audio files to add (paths or file:// URIs)")->type_name("");
  try {
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    request.action = Action::Invalid;
    request.text = std::string("zentravo: ") + error.what() + "\n" + app.help();
    return request;
  }
  // Help wins when both flags are given.
  if (help) {
    request.action = Action::Help;
    request.text = app.help();
  } else if (version) {
    request.action = Action::Version;
    request.text = std::string(ApplicationTitle) + " " + ZV_VERSION + "\n";
  }
  return request;
}

int RunProcessEntry(const std::vector<std::string>& args, const ProcessEntry& entry) {
  using Action = StartRequest::Action;
  SetFormatSettings();
  const StartRequest request = ReadArguments(args);
  switch (request.action) {
    case Action::Help:
    case Action::Version:
      std::fputs(request.text.c_str(), stdout);
      return 0;
    case Action::Invalid:
      std::fputs(request.text.c_str(), stderr);
      return 2;
    case Action::Clear:
      ClearStart(entry.tempFolder.empty() ? UserTempFolder() : entry.tempFolder);
      return 0;
    case Action::Window:
      break;
  }
  const int status = entry.runApplication ? entry.runApplication(request.files) : 0;
  // Only the "clear" copy itself never starts another one.
  if (entry.startClearCopy) entry.startClearCopy();
  return status;
}

void StartClearCopy() {
  std::string self(4096, '\0');
  // readlink writes no terminating zero, so the returned length alone says where the path ends and
  // the string is cut to it.
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return;  // silent, as every failure of this step
  self.resize(static_cast<size_t>(length));
  StartDetached(self, {"clear"});
}

// Empty when the link cannot be read.
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "" : self.parent_path().string();
}

std::string PluginFolder() {
  const std::filesystem::path program = ProgramFolder();
  // A program in /usr/bin looks for a relative ZV_PRIVATE_LIBDIR under /usr; if that is no folder,
  // or cannot be checked, the program's own folder is used.
  const std::filesystem::path installed = program.parent_path() / ZV_PRIVATE_LIBDIR;
  std::error_code error;
  return std::filesystem::is_directory(installed, error) ? installed.string() : program.string();
}

}  // namespace zv::shell
