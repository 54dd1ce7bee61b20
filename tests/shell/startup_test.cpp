// Start-up and end: the private library folder, the carried libraries
// written and removed, the "clear" start, and the process entry's choice.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "dvd/AddDvd.h"
#include "engine/MediaApi.h"
#include "resources/Resources.h"
#include "shell/CarriedLibraries.h"
#include "shell/ProcessEntry.h"
#include "tests/shell/ShellFixture.h"

namespace {

using zvtest::ScratchDir;

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LibraryFolder, PrivateToEachStart) {
  ScratchDir temp("LibraryFolder");
  std::string error;
  const std::string first = zv::shell::CreateLibraryFolder(temp.Path().string(), error);
  const std::string second = zv::shell::CreateLibraryFolder(temp.Path().string(), error);
  ASSERT_FALSE(first.empty()) << error;
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, getuid());
  EXPECT_TRUE(zv::shell::LibraryFolderOwnerRuns(std::filesystem::path(first).filename()));

  EXPECT_TRUE(zv::shell::CreateLibraryFolder((temp.Path() / "missing").string(), error).empty());
  EXPECT_NE(error.find("missing"), std::string::npos);
}

// Pages of the resource's range, less `margin` bytes at each end, that this
// process holds in memory now (the "present" bit of /proc/self/pagemap).
size_t ResidentPages(const zv::resources::Resource& resource, uintptr_t margin = 0) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(resource.data) + margin + page - 1) / page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(resource.data) + resource.size - margin) / page;
  const int map = open("/proc/self/pagemap", O_RDONLY);
  EXPECT_GE(map, 0);
  size_t resident = 0;
  for (uintptr_t index = begin; map >= 0 && index < end; ++index) {
    uint64_t entry = 0;
    EXPECT_EQ(pread(map, &entry, sizeof entry, static_cast<off_t>(index * sizeof entry)), 8);
    if (entry >> 63) ++resident;
  }
  if (map >= 0) close(map);
  return resident;
}

// The carried libraries are read once to be written out; the process does not
// keep a second copy of their 50 MB in its memory.
TEST(LibraryFolder, WrittenLibrariesLeaveTheProcessMemory) {
  ScratchDir temp("CarriedMemory");
  const zv::resources::Resource* codecs = zv::resources::FindResource("AVCODEC");
  ASSERT_TRUE(codecs);
  ASSERT_GT(codecs->size, 1u << 20);
  EXPECT_TRUE(zv::shell::ExtractCarriedLibraries(temp.Path().string(), "").empty());
  // The ends are left out: reading a neighbouring resource faults in the
  // page-cache folio it shares with this one, up to 2 MiB, and the pages
  // around it.
  const uintptr_t margin = (2u << 20) + (64u << 10);
  ASSERT_GT(codecs->size, 4 * margin);
  const size_t inner = (codecs->size - 2 * margin) / static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_LT(ResidentPages(*codecs, margin), inner / 100);
  // Dropped pages come back from the program file unchanged.
  EXPECT_EQ(ReadAll(temp.Path().string() + "/libavcodec.so.59"), std::string(codecs->Text()));
  EXPECT_GT(ResidentPages(*codecs), 0u);
  zv::shell::RemoveLibraryFolder(temp.Path().string());
}

TEST(LibraryFolder, EveryCarriedLibraryIsWrittenUnchangedAndReplacesAnOldFile) {
  ScratchDir temp("CarriedWrite");
  const std::string folder = temp.Path().string();
  // A copy an earlier process left, under the name a library is written to.
  std::ofstream(folder + "/libavutil.so.57") << "stale";
  EXPECT_TRUE(zv::shell::ExtractCarriedLibraries(folder, "").empty());
  int written = 0;
  for (const zv::shell::CarriedLibrary& library : zv::shell::CarriedLibraries()) {
    const zv::resources::Resource* resource = zv::resources::FindResource(library.resourceName);
    const std::string path = folder + "/" + library.fileName;
    if (!resource) {
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
      continue;
    }
    ++written;
    EXPECT_EQ(ReadAll(path), std::string(resource->Text())) << path;
  }
  EXPECT_GE(written, 9);  // seven media libraries, myutil, the DVD plug-in; SDL when the build machine had it
  EXPECT_TRUE(zv::resources::FindResource("MYUTIL"));
  EXPECT_TRUE(zv::resources::FindResource("DVDDEC"));

  std::string error;
  EXPECT_FALSE(zv::shell::ExtractLibrary(folder + "/missing", "AVUTIL", "libavutil.so.57", error));
  EXPECT_FALSE(error.empty());

  // Deleting removes the table's files and nothing else; the folder goes when empty.
  std::ofstream(folder + "/mine.txt") << "x";
  zv::shell::RemoveLibraryFolder(folder);
  for (const zv::shell::CarriedLibrary& library : zv::shell::CarriedLibraries())
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + library.fileName));
  EXPECT_TRUE(std::filesystem::exists(folder + "/mine.txt"));
}

