/*
 * Gives the process a folder of its own with the shared libraries the program carries as
 * resources, and removes such folders again. CreateLibraryFolder makes the folder,
 * ExtractCarriedLibraries fills it with links to matching system files or with written copies,
 * VerifyLinkedLibraries checks the links again before loading, and RemoveLibraryFolder empties and
 * removes it. Writing, checking and deleting walk the same table from CarriedLibraries. The
 * folder's name carries the process id and start time, which lets ClearStart in a later process
 * tell leftovers from folders still in use.
 */
#include "shell/CarriedLibraries.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

// CreateLibraryFolder builds names with this prefix and ParseFolderName recognises them by it;
// folders made with another prefix would not be found by ClearStart.
constexpr const char* FolderPrefix = "zentravo-";

std::string SoName(const char* base, int major) { return "lib" + std::string(base) + ".so." + std::to_string(major); }

// Field 22 of /proc/PID/stat: when the process started, in clock ticks since
// boot. With the id it names a process even after ids were reused.
std::string StartTime(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Field 2 is the command name in parentheses, which may itself hold spaces and parentheses, so
  // counting starts behind the last ")".
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  size_t pos = close + 2;  // field 3
  // Each round moves past one space: 19 rounds lead from field 3 to field 22.
  for (int field = 3; field < 22 && pos != std::string::npos; ++field) {
    pos = text.find(' ', pos);
    if (pos != std::string::npos) ++pos;
  }
  if (pos == std::string::npos) return {};
  return text.substr(pos, text.find(' ', pos) - pos);
}

// Takes apart PREFIX, process id, "-", start time, "-", six characters, the form
// CreateLibraryFolder gives. The outputs are meaningful only when it returns true.
bool ParseFolderName(const std::string& name, pid_t& givenPid, std::string& start) {
  if (name.rfind(FolderPrefix, 0) != 0) return false;
  const size_t pidStart = std::strlen(FolderPrefix);
  const size_t pidEnd = name.find('-', pidStart);
  if (pidEnd == std::string::npos || pidEnd == pidStart) return false;
  const size_t startEnd = name.find('-', pidEnd + 1);
  // The 7 is the dash and the six characters mkdtemp fills in. With "4321-987654-Ab12Cd" after the
  // 9-character prefix, the second dash is at 20 and the size must be 27.
  if (startEnd == std::string::npos || startEnd == pidEnd + 1 || name.size() != startEnd + 7) return false;
  const std::string pid = name.substr(pidStart, pidEnd - pidStart);
  start = name.substr(pidEnd + 1, startEnd - pidEnd - 1);
  // At most nine digits keep the number within a 32-bit pid_t, and std::stol cannot throw on it.
  if (pid.find_first_not_of("0123456789") != std::string::npos ||
      start.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
    return false;
  givenPid = static_cast<pid_t>(std::stol(pid));
  return givenPid > 0;
}

// Compares device and inode of the two running images, so it holds whatever path each was started
// by. A process whose exe link cannot be followed counts as different.
bool SameExecutable(pid_t pid) {
  struct stat mine {
  }, theirs{};
  return stat("/proc/self/exe", &mine) == 0 && stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// Bytes [offset, offset + length) of an ELF image; empty when out of range.
using ImageReader = std::function<std::string(uint64_t offset, uint64_t length)>;

// The GNU build id note of an ELF image, or empty.
std::string BuildId(const ImageReader& read) {
  const std::string header = read(0, sizeof(Elf64_Ehdr));
  if (header.size() != sizeof(Elf64_Ehdr) || header.compare(0, SELFMAG, ELFMAG) != 0) return {};
  Elf64_Ehdr ehdr{};
  std::memcpy(&ehdr, header.data(), sizeof ehdr);
  // The header's fields are read as 64-bit structures below, so other classes and entry sizes are
  // refused. The limit of 64 entries bounds the table that is read.
  if (ehdr.e_ident[EI_CLASS] != ELFCLASS64 || ehdr.e_phentsize != sizeof(Elf64_Phdr) || ehdr.e_phnum > 64) return {};
  const std::string table = read(ehdr.e_phoff, uint64_t{ehdr.e_phnum} * sizeof(Elf64_Phdr));
  for (size_t i = 0; i + sizeof(Elf64_Phdr) <= table.size(); i += sizeof(Elf64_Phdr)) {
    Elf64_Phdr phdr{};
    std::memcpy(&phdr, table.data() + i, sizeof phdr);
    // An image can have several note segments; each is searched until one holds the id. The size
    // limit keeps a damaged header from asking for a huge read.
    if (phdr.p_type != PT_NOTE || phdr.p_filesz > 65536) continue;
    const std::string notes = read(phdr.p_offset, phdr.p_filesz);
    for (size_t at = 0; at + sizeof(Elf64_Nhdr) <= notes.size();) {
      Elf64_Nhdr note{};
      std::memcpy(&note, notes.data() + at, sizeof note);
      // Name and descriptor are each padded to 4 bytes. A name of 4 and an id of 20 bytes after
      // the 12-byte note header put the next note 36 bytes further on.
      const size_t name = at + sizeof note, desc = name + (note.n_namesz + 3) / 4 * 4;
      const size_t next = desc + (note.n_descsz + 3) / 4 * 4;
      if (next > notes.size()) break;
      // The name's length of 4 counts its closing zero byte, hence the explicit length for the
      // literal.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && notes.compare(name, 4, std::string("GNU\0", 4)) == 0)
        return notes.substr(desc, note.n_descsz);
      at = next;
    }
  }
  return {};
}

// Only the owner may change it, and the owner is root or us. In a sticky
// folder such as /tmp others may add names but not replace ours.
bool OwnedSafely(const struct stat& info) {
  const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return (info.st_uid == 0 || info.st_uid == geteuid()) &&
         (!othersWrite || (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0));
}

// The file and every folder above it: a folder others can write to would
// let them put another file under the name.
bool TrustedPath(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !OwnedSafely(info)) return false;
  // Climbs from the file's folder to the root and fails at the first folder that does not pass.
  // The path should be absolute with its links resolved, as SameTrustedFile passes it; otherwise
  // the folders that links lead through would not be looked at.
  for (std::filesystem::path folder = path.parent_path();; folder = folder.parent_path()) {
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !OwnedSafely(info)) return false;
    if (folder == folder.root_path()) return true;
  }
}

