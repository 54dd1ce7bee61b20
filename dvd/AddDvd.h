// "Add DVD" of the main window: the DVD dialog over a view, its ticked
// titles as one add of DVD sources (one joined job).
#pragma once

#include <functional>
#include <string>

#include "dvd/DvdDialogController.h"

namespace zv::shell {
class MainController;
}  // namespace zv::shell

namespace zv::dvd {

// The plug-in's folder: the library folder when the plug-in is carried
// there, else programFolder.
std::string DVDPluginFolder(const shell::MainController& main, const std::string& programFolder);

// opened runs once the dialog is made (before it is shown); false ends the
// command there. chosen runs with the dialog's results before they are added.
struct AddDvdSteps {
  std::function<bool(DvdDialogController&)> opened;
  std::function<void(const DvdDialogController&, size_t titles)> chosen;
};

void AddDvd(shell::MainController& main, DvdView& view, const std::string& programFolder,
            const AddDvdSteps& steps = {});

}  // namespace zv::dvd
