// zentravo-cli: the engine without a window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/ConvertCommand.h"
#include "cli/DvdCommand.h"
#include "cli/EngineCommand.h"
#include "cli/OptionsCommand.h"
#include "engine/LibraryLoader.h"
#include "engine/MediaApi.h"
#include "profiles/Catalogue.h"
#include "shell/ProcessEntry.h"

namespace {

std::string VersionText(unsigned version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

int PrintVersion() {
  std::printf("zentravo-cli %s\n", ZV_VERSION);
  zv::LibraryLoader& loader = zv::MediaLibraries();
  if (!loader.LoadLibs(zv::EncoderLibraries)) {
    std::fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
    return 1;
  }
  struct {
    zv::Library lib;
    unsigned (*version)();
  } const rows[] = {
      {zv::Library::avutil, ff::avutil_version},         {zv::Library::avcodec, ff::avcodec_version},
      {zv::Library::avformat, ff::avformat_version},     {zv::Library::avfilter, ff::avfilter_version},
      {zv::Library::avdevice, ff::avdevice_version},     {zv::Library::swscale, ff::swscale_version},
      {zv::Library::swresample, ff::swresample_version},
  };
  std::printf("media libraries (FFmpeg %s), loaded at run time:\n", ff::av_version_info());
  for (const auto& row : rows)
    std::printf("  lib%-11s %-10s %s\n", zv::LibraryLoader::BaseName(row.lib), VersionText(row.version()).c_str(),
                loader.LibraryFileName(row.lib).c_str());
  return 0;
}

// The built-in catalogue's profiles: category, then the title that names the
// profile.
int PrintProfiles() {
  try {
    zv::ProfileList profiles = zv::LoadCatalogue().Profiles();
    for (int i = 0; i < profiles.Count(); ++i)
      std::printf("%-11s %s\n", profiles.Items(i).Groups().c_str(), profiles.Items(i).Desc().c_str());
    return 0;
  } catch (const zv::CatalogueError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

void PrintHelp() {
  std::printf(
      "usage: zentravo-cli [input options] -i INPUT [[input options] -i INPUT ...] [output options] [-join] OUTPUT\n"
      "           converts, in the option language of the classic converter (-loglevel sets what is shown)\n"
      "       zentravo-cli [--jobs N] --task \"[input options] -i INPUT ... [output options] OUTPUT\" [--task ...]\n"
      "           converts several tasks, N at a time\n"
      "       zentravo-cli dvd list PATH\n"
      "           the titles of a DVD folder or drive\n"
      "       zentravo-cli dvd convert PATH --titles N[,N...] [--audio ID] [--subtitle ID] [profile options]\n"
      "                    [--out DIR] [--overwrite] [-v]\n"
      "           converts DVD titles into one output through the queue\n"
      "       zentravo-cli --version   program and media library versions\n"
      "       zentravo-cli --profiles  the built-in profiles: category and title\n"
      "       zentravo-cli --help      this text\n");
  PrintOptionsCommandHelp();
  PrintConvertCommandHelp();
  std::printf("       zentravo-cli clear     removes the library folders that ended runs left behind\n");
  std::printf("exit status: 0 done, 1 a task failed, 2 bad command line, 130 interrupted\n");
}

int Run(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "options") == 0) return RunOptionsCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "convert") == 0) return RunConvertCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "clear") == 0) return zv::RunProcessEntry({argv + 1, argv + argc}, {});
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return PrintVersion();
  if (argc == 2 && std::strcmp(argv[1], "--profiles") == 0) return PrintProfiles();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintHelp();
    return 0;
  }
  if (argc < 2) {
    PrintHelp();
    return 2;
  }
  if (std::strcmp(argv[1], "dvd") == 0) return zvcli::DvdCommand(std::vector<std::string>(argv + 2, argv + argc));
  return zvcli::EngineCommand(std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace

// Nothing may end the program by an exception: the message reaches the user
// and the run counts as failed.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli: %s\n", e.what());
    return 1;
  }
}