// Links path to target: made under another name and renamed, so that a
// file of that name is replaced at once. The folder is ours alone.
bool LinkLibrary(const std::string& target, const std::string& path) {
  const std::string temp = path + ".link";
  // symlink fails when the name exists, so a link left by an interrupted attempt has to go first.
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0) return false;
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself; stat would report the file it points to.
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

bool SameTrustedFile(const resources::Resource& resource, const std::string& path) {
  constexpr uint64_t Page = 4096;
  std::error_code error;
  // Links are resolved first, so that the ownership check covers the folders the file really lies
  // in.
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error || !TrustedPath(real)) return false;
  const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Equal sizes are required before any content is read; the offsets of the last page below are
  // computed from the resource's size and rely on this.
  bool same = fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == resource.size;
  if (same) {
    const ImageReader fromFile = [fd](uint64_t offset, uint64_t length) {
      std::string bytes(length, '\0');
      const ssize_t got = pread(fd, bytes.data(), length, static_cast<off_t>(offset));
      // A short or failed read becomes an empty string, which BuildId and the page comparison then
      // treat as no match.
      return got == static_cast<ssize_t>(length) ? bytes : std::string();
    };
    const ImageReader fromResource = [&resource](uint64_t offset, uint64_t length) {
      // Written as a subtraction because offset + length could overflow; the first test keeps the
      // subtraction from wrapping.
      if (offset > resource.size || length > resource.size - offset) return std::string();
      return std::string(reinterpret_cast<const char*>(resource.data) + offset, length);
    };
    const std::string id = BuildId(fromResource);
    // For 10000 bytes the edge is 4096 and the last read starts at 5904. Below one page the edge
    // is the whole size, so the offset cannot go negative.
    const uint64_t edge = std::min(Page, resource.size);
    // A resource without a build id never matches, so it ends up written as a copy. The cheap id
    // comparison comes before the pages.
    same = !id.empty() && id == BuildId(fromFile) && fromFile(0, edge) == fromResource(0, edge) &&
           fromFile(resource.size - edge, edge) == fromResource(resource.size - edge, edge);
  }
  close(fd);
  // Only a few pages were read; they need not stay in our memory.
  resources::ReleasePages(resource);
  return same;
}

