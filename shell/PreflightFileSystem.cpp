#include "shell/PreflightFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zv::shell {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

PathKind PreflightFileSystem::Kind(const std::string& path) const {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Other;
}

int PreflightFileSystem::OpenForReading(const std::string& path) const {
  // Non-blocking: a pipe or an empty drive must not hold the check up.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return file.Valid() ? 0 : errno;
}

int PreflightFileSystem::MakeFileIn(const std::string& folder) const {
  // Permission bits say nothing to root, and a folder such as /proc refuses
  // files whatever its bits say: only making one tells.
  int error = 0;
  {
    const Descriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.Valid()) return 0;
    error = errno;
  }
  // A file system without unnamed files gets a named one, removed at once.
  if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return error;
  std::string name = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + ".zentravo-probe-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const Descriptor named(::mkostemp(buffer.data(), O_CLOEXEC));
  if (!named.Valid()) return errno;
  ::unlink(buffer.data());
  return 0;
}

int64_t PreflightFileSystem::FileSize(const std::string& path) const {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

std::optional<FreeRoom> PreflightFileSystem::FreeSpace(const std::string& folder) const {
  struct statvfs room {};
  struct stat info {};
  if (::statvfs(folder.c_str(), &room) != 0 || ::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FreeRoom{static_cast<uint64_t>(info.st_dev), static_cast<int64_t>(room.f_bavail * room.f_frsize)};
}

}  // namespace zv::shell
