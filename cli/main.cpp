// zentravo-cli: the engine without a window.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CommandLine.h"
#include "cli/ConvertCommand.h"
#include "cli/DvdCommand.h"
#include "cli/EngineCommand.h"
#include "cli/OptionsCommand.h"
#include "cli/SlurmCommand.h"
#include "engine/LibraryLoader.h"
#include "engine/MediaApi.h"
#include "profiles/Catalogue.h"
#include "shell/ProcessEntry.h"

namespace zv::cli {
namespace {

std::string VersionText(unsigned version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

int PrintVersion() {
  std::printf("zentravo-cli %s\n", ZV_VERSION);
  zv::engine::LibraryLoader& loader = zv::engine::MediaLibraries();
  if (!loader.LoadLibs(zv::engine::EncoderLibraries)) {
    std::fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
    return 1;
  }
  struct {
    zv::engine::Library lib;
    unsigned (*version)();
  } const rows[] = {
      {zv::engine::Library::avutil, ff::avutil_version},         {zv::engine::Library::avcodec, ff::avcodec_version},
      {zv::engine::Library::avformat, ff::avformat_version},     {zv::engine::Library::avfilter, ff::avfilter_version},
      {zv::engine::Library::avdevice, ff::avdevice_version},     {zv::engine::Library::swscale, ff::swscale_version},
      {zv::engine::Library::swresample, ff::swresample_version},
  };
  std::printf("media libraries (FFmpeg %s), loaded at run time:\n", ff::av_version_info());
  for (const auto& row : rows)
    std::printf("  lib%-11s %-10s %s\n", zv::engine::LibraryLoader::BaseName(row.lib),
                VersionText(row.version()).c_str(), loader.LibraryFileName(row.lib).c_str());
  return 0;
}

// The built-in catalogue's profiles: category, then the title that names the
// profile.
int PrintProfiles() {
  try {
    zv::profiles::ProfileList profiles = zv::profiles::LoadCatalogue().Profiles();
    for (int i = 0; i < profiles.Count(); ++i)
      std::printf("%-11s %s\n", profiles.Items(i).Groups().c_str(), profiles.Items(i).Desc().c_str());
    return 0;
  } catch (const zv::profiles::CatalogueError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

void PrintClearCommandHelp() {
  std::printf("       zentravo-cli clear     removes the library folders that ended runs left behind\n");
}

void PrintHelp() {
  std::printf(
      "usage: %s\n"
      "           converts, in the option language of the classic converter (-loglevel or -v sets what is shown)\n"
      "       %s\n"
      "           converts several tasks, N at a time\n"
      "       zentravo-cli dvd list PATH\n"
      "           the titles of a DVD folder or drive\n"
      "       zentravo-cli dvd convert PATH --titles N[,N...] [--audio ID] [--subtitle ID] [profile options]\n"
      "                    [--out DIR] [--overwrite] [-v]\n"
      "           converts DVD titles into one output through the queue\n"
      "       zentravo-cli --version   program and media library versions\n"
      "       zentravo-cli --profiles  the built-in profiles: category and title\n"
      "       zentravo-cli --help, -h  this text\n",
      SingleTaskForm, TaskListForm);
  PrintOptionsCommandHelp();
  PrintConvertCommandHelp();
  PrintSlurmCommandHelp();
  PrintClearCommandHelp();
  std::printf("exit status: 0 done, 1 a task failed, 2 bad command line, 130 interrupted\n");
}

// "zentravo-cli clear", which the program starts by itself after a run.
class ClearCommand : public Command {
 public:
  explicit ClearCommand(CLI::App& parent) : Command(parent, "clear") {}
  int Run() override { return zv::shell::RunProcessEntry({"clear"}, {}); }
  void PrintHelp() const override {
    std::printf("usage:\n");
    PrintClearCommandHelp();
  }
};

int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    PrintHelp();
    return 2;
  }
  // Alone, -h is the help. The main command has no short options of CLI11's:
  // they would split the engine's words (-hwaccel would read as -h -waccel).
  if (args.size() == 1 && args[0] == "-h") {
    PrintHelp();
    return 0;
  }
  CLI::App root;
  SetUpRoot(root);
  OptionsCommand options(root);
  ConvertCommand convert(root);
  DvdCommand dvd(root);
  SlurmCommand slurm(root);
  ClearCommand clear(root);
  Command* const chosen = ChooseCommand(args, {&options, &convert, &dvd, &slurm, &clear});
  // The main command's own options exist only when no command is named: a
  // command hands the words after its "--" back to the main command, where
  // they must stay words.
  bool help = false, version = false, profiles = false;
  std::optional<EngineCommand> engine;
  if (!chosen) {
    root.add_flag("--help", help);
    root.add_flag("--version", version);
    root.add_flag("--profiles", profiles);
    engine.emplace(root);
  }
  std::string refusal;
  try {
    Parse(root, args);
  } catch (const CLI::CallForHelp&) {
    // Only the commands have CLI11's help flag.
    chosen->PrintHelp();
    return 0;
  } catch (const CLI::ParseError& e) {
    refusal = ParseErrorText(e, args);
  } catch (const UsageError& e) {
    refusal = e.what();
  }
  if (!refusal.empty()) return chosen ? chosen->Refuse(refusal) : engine->Refuse(refusal);
  if (chosen) return chosen->Run();
  if (help || version || profiles) {
    const char* const flag = help ? "--help" : version ? "--version" : "--profiles";
    if (args.size() > 1) return engine->Refuse(std::string(flag) + " takes no other arguments");
    if (help) {
      PrintHelp();
      return 0;
    }
    return version ? PrintVersion() : PrintProfiles();
  }
  return engine->Run(root.remaining());
}

}  // namespace
}  // namespace zv::cli

// Nothing may end the program by an exception: the message reaches the user
// and the run counts as failed.
int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f), or into a pipe whose reader has
  // gone, a write then fails and the run reports it (and removes its
  // unfinished file) instead of the process being killed with every job.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return zv::cli::Run({argv + 1, argv + argc});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli: %s\n", e.what());
    return 1;
  }
}
