// The output folder's places and checks on Linux: the home folder, the
// user's Documents folder (XDG user dirs), and whether a folder lies on a
// CD-ROM drive (/dev/sr*).
#pragma once

#include <string>

namespace zv::shell {

// $HOME, else the password database's home; empty when neither is known.
std::string HomeFolder();

// XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs, else ~/Documents; empty
// when the home folder is not known.
std::string DocumentsFolder();

// Whether folder is on a file system mounted from a CD-ROM drive, judged by
// mountInfo (the text of /proc/self/mountinfo when empty).
bool IsOnCDROM(const std::string& folder, const std::string& mountInfo = {});

// folder with exactly one trailing "/".
std::string WithTrailingDelimiter(std::string folder);

bool FolderExists(const std::string& path);

}  // namespace zv::shell
