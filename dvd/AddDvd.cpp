#include "dvd/AddDvd.h"

#include <filesystem>

#include "dvd/DvdPluginBinding.h"
#include "shell/Jobs.h"
#include "shell/MainController.h"

namespace zv::dvd {

std::string DVDPluginFolder(const shell::MainController& main, const std::string& programFolder) {
  std::error_code error;
  // No library folder (the system's libraries): never a relative path, which
  // would look in the working folder.
  return !main.LibraryFolder().empty() &&
                 std::filesystem::exists(std::filesystem::path(main.LibraryFolder()) / DVDPluginFileName, error)
             ? main.LibraryFolder()
             : programFolder;
}

void AddDvd(shell::MainController& main, DvdView& view, const std::string& programFolder, const AddDvdSteps& steps) {
  // The plug-in must find the engine's copies of the media libraries.
  main.EnsureEngineLoaded();
  DvdDialogController dialog(view, PluginDVDSource(), DVDPluginFolder(main, programFolder));
  if (steps.opened && !steps.opened(dialog)) return;
  std::vector<std::string> addresses;
  if (!dialog.SelectDVDTitles(addresses)) return;
  if (steps.chosen) steps.chosen(dialog, addresses.size());
  shell::SourceBatch& batch = main.sourceBatch;
  shell::ResetSourceBatch(batch);
  batch.sources = std::move(addresses);
  batch.duration = dialog.dvdTotalDuration;
  batch.size = dialog.dvdTotalSize;
  batch.isDVD = true;
  batch.dvdSourceName = dialog.dvdSourceName;
  batch.dvdVolumeName = dialog.dvdVolumeName;
  main.AddSources(batch, true);
}

}  // namespace zv::dvd
