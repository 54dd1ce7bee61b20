// The media library loader: file names, load order, failure messages, sets.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/LibraryLoader.h"
#include "engine/MediaApi.h"
#include "tests/support/TestSupport.h"

using namespace zv;
using namespace zv::engine;
namespace fs = std::filesystem;

namespace {

// Every media-library file mapped into this process.
std::multiset<std::string> MappedMediaLibraries() {
  // The kernel lists each mapped segment on its own line, so one library shows up several times.
  // The set reduces that to one entry per path.
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> paths;
  for (std::string line; std::getline(maps, line);) {
    // The path starts at the first slash. Lines without one, such as the heap or anonymous memory,
    // belong to no file.
    auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    std::string name = fs::path(path).filename().string();
    // Only the start of the name is compared, so the version does not matter. The full path is
    // what gets stored, so two copies of a library from different folders count as two.
    for (const char* base : {"libavcodec.so", "libavdevice.so", "libavfilter.so", "libavformat.so", "libavutil.so",
                             "libswresample.so", "libswscale.so"})
      if (name.rfind(base, 0) == 0) paths.insert(path);
  }
  return {paths.begin(), paths.end()};
}

class LoaderTest : public ::testing::Test {
 protected:
  // The loader is shared by the process, so loaded libraries and the folder would carry over into
  // the next test. Names given to SetFileName are not reset here; a test that sets one has to put
  // it back itself.
  void TearDown() override {
    MediaLibraries().UnloadLibs(EncoderLibraries);
    MediaLibraries().libraryPath.clear();
  }
};

}  // namespace

TEST_F(LoaderTest, FileNamesFollowTheInstalledMajorVersions) {
  const std::pair<Library, const char*> expected[] = {
      {Library::avcodec, "libavcodec.so.59"},  {Library::avdevice, "libavdevice.so.59"},
      {Library::avfilter, "libavfilter.so.8"}, {Library::avformat, "libavformat.so.59"},
      {Library::avutil, "libavutil.so.57"},    {Library::swresample, "libswresample.so.4"},
      {Library::swscale, "libswscale.so.6"},   {Library::libc, "libc.so.6"},
  };
  for (auto [lib, name] : expected) EXPECT_EQ(MediaLibraries().LibraryFileName(lib), name);

  // A name that was set is returned as it stands, path included. An empty name brings back the
  // default.
  MediaLibraries().SetFileName(Library::swscale, "/opt/other/libswscale.so.6");
  EXPECT_EQ(MediaLibraries().LibraryFileName(Library::swscale), "/opt/other/libswscale.so.6");
  MediaLibraries().SetFileName(Library::swscale, "");
  EXPECT_EQ(MediaLibraries().LibraryFileName(Library::swscale), "libswscale.so.6");
}

TEST_F(LoaderTest, SystemSearchLoadsEverySetOnceAndUnloadsCleanly) {
  LibraryLoader& loader = MediaLibraries();
  ASSERT_TRUE(loader.LoadLibs(EncoderLibraries)) << loader.LastErrMsg();
  EXPECT_TRUE(loader.LibsLoaded(EncoderLibraries));
  EXPECT_NE(ff::avcodec_open2, nullptr);
  // The bound address is kept so that the second load can be shown to leave it as it was.
  auto* bound = ff::av_frame_alloc;

  ASSERT_TRUE(loader.LoadLibs(EncoderLibraries));  // a second load changes nothing
  EXPECT_EQ(ff::av_frame_alloc, bound);
  // Seven, because libc belongs to the set but is not among the names that are counted.
  EXPECT_EQ(MappedMediaLibraries().size(), 7u);

  // One unload is enough after two loads: the loader does not count them. The entry points go back
  // to null, so a late call cannot jump into a library that is gone.
  loader.UnloadLibs(EncoderLibraries);
  EXPECT_FALSE(loader.IsLoaded(Library::avcodec));
  EXPECT_EQ(ff::avcodec_open2, nullptr);
  EXPECT_EQ(ff::av_frame_alloc, nullptr);
  loader.UnloadLib(Library::avcodec);  // unloading an unloaded library does nothing
}

TEST_F(LoaderTest, LibrariesFromAFolderNeverPullInASystemCopy) {
  zvtest::ScratchDir folder("carried");
  for (Library lib : {Library::avcodec, Library::avdevice, Library::avfilter, Library::avformat, Library::avutil,
                      Library::swresample, Library::swscale}) {
    // The files are copied under the names the loader will ask for. libc is left out and still
    // comes from the system.
    const std::string name = MediaLibraries().LibraryFileName(lib);
    fs::copy_file(fs::path("/usr/lib/x86_64-linux-gnu") / name, folder.Path() / name);
  }
  MediaLibraries().libraryPath = folder.Path().string();
  ASSERT_TRUE(MediaLibraries().LoadLibs(EncoderLibraries)) << MediaLibraries().LastErrMsg();

  // The media libraries depend on one another. If the linker resolved such a dependency by itself,
  // it would map the system's copy as well, and an eighth path or one outside the folder would
  // show up here.
  auto mapped = MappedMediaLibraries();
  EXPECT_EQ(mapped.size(), 7u);
  for (const std::string& path : mapped) EXPECT_EQ(fs::path(path).parent_path(), folder.Path()) << path;
}

