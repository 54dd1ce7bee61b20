#include "shell/CarriedLibraries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern "C" {
#include <libavcodec/version.h>
#include <libavdevice/version.h>
#include <libavfilter/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "resources/Resources.h"

#ifndef ZV_SDL_FILE
#define ZV_SDL_FILE "libSDL2-2.0.so.0"
#endif

namespace zv::shell {
namespace {

constexpr const char* FolderPrefix = "zentravo-";

std::string SoName(const char* base, int major) { return "lib" + std::string(base) + ".so." + std::to_string(major); }

// Field 22 of /proc/PID/stat: when the process started, in clock ticks since
// boot. With the id it names a process even after ids were reused.
std::string StartTime(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  size_t pos = close + 2;  // field 3
  for (int field = 3; field < 22 && pos != std::string::npos; ++field) {
    pos = text.find(' ', pos);
    if (pos != std::string::npos) ++pos;
  }
  if (pos == std::string::npos) return {};
  return text.substr(pos, text.find(' ', pos) - pos);
}

bool ParseFolderName(const std::string& name, pid_t& givenPid, std::string& start) {
  if (name.rfind(FolderPrefix, 0) != 0) return false;
  const size_t pidStart = std::strlen(FolderPrefix);
  const size_t pidEnd = name.find('-', pidStart);
  if (pidEnd == std::string::npos || pidEnd == pidStart) return false;
  const size_t startEnd = name.find('-', pidEnd + 1);
  if (startEnd == std::string::npos || startEnd == pidEnd + 1 || name.size() != startEnd + 7) return false;
  const std::string pid = name.substr(pidStart, pidEnd - pidStart);
  start = name.substr(pidEnd + 1, startEnd - pidEnd - 1);
  if (pid.find_first_not_of("0123456789") != std::string::npos ||
      start.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
    return false;
  givenPid = static_cast<pid_t>(std::stol(pid));
  return givenPid > 0;
}

bool SameExecutable(pid_t pid) {
  struct stat mine {
  }, theirs{};
  return stat("/proc/self/exe", &mine) == 0 && stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

}  // namespace

const std::array<CarriedLibrary, 10>& CarriedLibraries() {
  static const std::array<CarriedLibrary, 10> table = {{
      {"AVCODEC", SoName("avcodec", LIBAVCODEC_VERSION_MAJOR)},
      {"AVDEVICE", SoName("avdevice", LIBAVDEVICE_VERSION_MAJOR)},
      {"AVFILTER", SoName("avfilter", LIBAVFILTER_VERSION_MAJOR)},
      {"AVFORMAT", SoName("avformat", LIBAVFORMAT_VERSION_MAJOR)},
      {"AVUTIL", SoName("avutil", LIBAVUTIL_VERSION_MAJOR)},
      {"MYUTIL", "libmyutil.so"},
      {"SWSCALE", SoName("swscale", LIBSWSCALE_VERSION_MAJOR)},
      {"SWRESAMPLE", SoName("swresample", LIBSWRESAMPLE_VERSION_MAJOR)},
      {"SDL", ZV_SDL_FILE},
      {"DVDDEC", "libdvddec.so"},
  }};
  return table;
}

std::string UserTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  struct stat info {};
  std::string folder = dir && *dir == '/' && stat(dir, &info) == 0 && S_ISDIR(info.st_mode) ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string CreateLibraryFolder(const std::string& tempFolder, std::string& error) {
  std::string name = tempFolder + "/" + FolderPrefix + std::to_string(getpid()) + "-" + StartTime(getpid()) + "-XXXXXX";
  if (!mkdtemp(name.data())) {  // mode 0700
    error = "Cannot create the library folder in " + tempFolder + ": " + std::strerror(errno);
    return {};
  }
  return name;
}

// Written under a temporary name and renamed, so that a reader never sees a
// half-written library and a file of that name is replaced, not rewritten.
bool ExtractLibrary(const std::string& folder, const char* resourceName, const std::string& fileName,
                    std::string& error) {
  const resources::Resource* resource = resources::FindResource(resourceName);
  const std::string path = folder + "/" + fileName;
  if (!resource) {
    error = std::string("No resource ") + resourceName + " in the program";
    return false;
  }
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "Cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const unsigned char* data = resource->data;
  uint64_t left = resource->size;
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<uint64_t>(written);
  }
  const int writeError = left ? (errno ? errno : EIO) : 0;
  // Read once: the copy in our memory would only add to the process's size.
  resources::ReleasePages(*resource);
  fchmod(fd, 0700);
  if (close(fd) != 0 || writeError || rename(temp.c_str(), path.c_str()) != 0) {
    error = "Cannot write " + path + ": " + std::strerror(writeError ? writeError : errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

std::vector<std::string> ExtractCarriedLibraries(const std::string& folder) {
  std::vector<std::string> errors;
  for (const CarriedLibrary& library : CarriedLibraries()) {
    if (!resources::FindResource(library.resourceName)) continue;
    std::string error;
    if (!ExtractLibrary(folder, library.resourceName, library.fileName, error)) errors.push_back(error);
  }
  return errors;
}

void DeleteCarriedLibraries(const std::string& folder) {
  for (const CarriedLibrary& library : CarriedLibraries()) unlink((folder + "/" + library.fileName).c_str());
}

void RemoveLibraryFolder(const std::string& folder) {
  if (folder.empty()) return;
  DeleteCarriedLibraries(folder);
  rmdir(folder.c_str());
}

bool LibraryFolderOwnerRuns(const std::string& folderName) {
  pid_t pid = 0;
  std::string start;
  if (!ParseFolderName(folderName, pid, start)) return false;
  return StartTime(pid) == start;
}

void ClearStart(const std::string& tempFolder) {
  // The copy that started us is usually still ending; give it a moment.
  const pid_t parent = getppid();
  if (parent > 1 && SameExecutable(parent)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (kill(parent, 0) == 0 && getppid() == parent && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  DIR* dir = opendir(tempFolder.c_str());
  if (!dir) return;
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(dir)) {
    pid_t pid = 0;
    std::string start;
    if (!ParseFolderName(entry->d_name, pid, start)) continue;
    struct stat info {};
    // Only real folders of this user: a name alone proves nothing in a
    // folder everyone can write.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != getuid())
      continue;
    if (!LibraryFolderOwnerRuns(entry->d_name)) leftovers.push_back(tempFolder + "/" + entry->d_name);
  }
  closedir(dir);
  for (const std::string& folder : leftovers) RemoveLibraryFolder(folder);
}

}  // namespace zv::shell
