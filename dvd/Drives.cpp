// Listing the optical drives from sysfs, the mount table and the label links.
#include "Drives.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zv {
namespace {

// The mount table writes blanks and other bytes as octal escapes ("\040").
std::string Unescape(const std::string& AText) {
  std::string text;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '\\' && i + 3 < AText.size() && std::isdigit(static_cast<unsigned char>(AText[i + 1]))) {
      // Three octal digits make one byte: "\040" is 32, a blank. Skipping 3 here and 1 in the loop
      // passes the whole escape.
      text += static_cast<char>(std::stoi(AText.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += AText[i];
    }
  }
  return text;
}

// udev names label links with "\x20"-style escapes.
std::string UnescapeLabel(const std::string& AText) {
  std::string text;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText.compare(i, 2, "\\x") == 0 && i + 3 < AText.size()) {
      // The same step with two hex digits: "\x20" is also 32.
      text += static_cast<char>(std::stoi(AText.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += AText[i];
    }
  }
  return text;
}

}  // namespace

// ARoot goes before the paths that are read, but not before the device names returned. A folder
// that cannot be opened yields no entries instead of an exception.
std::vector<TDVDDrive> OpticalDrives(const std::string& ARoot) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(ARoot + "/sys/block", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sr", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());

  std::vector<TDVDDrive> drives;
  for (const std::string& name : names) {
    const std::string device = "/dev/" + name;
    // Path starts as the device and stays so when the drive is not mounted.
    TDVDDrive drive{"", device};
    std::ifstream mounts(ARoot + "/proc/mounts");
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream fields(line);
      std::string source, target;
      if (fields >> source >> target && source == device) {
        // The first mount of the device wins.
        drive.Path = Unescape(target);
        break;
      }
    }
    std::string label;
    for (const fs::directory_entry& link : fs::directory_iterator(ARoot + "/dev/disk/by-label", error))
      if (fs::read_symlink(link.path(), error).filename() == name) label = UnescapeLabel(link.path().filename().string());
    // A disc labelled FILM in sr0 shows as "DVD drive (/dev/sr0) FILM"; without a label the text
    // ends at the bracket.
    drive.DisplayName = "DVD drive (" + device + ")" + (label.empty() ? "" : " " + label);
    drives.push_back(drive);
  }
  return drives;
}

}  // namespace zv
