// The binding of the DVD plug-in (libdvddec.so): loading it, binding its
// exports, and the title queries the DVD dialog makes. Process-wide: once
// bound, the plug-in stays loaded until the process ends.
#pragma once

#include <stdexcept>
#include <string>

#include "dvd/DvdTitleRecord.h"

namespace zv::dvd {

constexpr const char* DVDPluginFileName = "libdvddec.so";

// The assertion failure of a title query while the plug-in is not bound.
class DvdPluginNotLoaded : public std::logic_error {
 public:
  DvdPluginNotLoaded() : std::logic_error("DVD plug-in library is not loaded.") {}
  const char* Unit() const { return "DVDPlugIn"; }
};

// Loads the engine's media libraries (from the loader's folder), then the
// plug-in from folder (empty: the system search), binds and initialises it.
bool LoadDVDPlugin(const std::string& folder);
bool DVDPluginLoaded();
// The number of titles of a drive or folder; 0 or less when none is readable.
int EnumDVDTitles(const std::string& sourcePath);
// Fills record (zeroed first) for the 0-based title of the source last enumerated.
bool GetDVDTitle(int index, DvdTitleRecord& record);
// What the plug-in found wrong with the source last enumerated (damaged
// files, a failed scan), one line each naming the source; empty when nothing
// was, or when the plug-in cannot tell.
std::string DVDSourceProblems();
// The text of the last binding failure.
std::string DVDPluginError();

}  // namespace zv::dvd
