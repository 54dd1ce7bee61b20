/*
 * Runs the DVD dialog over a view and queues the ticked titles as one batch. The engine is loaded
 * first, then the dialog fills the address list, and its totals and names go into the main
 * window's shared PassData for AddSources.
 */
#include "AddDVD.h"

#include <filesystem>

#include "DVDPlugIn.h"
#include "Jobs.h"
#include "mainU.h"

namespace zv {

std::string DVDPluginFolder(const TfrmMain& AMain, const std::string& AProgramFolder) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(AMain.LibraryFolder()) / DVDPluginFileName, error)
             ? AMain.LibraryFolder()
             : AProgramFolder;
}

void AddDVD(TfrmMain& AMain, TDVDView& AView, const std::string& AProgramFolder, const TAddDVDSteps& ASteps) {
  // The plug-in must find the engine's copies of the media libraries.
  AMain.EnsureEngineLoaded();
  TfrmDVD dialog(AView, PluginDVDSource(), DVDPluginFolder(AMain, AProgramFolder));
  if (ASteps.Opened && !ASteps.Opened(dialog)) return;
  std::vector<std::string> addresses;
  if (!dialog.SelectDVDTitles(addresses)) return;
  if (ASteps.Chosen) ASteps.Chosen(dialog, addresses.size());
  TPassData& pass = AMain.PassData;
  // Reset before filling, so nothing from an earlier add stays in the shared record.
  ResetPassData(pass);
  pass.Sources = std::move(addresses);
  pass.Duration = dialog.DVDTotalDuration;
  pass.Size = dialog.DVDTotalSize;
  pass.IsDVD = true;
  pass.DVDSourceName = dialog.DVDSourceName;
  pass.DVDVolumeName = dialog.DVDVolumeName;
  AMain.AddSources(pass, true);
}

}  // namespace zv
