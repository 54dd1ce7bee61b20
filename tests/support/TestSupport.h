// Helpers shared by the test suites: fixture paths, loading the media
// libraries from the system, scratch folders.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/LibraryLoader.h"

namespace zvtest {

inline std::string Fixture(const std::string& name) { return std::string(ZV_FIXTURE_DIR) + "/" + name; }

// Loads the full set from the system search; fails the test when it cannot.
inline void LoadMediaLibraries(zv::engine::LibrarySet set = zv::engine::EncoderLibraries) {
  zv::engine::LibraryLoader& loader = zv::engine::MediaLibraries();
  loader.libraryPath.clear();
  ASSERT_TRUE(loader.LoadLibs(set)) << loader.LastErrMsg();
}

// A fresh folder under the test binary's folder, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::path(ZV_TEST_BINARY_DIR) / "scratch" / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace zvtest