// Where the system holds the very file the build carried, the start links
// to it instead of writing 35 MB; a file that differs, or that others could
// replace, is never linked to, and a link whose file changed after the
// start is replaced by the written copy before loading.
TEST(LibraryFolder, TheSystemsOwnCopyIsLinkedOnlyWhenItIsTheSameTrustedFile) {
  ScratchDir temp("CarriedLink");
  const std::string system = temp.Path().string() + "/system", folder = temp.Path().string() + "/private";
  std::filesystem::create_directories(system);
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(system, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  auto place = [&](const char* resourceName, const std::string& name, const std::string& extra, mode_t mode) {
    const zv::resources::Resource* resource = zv::resources::FindResource(resourceName);
    ASSERT_TRUE(resource);
    std::ofstream(system + "/" + name, std::ios::binary) << resource->Text() << extra;
    chmod((system + "/" + name).c_str(), mode);
  };
  place("AVUTIL", "libavutil.so.57", "", 0644);
  place("SWSCALE", "libswscale.so.6", "x", 0644);       // not the same file
  place("SWRESAMPLE", "libswresample.so.4", "", 0666);  // anyone may replace it
  const zv::resources::Resource& utilities = *zv::resources::FindResource("AVUTIL");

  EXPECT_TRUE(zv::shell::ExtractCarriedLibraries(folder, system).empty());
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/libavutil.so.57"));
  EXPECT_TRUE(std::filesystem::equivalent(folder + "/libavutil.so.57", system + "/libavutil.so.57"));
  for (const std::string name : {"libswscale.so.6", "libswresample.so.4", "libavcodec.so.59", "libmyutil.so"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(folder + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name)) << name;
  }
  EXPECT_EQ(ReadAll(folder + "/libswscale.so.6"), std::string(zv::resources::FindResource("SWSCALE")->Text()));

  // A folder above the file that others may write to spoils it as well.
  const std::string open = temp.Path().string() + "/open";
  std::filesystem::create_directories(open);
  std::filesystem::copy_file(system + "/libavutil.so.57", open + "/libavutil.so.57");
  std::filesystem::permissions(open, std::filesystem::perms::all);
  EXPECT_FALSE(zv::shell::SameTrustedFile(utilities, open + "/libavutil.so.57"));
  EXPECT_TRUE(zv::shell::SameTrustedFile(utilities, system + "/libavutil.so.57"));
  EXPECT_EQ(ResidentPages(utilities), 0u);  // the check read a few pages and let them go

  // The system's file is updated after the start: the carried copy is written.
  EXPECT_TRUE(zv::shell::VerifyLinkedLibraries(folder).empty());
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/libavutil.so.57"));
  std::ofstream(system + "/libavutil.so.57", std::ios::app) << "update";
  EXPECT_TRUE(zv::shell::VerifyLinkedLibraries(folder).empty());
  EXPECT_FALSE(std::filesystem::is_symlink(folder + "/libavutil.so.57"));
  EXPECT_EQ(ReadAll(folder + "/libavutil.so.57"), std::string(utilities.Text()));

  zv::shell::RemoveLibraryFolder(folder);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(system + "/libavutil.so.57"));  // a link's removal leaves its file
}

