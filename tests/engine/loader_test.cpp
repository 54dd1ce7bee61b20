// The media library loader: file names, load order, failure messages, sets.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "FFApi.h"
#include "FFLoad.h"
#include "TestSupport.h"

using namespace zv;
namespace fs = std::filesystem;

namespace {

// Every media-library file mapped into this process.
std::multiset<std::string> MappedMediaLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> paths;
  for (std::string line; std::getline(maps, line);) {
    auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    std::string name = fs::path(path).filename().string();
    for (const char* base : {"libavcodec.so", "libavdevice.so", "libavfilter.so", "libavformat.so",
                             "libavutil.so", "libswresample.so", "libswscale.so"})
      if (name.rfind(base, 0) == 0) paths.insert(path);
  }
  return {paths.begin(), paths.end()};
}

class LoaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FFLoader().UnloadLibs(EncoderLibraries);
    FFLoader().LibraryPath.clear();
  }
};

}  // namespace

TEST_F(LoaderTest, FileNamesFollowTheInstalledMajorVersions) {
  const std::pair<TLibrary, const char*> expected[] = {
      {TLibrary::avcodec, "libavcodec.so.59"},   {TLibrary::avdevice, "libavdevice.so.59"},
      {TLibrary::avfilter, "libavfilter.so.8"},  {TLibrary::avformat, "libavformat.so.59"},
      {TLibrary::avutil, "libavutil.so.57"},     {TLibrary::swresample, "libswresample.so.4"},
      {TLibrary::swscale, "libswscale.so.6"},    {TLibrary::libc, "libc.so.6"},
  };
  for (auto [lib, name] : expected) EXPECT_EQ(FFLoader().LibraryFileName(lib), name);

  FFLoader().SetFileName(TLibrary::swscale, "/opt/other/libswscale.so.6");
  EXPECT_EQ(FFLoader().LibraryFileName(TLibrary::swscale), "/opt/other/libswscale.so.6");
  FFLoader().SetFileName(TLibrary::swscale, "");
  EXPECT_EQ(FFLoader().LibraryFileName(TLibrary::swscale), "libswscale.so.6");
}

TEST_F(LoaderTest, SystemSearchLoadsEverySetOnceAndUnloadsCleanly) {
  TFFLoader& loader = FFLoader();
  ASSERT_TRUE(loader.LoadLibs(EncoderLibraries)) << loader.LastErrMsg();
  EXPECT_TRUE(loader.LibsLoaded(EncoderLibraries));
  EXPECT_NE(ff::avcodec_open2, nullptr);
  auto* bound = ff::av_frame_alloc;

  ASSERT_TRUE(loader.LoadLibs(EncoderLibraries));  // a second load changes nothing
  EXPECT_EQ(ff::av_frame_alloc, bound);
  EXPECT_EQ(MappedMediaLibraries().size(), 7u);

  loader.UnloadLibs(EncoderLibraries);
  EXPECT_FALSE(loader.IsLoaded(TLibrary::avcodec));
  EXPECT_EQ(ff::avcodec_open2, nullptr);
  EXPECT_EQ(ff::av_frame_alloc, nullptr);
  loader.UnloadLib(TLibrary::avcodec);  // unloading an unloaded library does nothing
}

TEST_F(LoaderTest, LibrariesFromAFolderNeverPullInASystemCopy) {
  zvtest::TScratchDir folder("carried");
  for (TLibrary lib : {TLibrary::avcodec, TLibrary::avdevice, TLibrary::avfilter, TLibrary::avformat,
                       TLibrary::avutil, TLibrary::swresample, TLibrary::swscale}) {
    const std::string name = FFLoader().LibraryFileName(lib);
    fs::copy_file(fs::path("/usr/lib/x86_64-linux-gnu") / name, folder.Path() / name);
  }
  FFLoader().LibraryPath = folder.Path().string();
  ASSERT_TRUE(FFLoader().LoadLibs(EncoderLibraries)) << FFLoader().LastErrMsg();

  auto mapped = MappedMediaLibraries();
  EXPECT_EQ(mapped.size(), 7u);
  for (const std::string& path : mapped) EXPECT_EQ(fs::path(path).parent_path(), folder.Path()) << path;
}

TEST_F(LoaderTest, EmptyFolderReportsTheFullPathOfTheFirstLibraryTried) {
  zvtest::TScratchDir folder("empty");
  FFLoader().LibraryPath = folder.Path().string();
  EXPECT_FALSE(FFLoader().LoadLibs(DecoderLibraries));
  const std::string expected = "Load library " + (folder.Path() / "libavutil.so.57").string() + " error: ";
  EXPECT_EQ(FFLoader().LastErrMsg().rfind(expected, 0), 0u) << FFLoader().LastErrMsg();
  EXPECT_FALSE(FFLoader().IsLoaded(TLibrary::libc));  // the set is unloaded again
}

TEST_F(LoaderTest, MissingEntryPointFailsTheLoadAndUnloadsTheWholeSet) {
  FFLoader().LibraryPath = ZV_FAKE_LIB_DIR;
  EXPECT_FALSE(FFLoader().LoadLibs(DecoderLibraries));
  const std::string msg = FFLoader().LastErrMsg();
  EXPECT_EQ(msg.rfind("Load function av_frame_alloc@libavutil.so.57 error: ", 0), 0u) << msg;
  EXPECT_NE(msg.find("undefined symbol"), std::string::npos) << msg;
  for (int i = 0; i < LibraryCount; ++i) EXPECT_FALSE(FFLoader().IsLoaded(static_cast<TLibrary>(i)));
  EXPECT_EQ(ff::avutil_version, nullptr);  // no pointer into the released library survives
}

TEST_F(LoaderTest, BindVariableFindsDataAndNamesWhatIsMissing) {
  const std::string file = std::string(ZV_FAKE_LIB_DIR) + "/libavutil.so.57";
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* variable = nullptr;
  BindVariable("libavutil.so.57", handle, "zv_fake_variable", variable);
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(*static_cast<int*>(variable), 7);
  try {
    BindVariable("libavutil.so.57", handle, "av_pix_fmt_descriptors", variable);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Load variable av_pix_fmt_descriptors@libavutil.so.57 error: ", 0), 0u);
  }
  void* optional = &handle;
  BindFunction("libavutil.so.57", handle, "no_such_function", true, optional);
  EXPECT_EQ(optional, nullptr);
  dlclose(handle);
}

TEST_F(LoaderTest, CheckLibsLoadedNamesTheFirstMissingLibrary) {
  ASSERT_TRUE(FFLoader().LoadLibs(LibraryBit(TLibrary::avutil) | LibraryBit(TLibrary::libc)));
  EXPECT_NO_THROW(FFLoader().CheckLibsLoaded(LibraryBit(TLibrary::avutil)));
  try {
    FFLoader().CheckLibsLoaded(DecoderLibraries);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Library avcodec not loaded.");
  }
  EXPECT_THROW(FFLoader().LoadLibs(0), std::logic_error);
}
