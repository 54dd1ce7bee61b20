// Listing the optical drives from sysfs, the mount table and the label links.
#include "dvd/OpticalDrives.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zv::dvd {
namespace {

// The mount table writes blanks and other bytes as octal escapes ("\040").
std::string Unescape(const std::string& givenText) {
  std::string text;
  for (size_t i = 0; i < givenText.size(); ++i) {
    // Needs three more characters after the backslash; a shorter tail is copied as it stands.
    if (givenText[i] == '\\' && i + 3 < givenText.size() &&
        std::isdigit(static_cast<unsigned char>(givenText[i + 1]))) {
      text += static_cast<char>(std::stoi(givenText.substr(i + 1, 3), nullptr, 8));
      // Together with the loop's own step this skips all four characters, so "MY\040DISC" becomes
      // "MY DISC".
      i += 3;
    } else {
      text += givenText[i];
    }
  }
  return text;
}

// udev names label links with "\x20"-style escapes.
std::string UnescapeLabel(const std::string& givenText) {
  std::string text;
  for (size_t i = 0; i < givenText.size(); ++i) {
    if (givenText.compare(i, 2, "\\x") == 0 && i + 3 < givenText.size()) {
      // Two hex digits follow the "\x": "20" gives 32, a blank.
      text += static_cast<char>(std::stoi(givenText.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += givenText[i];
    }
  }
  return text;
}

}  // namespace

std::vector<DvdDrive> OpticalDrives(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop, and so an empty list,
  // instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(root + "/sys/block", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sr", 0) == 0) names.push_back(name);
  }
  // Directory order is unspecified; sorting keeps the drive list the same from call to call.
  std::sort(names.begin(), names.end());

  std::vector<DvdDrive> drives;
  for (const std::string& name : names) {
    const std::string device = "/dev/" + name;
    // The device path stands unless a mount is found below. It carries no root prefix, even when
    // the lookups do.
    DvdDrive drive{"", device};
    std::ifstream mounts(root + "/proc/mounts");
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream fields(line);
      std::string source, target;
      // The whole name must match, so sr1 does not pick up sr10. The first mount wins.
      if (fields >> source >> target && source == device) {
        // Unescaping waits until the line is split, since a blank in the mount point would
        // otherwise end the field early.
        drive.path = Unescape(target);
        break;
      }
    }
    std::string label;
    for (const fs::directory_entry& link : fs::directory_iterator(root + "/dev/disk/by-label", error))
      if (fs::read_symlink(link.path(), error).filename() == name)
        label = UnescapeLabel(link.path().filename().string());
    drive.displayName = "DVD drive (" + device + ")" + (label.empty() ? "" : " " + label);
    drives.push_back(drive);
  }
  return drives;
}

}  // namespace zv::dvd