TEST(LibraryFolder, ClearStartRemovesOnlyFoldersOfEndedProcesses) {
  ScratchDir temp("ClearStart");
  const std::string dir = temp.Path().string();
  std::string error;
  const std::string running = zv::shell::CreateLibraryFolder(dir, error);
  // A folder of this very process id but another start time: that process ended.
  const std::string ended = dir + "/zentravo-" + std::to_string(getpid()) + "-1-AbCdEf";
  const std::string other = dir + "/zentravo-notours";
  for (const std::string& folder : {ended, other}) std::filesystem::create_directory(folder);
  std::ofstream(ended + "/libavcodec.so.59") << "left";
  std::filesystem::create_directory_symlink(running, dir + "/zentravo-999999-1-QwErTy");

  zv::shell::ClearStart(dir);
  EXPECT_FALSE(std::filesystem::exists(ended));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/zentravo-999999-1-QwErTy"));
  zv::shell::ClearStart(dir + "/nothing-here");  // no folder: nothing to do, no error
}

TEST(ProcessEntry, ClearStartsTheWindowWithItsFilesAndTheClearCopy) {
  struct Case {
    std::vector<std::string> args;
    int status;  // 7: the window's session ran
    std::vector<std::string> files;
    bool copyStarted;
  };
  const Case cases[] = {
      {{}, 7, {}, true},
      {{"clear"}, 0, {}, false},
      {{"clear", "more", "args"}, 0, {}, false},
      {{"Clear"}, 7, {"Clear"}, true},
      {{"file.mp4", "file:///tmp/b%20c.mkv"}, 7, {"file.mp4", "file:///tmp/b%20c.mkv"}, true},
      {{"--", "-dash.mp4"}, 7, {"-dash.mp4"}, true},
      {{"--version"}, 0, {}, false},
      {{"-h"}, 0, {}, false},
      {{"a.mp4", "--help"}, 0, {}, false},
      {{"--no-such-option"}, 2, {}, false},
      {{"a.mp4", "-x"}, 2, {}, false},
  };
  ScratchDir temp("ProcessEntry");
  for (const Case& c : cases) {
    int ran = 0, copies = 0;
    std::vector<std::string> files;
    const std::string ended = temp.Path().string() + "/zentravo-" + std::to_string(getpid()) + "-1-AbCdEf";
    std::filesystem::create_directory(ended);
    auto run = [&](const std::vector<std::string>& given) { return files = given, ++ran, 7; };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = zv::shell::RunProcessEntry(c.args, {run, [&] { ++copies; }, temp.Path().string()});
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    const std::string args = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(status, c.status) << args;
    EXPECT_EQ(ran, c.status == 7 ? 1 : 0) << args;
    EXPECT_EQ(files, c.files) << args;
    EXPECT_EQ(copies, c.copyStarted ? 1 : 0) << args;
    EXPECT_EQ(std::filesystem::exists(ended), c.args.empty() || c.args[0] != "clear") << args;
    // Wrong arguments get the usage on standard error, help and version theirs on standard output.
    EXPECT_EQ(err.find("Usage: zentravo") != std::string::npos, c.status == 2) << args;
    EXPECT_EQ(out.empty(), c.status != 0 || c.args.empty() || c.args[0] == "clear") << args;
    std::filesystem::remove_all(ended);
  }
}

class StartUpTest : public zvtest::MainTest {};

TEST_F(StartUpTest, TheWindowWritesTheLibrariesLoadsFromThemAndRemovesThem) {
  const bool loadedBefore = zv::engine::MediaLibraries().IsLoaded(zv::engine::Library::avutil);
  if (loadedBefore) zv::engine::MediaLibraries().UnloadLibs(zv::engine::EncoderLibraries);
  Create(true);
  const std::string folder = main->LibraryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(std::filesystem::path(folder).parent_path(), scratch.Path());
  EXPECT_TRUE(std::filesystem::exists(folder + "/libavcodec.so.59"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/libmyutil.so"));
  // "Add DVD" takes the carried plug-in, not one beside the program.
  EXPECT_TRUE(std::filesystem::exists(folder + "/libdvddec.so"));
  EXPECT_EQ(zv::dvd::DVDPluginFolder(*main, "/elsewhere"), folder);
  ASSERT_TRUE(main->EnsureEngineLoaded()) << view.logLines.back();
  // The engine's code is the carried copy in the private folder: written
  // there, or linked there where the system holds the very same file.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(ff::av_frame_alloc), &info), 0);
  EXPECT_TRUE(std::filesystem::equivalent(info.dli_fname, folder + "/libavutil.so.57")) << info.dli_fname;
  main.reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
  zv::engine::MediaLibraries().UnloadLibs(zv::engine::EncoderLibraries);
  zvtest::LoadMediaLibraries();
}

}  // namespace
