// What the checks before a run ask of the file system: whether a source can
// be opened, whether a file can be made in a folder, the free room of a file
// system. The real answers by default; tests replace some.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::shell {

enum class PathKind { Missing, File, Folder, Other };

struct FreeRoom {
  uint64_t device = 0;  // one file system, one device
  int64_t bytes = 0;    // what an unprivileged writer may still use
};

class PreflightFileSystem {
 public:
  virtual ~PreflightFileSystem() = default;
  // Follows links: a link to nothing is missing.
  virtual PathKind Kind(const std::string& path) const;
  // 0 when path opens for reading, else the errno.
  virtual int OpenForReading(const std::string& path) const;
  // 0 when a file can be made in the folder, else the errno; the probe leaves
  // nothing behind.
  virtual int MakeFileIn(const std::string& folder) const;
  // -1 when unknown.
  virtual int64_t FileSize(const std::string& path) const;
  virtual std::optional<FreeRoom> FreeSpace(const std::string& folder) const;
};

}  // namespace zv::shell
