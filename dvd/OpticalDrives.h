// The machine's optical drives for the DVD dialog's drive list: every
// /dev/srN with its mount point (when mounted) and the disc's label.
#pragma once

#include <string>
#include <vector>

#include "dvd/DvdDialogController.h"

namespace zv::dvd {

// root prefixes /sys, /proc and /dev (tests lay out a tree of their own).
// Display names read "DVD drive (/dev/sr0) LABEL"; Path is the mount point,
// else the device.
std::vector<DvdDrive> OpticalDrives(const std::string& root = "");

}  // namespace zv::dvd
