/*
 * Writes an output under a hidden temporary name and moves it into place at the end. Prepare
 * decides whether an address is staged, clears stale files, then creates and locks the temporary
 * one. Redirect then lets the muxer's context reopen the same file, and Commit renames it or
 * Discard removes it. The open descriptor serves only as a lock: other runs read it as a sign that
 * the file is in use, so it is held until the temporary name is gone.
 */
#include "engine/core/StagedOutput.h"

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

#include "engine/MediaApi.h"
#include "engine/MediaUtils.h"

namespace zv::engine {
namespace {

constexpr const char* TempSuffix = ".zvpart";
constexpr size_t RandomLength = 8;

// A protocol name as the libraries recognise one in front of ":".
bool IsProtocolChar(char character) {
  return std::isalnum(static_cast<unsigned char>(character)) || character == '+' || character == '-' ||
         character == '.';
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t NameMax(const std::string& folder) {
  const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : 255;
}

// The final name, cut (at a character boundary) so that the temporary name
// made from it fits the folder's limit.
std::string TempStem(const std::string& name, size_t nameMax) {
  // Two dots, 8 random characters and the 7 of the suffix take 17, so a limit of 255 leaves 238
  // bytes.
  const size_t room = nameMax - (2 + RandomLength + std::strlen(TempSuffix));
  std::string stem = name.substr(0, std::min(name.size(), room));
  // A first dropped byte of the form 10xxxxxx means the cut fell inside a UTF-8 character, so
  // bytes go until the cut stands before a lead byte.
  while (stem.size() < name.size() && !stem.empty() && (static_cast<unsigned char>(name[stem.size()]) & 0xC0) == 0x80)
    stem.pop_back();
  return stem;
}

bool IsTempOf(const std::string& entry, const std::string& prefix) {
  const size_t suffix = std::strlen(TempSuffix);
  // The exact length keeps other outputs apart: for "a" the prefix ".a." also begins the temporary
  // names of "a.b", but those are two characters longer.
  return entry.size() == prefix.size() + RandomLength + suffix && entry.starts_with(prefix) &&
         entry.ends_with(TempSuffix);
}

// Temporary files of this name that no running conversion holds any more: a
// killed run left them. A live one keeps its lock.
void RemoveStale(const std::string& givenFolder, const std::string& prefix) {
  DIR* folder = opendir(givenFolder.c_str());
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    if (!IsTempOf(entry->d_name, prefix)) continue;
    // O_NOFOLLOW refuses symlinks, and O_NONBLOCK keeps a pipe of that name from blocking the
    // open.
    const int fd = openat(dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // Only the user's own regular files go. LOCK_NB fails at once where a live run holds the lock,
    // and that file stays.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirfd(folder), entry->d_name, 0);
    close(fd);
  }
  closedir(folder);
}

std::string RandomName() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // The bounds are inclusive and sizeof counts the closing zero: 63 - 2 = 61 is the index of the
  // last letter.
  std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
  std::string name;
  for (size_t i = 0; i < RandomLength; ++i) name += letters[pick(generator)];
  return name;
}

// An absolute path with "." and ".." gone and the symlinks of its existing
// folders resolved.
std::string NormalPath(const std::string& givenPath) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(givenPath, error);
  if (error) path = givenPath;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return (error ? path.lexically_normal() : resolved).string();
}

int MoveNoReplace(const char* from, const char* to) {
  // The kernel checks and renames in one step, so no file can appear in between. An existing name
  // gives -EEXIST here and from the link below.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -errno;
  // File systems without the flag: a hard link fails on an existing name too.
  if (link(from, to) == 0) {
    unlink(from);
    return 0;
  }
  return -errno;
}

}  // namespace

std::string StandardStreamUrl(const std::string& url) { return url == "-" ? "pipe:" : url; }

std::string LocalPathOf(const std::string& url) {
  if (url.starts_with("file:")) return url.substr(5);
  if (url.empty() || url == "-") return {};
  size_t length = 0;
  while (length < url.size() && IsProtocolChar(url[length])) ++length;
  // Only an unbroken run of protocol characters before ":" marks a protocol: "pipe:1" gives an
  // empty path, while "dir/a:b.mp4" is local because the slash ends the run.
  if (length > 0 && length < url.size() && url[length] == ':') return {};
  return url;
}

bool SameFile(const std::string& urlA, const std::string& urlB) {
  const std::string a = LocalPathOf(urlA), b = LocalPathOf(urlB);
  if (a.empty() || b.empty()) return false;
  struct stat infoA {
  }, infoB{};
  const bool existsA = stat(a.c_str(), &infoA) == 0, existsB = stat(b.c_str(), &infoB) == 0;
  // Device and inode also match hard links and symlinks to one file. Names that both do not exist
  // yet are compared as normalised paths, so "out.mp4" equals "./out.mp4".
  if (existsA && existsB) return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
  if (existsA != existsB) return false;
  return NormalPath(a) == NormalPath(b);
}

