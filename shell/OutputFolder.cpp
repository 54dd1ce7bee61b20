/*
 * Works out the user's folders from the environment, the password database and the XDG user-dirs
 * file, and tests folders with stat. The Documents lookup builds on the home folder, so it gives
 * an empty string when no home is found. Nothing is kept between calls.
 */
#include "shell/OutputFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zv::shell {
namespace {

constexpr unsigned ScsiCdromMajor = 11;  // the sr driver's block devices

// A file that cannot be opened gives an empty string, so callers simply find no lines in it.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

std::string DocumentsFolder() {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs = (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::istringstream lines(ReadFile(dirs));
  for (std::string line; std::getline(lines, line);) {
    // XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path.
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    // The size test rejects a line that is the bare key: its last character is the key's own
    // quote, and the length taken below would wrap around.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // The XDG convention points an entry at the home folder itself to switch it off, so such a
    // value falls through to the default.
    if (!value.empty() && value.front() == '/' && value != home && value != home + "/") return value;
  }
  return home + "/Documents";
}

bool IsOnCDROM(const std::string& folder, const std::string& mountInfo) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  if (major(info.st_dev) == ScsiCdromMajor) return true;
  // A mount whose device numbers are the folder's, mounted from /dev/sr*.
  const std::string device = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  std::istringstream lines(mountInfo.empty() ? ReadFile("/proc/self/mountinfo") : mountInfo);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != device) continue;
    // A varying number of optional fields comes before " - ", so type and source are read from
    // behind it rather than by position.
    const size_t separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream rest(line.substr(separator + 3));
    std::string type, source;
    rest >> type >> source;
    if (source.rfind("/dev/sr", 0) == 0) return true;
  }
  return false;
}

std::string WithTrailingDelimiter(std::string folder) {
  // An empty folder stays empty; a slash added here would turn it into the root. "/a//" becomes
  // "/a/".
  if (folder.empty()) return folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  return folder;
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace zv::shell
