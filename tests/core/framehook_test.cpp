// Frame-hook modules: loading once per process, one Configure per task,
// the return codes and messages, the module's folder as Configure's current
// directory, and the "vhook" option on top.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "engine/FrameHook.h"
#include "tests/core/OptionsTestSupport.h"

using namespace zv;
using namespace zv::engine;

namespace {

std::string HookPath(const char* variant) { return std::string(ZV_HOOK_DIR) + "/zv_test_hook_" + variant + ".so"; }

// The test module's own counters, reached through the module already loaded.
struct ModuleProbe {
  explicit ModuleProbe(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
  ~ModuleProbe() {
    if (handle) dlclose(handle);
  }
  template <typename T>
  T Call(const char* name) {
    return reinterpret_cast<T (*)()>(dlsym(handle, name))();
  }
  int Configures() { return Call<int>("HookConfigures"); }
  int Releases() { return Call<int>("HookReleases"); }
  std::string Cwd() { return Call<const char*>("HookCwd"); }
  std::string Args() { return Call<const char*>("HookArgs"); }
  void* handle;
};

int Add(FrameHookList& list, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return FrameHookAdd(list, static_cast<int>(words.size()), argv.data());
}

class FrameHookTest : public zvtest::OptionsTest {};

TEST_F(FrameHookTest, ModuleLoadsOnceAndEachTaskConfiguresItsOwn) {
  // A copy of its own, so that nothing else has loaded this path.
  zvtest::ScratchDir dir("hooks");
  const std::string path = dir / "copy_of_hook.so";
  std::filesystem::copy_file(HookPath("full"), path);
  const std::string cwd = std::filesystem::current_path().string();

  FrameHookList first, second;
  ASSERT_EQ(Add(first, {path, "a"}), 0);
  ModuleProbe probe(path);
  ASSERT_NE(probe.handle, nullptr);
  const int configuresBefore = probe.Configures() - 1;
  EXPECT_EQ(probe.Args(), "a");
  // Configure ran in the module's folder; the process never moved.
  EXPECT_EQ(probe.Cwd(), std::filesystem::canonical(dir.Path()).string());
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);

  // Gone from disk, yet added again: the registry kept the loaded module.
  std::filesystem::remove(path);
  ASSERT_EQ(Add(second, {path, "b", "c"}), 0);
  EXPECT_EQ(probe.Configures(), configuresBefore + 2);
  EXPECT_EQ(probe.Args(), "b|c");
  ASSERT_EQ(first.entries.size(), 1u);
  ASSERT_EQ(second.entries.size(), 1u);
  EXPECT_NE(first.entries[0].context, second.entries[0].context);

  uint8_t pixel = 0;
  FrameHookPicture picture{{&pixel, nullptr, nullptr, nullptr}, {1, 0, 0, 0}};
  FrameHookProcess(first, &picture, AV_PIX_FMT_GRAY8, 1, 1, 0);
  const uint8_t firstId = pixel;
  FrameHookProcess(second, &picture, AV_PIX_FMT_GRAY8, 1, 1, 0);
  EXPECT_EQ(pixel, firstId + 1);

  const int releases = probe.Releases();
  FrameHookRelease(first);
  EXPECT_TRUE(first.entries.empty());
  EXPECT_EQ(probe.Releases(), releases + 1);
  {
    FrameHookList third;
    ASSERT_EQ(Add(third, {path}), 0);
  }  // released when the list goes
  EXPECT_EQ(probe.Releases(), releases + 2);
}

TEST_F(FrameHookTest, ReturnCodesAndMessages) {
  FrameHookList list;
  EXPECT_EQ(Add(list, {}), -2);
  EXPECT_EQ(Add(list, {"/nonexistent/hook.so"}), -1);
  EXPECT_TRUE(Logged(LogLevel::Error, "/nonexistent/hook.so"));

  const std::string noProcess = HookPath("noproc");
  EXPECT_EQ(Add(list, {noProcess}), -2);
  EXPECT_TRUE(Logged(LogLevel::Error, "Failed to find Process entrypoint in " + noProcess));

  // Without Configure: fine alone, not with further words.
  const std::string noConfigure = HookPath("noconf");
  EXPECT_EQ(Add(list, {noConfigure}), 0);
  EXPECT_EQ(Add(list, {noConfigure, "x"}), -2);
  EXPECT_TRUE(Logged(LogLevel::Error, "Failed to find Configure entrypoint in " + noConfigure));

  const std::string full = HookPath("full");
  EXPECT_EQ(Add(list, {full, "ok", "fail"}), -22);
  EXPECT_TRUE(Logged(LogLevel::Error, "Failed to Configure " + full));
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].context, nullptr);

  uint8_t pixel = 0;
  FrameHookPicture picture{{&pixel, nullptr, nullptr, nullptr}, {1, 0, 0, 0}};
  FrameHookProcess(list, &picture, AV_PIX_FMT_GRAY8, 1, 1, 0);
  EXPECT_EQ(pixel, 0xEE);  // the hook without a context ran
}

TEST_F(FrameHookTest, VHookOptionSplitsItsWords) {
  const std::string full = HookPath("full");
  ModuleProbe probe(full);
  ASSERT_EQ(ParseError("-vhook \"" + full + "|one two|three\""), "");
  EXPECT_TRUE(f_->settings.usingVHook);
  EXPECT_EQ(f_->preview.frameHooks.entries.size(), 1u);
  ModuleProbe loaded(full);
  EXPECT_EQ(loaded.Args(), "one two|three");

  ASSERT_EQ(ParseError("-vhook \"" + full + "  alpha beta\""), "");
  EXPECT_EQ(loaded.Args(), "alpha|beta");
  EXPECT_EQ(f_->preview.frameHooks.entries.size(), 2u);

  const int releases = loaded.Releases();
  f_->CleanUp();
  EXPECT_TRUE(f_->preview.frameHooks.entries.empty());
  EXPECT_EQ(loaded.Releases(), releases + 2);

  f_->run.stopOnOptionError = false;
  EXPECT_EQ(ParseError("-vhook \"" + full + " fail\""), "Failed to add video hook function: " + full + " fail");
}

}  // namespace
