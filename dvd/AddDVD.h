// "Add DVD" of the main window: the DVD dialog over a view, its ticked
// titles as one add of DVD sources (one joined job).
#pragma once

#include <functional>
#include <string>

#include "dvd_u.h"

namespace zv {

class TfrmMain;

// The plug-in's folder: the library folder when the plug-in is carried
// there, else AProgramFolder.
std::string DVDPluginFolder(const TfrmMain& AMain, const std::string& AProgramFolder);

// AOpened runs once the dialog is made (before it is shown); false ends the
// command there. AChosen runs with the dialog's results before they are added.
struct TAddDVDSteps {
  std::function<bool(TfrmDVD&)> Opened;
  std::function<void(const TfrmDVD&, size_t ATitles)> Chosen;
};

void AddDVD(TfrmMain& AMain, TDVDView& AView, const std::string& AProgramFolder, const TAddDVDSteps& ASteps = {});

}  // namespace zv
