#include "StagedOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "FFApi.h"
#include "FFUtils.h"

namespace zv {
namespace {

constexpr const char* TempSuffix = ".zvpart";
constexpr size_t RandomLength = 8;

// A protocol name as the libraries recognise one in front of ":".
bool IsProtocolChar(char AChar) {
  return std::isalnum(static_cast<unsigned char>(AChar)) || AChar == '+' || AChar == '-' || AChar == '.';
}

std::string FolderOf(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : APath.substr(0, slash);
}

std::string NameOf(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

size_t NameMax(const std::string& AFolder) {
  const long max = pathconf(AFolder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : 255;
}

// The final name, cut (at a character boundary) so that the temporary name
// made from it fits the folder's limit.
std::string TempStem(const std::string& AName, size_t ANameMax) {
  const size_t room = ANameMax - (2 + RandomLength + std::strlen(TempSuffix));
  std::string stem = AName.substr(0, std::min(AName.size(), room));
  while (stem.size() < AName.size() && !stem.empty() && (static_cast<unsigned char>(AName[stem.size()]) & 0xC0) == 0x80)
    stem.pop_back();
  return stem;
}

bool IsTempOf(const std::string& AEntry, const std::string& APrefix) {
  const size_t suffix = std::strlen(TempSuffix);
  return AEntry.size() == APrefix.size() + RandomLength + suffix && AEntry.starts_with(APrefix) &&
         AEntry.ends_with(TempSuffix);
}

// Temporary files of this name that no running conversion holds any more: a
// killed run left them. A live one keeps its lock.
void RemoveStale(const std::string& AFolder, const std::string& APrefix) {
  DIR* folder = opendir(AFolder.c_str());
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    if (!IsTempOf(entry->d_name, APrefix)) continue;
    const int fd = openat(dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirfd(folder), entry->d_name, 0);
    close(fd);
  }
  closedir(folder);
}

std::string RandomName() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
  std::string name;
  for (size_t i = 0; i < RandomLength; ++i) name += letters[pick(generator)];
  return name;
}

// An absolute path with "." and ".." gone and the symlinks of its existing
// folders resolved.
std::string NormalPath(const std::string& APath) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(APath, error);
  if (error) path = APath;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return (error ? path.lexically_normal() : resolved).string();
}

int MoveNoReplace(const char* AFrom, const char* ATo) {
  if (renameat2(AT_FDCWD, AFrom, AT_FDCWD, ATo, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -errno;
  // File systems without the flag: a hard link fails on an existing name too.
  if (link(AFrom, ATo) == 0) {
    unlink(AFrom);
    return 0;
  }
  return -errno;
}

}  // namespace

std::string LocalPathOf(const std::string& AUrl) {
  if (AUrl.starts_with("file:")) return AUrl.substr(5);
  if (AUrl.empty() || AUrl == "-") return {};
  size_t length = 0;
  while (length < AUrl.size() && IsProtocolChar(AUrl[length])) ++length;
  if (length > 0 && length < AUrl.size() && AUrl[length] == ':') return {};
  return AUrl;
}

bool SameFile(const std::string& AUrlA, const std::string& AUrlB) {
  const std::string a = LocalPathOf(AUrlA), b = LocalPathOf(AUrlB);
  if (a.empty() || b.empty()) return false;
  struct stat infoA {}, infoB {};
  const bool existsA = stat(a.c_str(), &infoA) == 0, existsB = stat(b.c_str(), &infoB) == 0;
  if (existsA && existsB) return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
  if (existsA != existsB) return false;
  return NormalPath(a) == NormalPath(b);
}

int TStagedOutput::Prepare(const std::string& AUrl, const AVOutputFormat* AFormat, std::string& AError) {
  Discard();
  FUrl = AUrl;
  FFinal = LocalPathOf(AUrl);
  FCreatedInPlace = false;
  if (FFinal.empty() || (AFormat && (AFormat->flags & (AVFMT_NOFILE | AVFMT_NEEDNUMBER)))) return 0;

  const std::string folder = FolderOf(FFinal);
  const std::string name = NameOf(FFinal);
  const size_t nameMax = NameMax(folder);
  if (name.size() > nameMax) {
    AError = ErrorText(AUrl, AVERROR(ENAMETOOLONG));
    return AVERROR(ENAMETOOLONG);
  }
  struct stat info {};
  const bool exists = lstat(FFinal.c_str(), &info) == 0;
  if (exists) {
    if (!S_ISREG(info.st_mode)) return 0;  // a symlink, pipe or device: written through as it is
    // A file the user may not write stays protected, as an open would keep it.
    if (access(FFinal.c_str(), W_OK) != 0) {
      const int code = AVERROR(errno);
      AError = ErrorText(AUrl, code);
      return code;
    }
  } else if (errno != ENOENT) {
    return 0;  // the library's own open tells what is wrong
  }

  const std::string prefix = "." + TempStem(name, nameMax) + ".";
  RemoveStale(folder, prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = (folder == "/" ? "" : folder) + "/" + prefix + RandomName() + TempSuffix;
    // The mode of a plain output: 0666 less the umask.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int code = AVERROR(errno);
      AError = ErrorText(AUrl, code);
      return code;
    }
    flock(fd, LOCK_EX);
    // A file that is replaced keeps its permissions, as a file written over would.
    if (exists) fchmod(fd, info.st_mode & 0777);
    FLockFd = fd;
    FTemp = temp;
    return 0;
  }
  AError = ErrorText(AUrl, AVERROR(EEXIST));
  return AVERROR(EEXIST);
}

int TStagedOutput::ReopenHook(AVFormatContext* AContext, AVIOContext** APb, const char* AUrl, int AFlags,
                              AVDictionary** AOptions) {
  auto* self = static_cast<TStagedOutput*>(AContext->opaque);
  const char* url = self->Staged() && AUrl && self->FUrl == AUrl ? self->FTemp.c_str() : AUrl;
  return self->FDefaultIoOpen(AContext, APb, url, AFlags, AOptions);
}

void TStagedOutput::Redirect(AVFormatContext* AContext) {
  if (!Staged() || AContext->io_open == &ReopenHook) return;
  FDefaultIoOpen = AContext->io_open;
  AContext->opaque = this;
  AContext->io_open = &ReopenHook;
}

int TStagedOutput::Commit(bool ANoReplace, std::string& AError) {
  if (!Staged()) return 0;
  const int ret = ANoReplace ? MoveNoReplace(FTemp.c_str(), FFinal.c_str())
                             : (std::rename(FTemp.c_str(), FFinal.c_str()) == 0 ? 0 : -errno);
  if (ret == -EEXIST) {
    AError = Fmt("File '%s' already exists. Exiting.", FUrl.c_str());
  } else if (ret < 0) {
    AError = Fmt("Could not give the finished output its name %s: %s", FUrl.c_str(), std::strerror(-ret));
  }
  if (ret < 0) return ret;
  FTemp.clear();
  close(FLockFd);
  FLockFd = -1;
  return 0;
}

void TStagedOutput::Discard() {
  if (!FTemp.empty()) unlink(FTemp.c_str());
  FTemp.clear();
  if (FLockFd >= 0) close(FLockFd);
  FLockFd = -1;
}

}  // namespace zv
