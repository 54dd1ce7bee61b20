// Helpers shared by the test suites: fixture paths, loading the media
// libraries from the system, scratch folders.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "FFLoad.h"

namespace zvtest {

inline std::string Fixture(const std::string& AName) { return std::string(ZV_FIXTURE_DIR) + "/" + AName; }

// Loads the full set from the system search; fails the test when it cannot.
inline void LoadMediaLibraries(zv::TLibrarySet ASet = zv::EncoderLibraries) {
  zv::TFFLoader& loader = zv::FFLoader();
  loader.LibraryPath.clear();
  ASSERT_TRUE(loader.LoadLibs(ASet)) << loader.LastErrMsg();
}

// A fresh folder under the test binary's folder, removed at the end.
class TScratchDir {
 public:
  explicit TScratchDir(const std::string& AName)
      : FPath(std::filesystem::path(ZV_TEST_BINARY_DIR) / "scratch" /
              (AName + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& AName) const { return (FPath / AName).string(); }

 private:
  std::filesystem::path FPath;
};

}  // namespace zvtest