void RemoveLeftoverOutputs(const std::string& url) {
  const std::string path = LocalPathOf(url);
  if (path.empty()) return;
  const std::string folder = FolderOf(path);
  // The prefix must be built just as in Prepare, or the leftovers would not be found.
  RemoveStale(folder, std::string(".").append(TempStem(NameOf(path), NameMax(folder))).append("."));
}

int StagedOutput::Prepare(const std::string& url, const AVOutputFormat* format, std::string& error) {
  Discard();
  url_ = url;
  final_ = LocalPathOf(url);
  createdInPlace_ = false;
  if (final_.empty() || (format && (format->flags & (AVFMT_NOFILE | AVFMT_NEEDNUMBER)))) return 0;

  const std::string folder = FolderOf(final_);
  const std::string name = NameOf(final_);
  const size_t nameMax = NameMax(folder);
  // Checked here because the shortened temporary name would fit, and the failure would show only
  // at the final rename.
  if (name.size() > nameMax) {
    error = ErrorText(url, AVERROR(ENAMETOOLONG));
    return AVERROR(ENAMETOOLONG);
  }
  struct stat info {};
  // lstat looks at the link itself; stat would report its target and the rename would replace the
  // link.
  const bool exists = lstat(final_.c_str(), &info) == 0;
  if (exists) {
    if (!S_ISREG(info.st_mode)) return 0;  // a symlink, pipe or device: written through as it is
    // A file the user may not write stays protected, as an open would keep it.
    if (access(final_.c_str(), W_OK) != 0) {
      const int code = AVERROR(errno);
      error = ErrorText(url, code);
      return code;
    }
  } else if (errno != ENOENT) {
    return 0;  // the library's own open tells what is wrong
  }

  const std::string prefix = std::string(".").append(TempStem(name, nameMax)).append(".");
  RemoveStale(folder, prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = (folder == "/" ? "" : folder) + "/" + prefix + RandomName() + TempSuffix;
    // The mode of a plain output: 0666 less the umask.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a name already taken is worth another try; other errors would come back each time.
      if (errno == EEXIST) continue;
      const int code = AVERROR(errno);
      error = ErrorText(url, code);
      return code;
    }
    flock(fd, LOCK_EX);
    // A file that is replaced keeps its permissions, as a file written over would.
    if (exists) fchmod(fd, info.st_mode & 0777);
    lockFd_ = fd;
    temp_ = temp;
    return 0;
  }
  error = ErrorText(url, AVERROR(EEXIST));
  return AVERROR(EEXIST);
}

int StagedOutput::ReopenHook(AVFormatContext* context, AVIOContext** pb, const char* givenUrl, int flags,
                             AVDictionary** options) {
  auto* self = static_cast<StagedOutput*>(context->opaque);
  // Only the exact address given to Prepare is swapped for the temporary file; other files the
  // muxer opens keep their names.
  const char* url = self->Staged() && givenUrl && self->url_ == givenUrl ? self->temp_.c_str() : givenUrl;
  return self->defaultIoOpen_(context, pb, url, flags, options);
}

void StagedOutput::Redirect(AVFormatContext* context) {
  // A second call must not save the hook as the default, or it would call itself without end. The
  // context keeps a pointer to this object, which has to outlive its use there.
  if (!Staged() || context->io_open == &ReopenHook) return;
  defaultIoOpen_ = context->io_open;
  context->opaque = this;
  context->io_open = &ReopenHook;
}

int StagedOutput::Commit(bool noReplace, std::string& error) {
  if (!Staged()) return 0;
  const int ret = noReplace ? MoveNoReplace(temp_.c_str(), final_.c_str())
                            : (std::rename(temp_.c_str(), final_.c_str()) == 0 ? 0 : -errno);
  if (ret == -EEXIST) {
    error = Fmt("File '%s' already exists. Exiting.", url_.c_str());
  } else if (ret < 0) {
    error = Fmt("Could not give the finished output its name %s: %s", url_.c_str(), std::strerror(-ret));
  }
  // On failure temp_ and the lock stay, so Discard can still remove the file. On success temp_ is
  // emptied, and Discard has nothing left to unlink.
  if (ret < 0) return ret;
  temp_.clear();
  close(lockFd_);
  lockFd_ = -1;
  return 0;
}

void StagedOutput::Discard() {
  // Removed before the lock is let go. Repeated calls do nothing, since both fields are reset.
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
}

}  // namespace zv::engine