TEST_F(LoaderTest, EmptyFolderReportsTheFullPathOfTheFirstLibraryTried) {
  zvtest::ScratchDir folder("empty");
  MediaLibraries().libraryPath = folder.Path().string();
  EXPECT_FALSE(MediaLibraries().LoadLibs(DecoderLibraries));
  // libavutil comes first in the load order, so it is the one named, with its folder. What follows
  // the colon is the linker's own text and is left unchecked.
  const std::string expected = "Load library " + (folder.Path() / "libavutil.so.57").string() + " error: ";
  EXPECT_EQ(MediaLibraries().LastErrMsg().rfind(expected, 0), 0u) << MediaLibraries().LastErrMsg();
  EXPECT_FALSE(MediaLibraries().IsLoaded(Library::libc));  // the set is unloaded again
}

// A build on the system's libraries has no folder: a library the system
// lacks is named as the dynamic linker was asked for it.
TEST_F(LoaderTest, WithoutAFolderAMissingLibraryIsNamedByItsSoname) {
  MediaLibraries().SetFileName(Library::swscale, "libswscale.so.99");
  EXPECT_FALSE(MediaLibraries().LoadLibs(EncoderLibraries));
  // The message is copied before anything else uses the loader, since the successful load at the
  // end of this test works on the same object.
  const std::string msg = MediaLibraries().LastErrMsg();
  // The default name is restored right after the failure, because the last load here needs it and
  // TearDown does not do it.
  MediaLibraries().SetFileName(Library::swscale, "");
  // The name appears twice: once from the loader and once at the start of the linker's own
  // message.
  EXPECT_EQ(msg.rfind("Load library libswscale.so.99 error: libswscale.so.99: cannot open shared object file", 0), 0u)
      << msg;
  // libavutil had been loaded before the failure at libswscale, so it must have been released
  // again.
  EXPECT_FALSE(MediaLibraries().IsLoaded(Library::avutil));
  EXPECT_TRUE(MediaLibraries().LoadLibs(EncoderLibraries)) << MediaLibraries().LastErrMsg();
}

TEST_F(LoaderTest, MissingEntryPointFailsTheLoadAndUnloadsTheWholeSet) {
  MediaLibraries().libraryPath = ZV_FAKE_LIB_DIR;
  EXPECT_FALSE(MediaLibraries().LoadLibs(DecoderLibraries));
  const std::string msg = MediaLibraries().LastErrMsg();
  EXPECT_EQ(msg.rfind("Load function av_frame_alloc@libavutil.so.57 error: ", 0), 0u) << msg;
  EXPECT_NE(msg.find("undefined symbol"), std::string::npos) << msg;
  // This goes over every library and not just the decoder set, so nothing may remain loaded, libc
  // included.
  for (int i = 0; i < LibraryCount; ++i) EXPECT_FALSE(MediaLibraries().IsLoaded(static_cast<Library>(i)));
  EXPECT_EQ(ff::avutil_version, nullptr);  // no pointer into the released library survives
}

TEST_F(LoaderTest, BindVariableFindsDataAndNamesWhatIsMissing) {
  const std::string file = std::string(ZV_FAKE_LIB_DIR) + "/libavutil.so.57";
  // The file is opened directly, past the loader, so TearDown knows nothing of the handle and the
  // test closes it itself.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* variable = nullptr;
  // The file name is passed for use in messages; the lookup goes through the handle. The result is
  // the variable's address, so the value 7 read through it shows that the right symbol was found.
  BindVariable("libavutil.so.57", handle, "zv_fake_variable", variable);
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(*static_cast<int*>(variable), 7);
  try {
    BindVariable("libavutil.so.57", handle, "av_pix_fmt_descriptors", variable);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Load variable av_pix_fmt_descriptors@libavutil.so.57 error: ", 0), 0u);
  }
  // The pointer starts out non-null, so the null afterwards must have been written by
  // BindFunction. With the flag set to true, a missing function gives null and no exception.
  void* optional = &handle;
  BindFunction("libavutil.so.57", handle, "no_such_function", true, optional);
  EXPECT_EQ(optional, nullptr);
  dlclose(handle);
}

TEST_F(LoaderTest, CheckLibsLoadedNamesTheFirstMissingLibrary) {
  // Sets are bit masks, so a test can load just two libraries. With only these loaded, libavcodec
  // is the first one of the decoder set found missing.
  ASSERT_TRUE(MediaLibraries().LoadLibs(LibraryBit(Library::avutil) | LibraryBit(Library::libc)));
  EXPECT_NO_THROW(MediaLibraries().CheckLibsLoaded(LibraryBit(Library::avutil)));
  try {
    MediaLibraries().CheckLibsLoaded(DecoderLibraries);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Library avcodec not loaded.");
  }
  // Asking for an empty set is a mistake by the caller and throws, while a library that cannot be
  // loaded makes LoadLibs return false.
  EXPECT_THROW(MediaLibraries().LoadLibs(0), std::logic_error);
}