const std::array<CarriedLibrary, 10>& CarriedLibraries() {
  // The version numbers come from the headers the program is compiled with: a major version of 60
  // gives "libavcodec.so.60". A new row also needs the array size changed here and in the header.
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
  // A relative TMPDIR is ignored, as its meaning would change with the working directory. The loop
  // below turns "/var/tmp//" into "/var/tmp" but leaves a lone "/".
  std::string folder = dir && *dir == '/' && stat(dir, &info) == 0 && S_ISDIR(info.st_mode) ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string CreateLibraryFolder(const std::string& tempFolder, std::string& error) {
  // ParseFolderName has to accept this name, so a change of the form must be made in both places.
  // mkdtemp replaces the six X in the string itself.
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
  // The file is created in the same folder as its final name, because rename works only within one
  // file system.
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "Cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const unsigned char* data = resource->data;
  uint64_t left = resource->size;
  // write may take only part of the data, so the loop continues from where it stopped; an
  // interrupted call is repeated.
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<uint64_t>(written);
  }
  // Saved now, since the calls that follow may change errno. A write that took nothing without
  // setting an error is reported as EIO.
  const int writeError = left ? (errno ? errno : EIO) : 0;
  // Read once: the copy in our memory would only add to the process's size.
  resources::ReleasePages(*resource);
  // mkstemp creates the file with mode 0600; this adds the owner's execute bit.
  fchmod(fd, 0700);
  // close comes first so that the descriptor is released on failure too, and rename is reached
  // only when everything was written.
  if (close(fd) != 0 || writeError || rename(temp.c_str(), path.c_str()) != 0) {
    error = "Cannot write " + path + ": " + std::strerror(writeError ? writeError : errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

std::vector<std::string> ExtractCarriedLibraries(const std::string& folder, const std::string& systemFolder) {
  std::vector<std::string> errors;
  for (const CarriedLibrary& library : CarriedLibraries()) {
    const resources::Resource* resource = resources::FindResource(library.resourceName);
    if (!resource) continue;
    if (!systemFolder.empty()) {
      const std::string system = systemFolder + "/" + library.fileName;
      std::error_code error;
      const std::string real = std::filesystem::canonical(system, error).string();
      // The link points to the resolved file, not to the system folder's own link. If any of the
      // three steps fails, the library is written as a copy instead.
      if (!error && SameTrustedFile(*resource, real) && LinkLibrary(real, folder + "/" + library.fileName)) continue;
    }
    std::string error;
    // One failure does not stop the rest; the caller gets a text for each row that could not be
    // written.
    if (!ExtractLibrary(folder, library.resourceName, library.fileName, error)) errors.push_back(error);
  }
  return errors;
}

std::vector<std::string> VerifyLinkedLibraries(const std::string& folder) {
  std::vector<std::string> errors;
  if (folder.empty()) return errors;
  for (const CarriedLibrary& library : CarriedLibraries()) {
    const std::string path = folder + "/" + library.fileName;
    const resources::Resource* resource = resources::FindResource(library.resourceName);
    // Written copies are left alone; only links are compared again. A link whose target is gone
    // fails SameTrustedFile and is replaced too. The rename in ExtractLibrary replaces the link
    // and leaves its target untouched.
    if (!resource || !IsLink(path) || SameTrustedFile(*resource, path)) continue;
    std::string error;
    if (!ExtractLibrary(folder, library.resourceName, library.fileName, error)) errors.push_back(error);
  }
  return errors;
}

void DeleteCarriedLibraries(const std::string& folder) {
  // unlink removes a link, not the system library behind it.
  for (const CarriedLibrary& library : CarriedLibraries()) unlink((folder + "/" + library.fileName).c_str());
}

void RemoveLibraryFolder(const std::string& folder) {
  // With an empty name the paths below would start at the root folder.
  if (folder.empty()) return;
  DeleteCarriedLibraries(folder);
  // rmdir fails on a folder that still holds something, so files outside the table keep it in
  // place.
  rmdir(folder.c_str());
}

bool LibraryFolderOwnerRuns(const std::string& folderName) {
  pid_t pid = 0;
  std::string start;
  if (!ParseFolderName(folderName, pid, start)) return false;
  // An ended process yields an empty start time, which cannot match because ParseFolderName
  // demands at least one digit. A reused id shows a different start time.
  return StartTime(pid) == start;
}

void ClearStart(const std::string& tempFolder) {
  // The copy that started us is usually still ending; give it a moment.
  const pid_t parent = getppid();
  // A parent id of 1 means the starter has already ended and init took over.
  if (parent > 1 && SameExecutable(parent)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // When the parent ends, getppid changes, which stops the wait even if the id is reused. A
    // parent still running after five seconds keeps its folder, as LibraryFolderOwnerRuns finds it
    // alive.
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
  // Removal waits until the listing is closed, so the folder is not changed while it is being
  // read.
  for (const std::string& folder : leftovers) RemoveLibraryFolder(folder);
}

}  // namespace zv::shell
