// The application's hooks on a running conversion (bitmap and frame hooks
// on both sides, frame-hook modules) and the preview, checked on what ends
// up in the encoded file.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "engine/Bitmap.h"
#include "engine/MainThread.h"
#include "engine/Previewer.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Probe.h"

using namespace zv;
using namespace zv::engine;
using zvtest::CoreTest;
using zvtest::Fixture;

namespace {

const std::string Source = Fixture("av_3s.mkv");  // 75 pictures of 320x240
constexpr int SourcePictures = 75;

std::string HookModule() { return std::string(ZV_HOOK_DIR) + "/zv_test_hook_full.so"; }

void PaintBlack(Bitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) std::fill_n(bitmap.ScanLine(y), bitmap.Width() * 3, 0);
}

// The luma samples of one decoded picture.
std::string LumaOf(const std::string& path, int index, int width, int height) {
  const std::string all = zvtest::DecodedPictures(path, "gray");
  const size_t size = static_cast<size_t>(width) * height;
  return all.size() >= size * (index + 1) ? all.substr(size * index, size) : std::string();
}

bool AllBlack(const std::string& luma) {
  return !luma.empty() && std::all_of(luma.begin(), luma.end(), [](char c) { return static_cast<uint8_t>(c) < 4; });
}

}  // namespace

TEST_F(CoreTest, BitmapHooksCanChangeThePictureOrStop) {
  zvtest::ScratchDir dir("bitmap_hooks");
  struct {
    const char* name;
    bool output;  // output side (after the scale) instead of input side
    bool stop;    // asks to be called no more
    bool update;  // leaves the painted bitmap to be written back
    int calls;
    int width, height;
  } const cases[] = {
      {"input, painting", false, false, true, SourcePictures, 320, 240},
      {"input, stopping at once", false, true, true, 1, 320, 240},
      {"input, looking only", false, false, false, SourcePictures, 320, 240},
      {"output, painting", true, false, true, SourcePictures, 160, 120},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "hooked.mkv";
    int calls = 0, lastFrame = 0, width = 0, height = 0;
    auto run = zvtest::Convert({{Source, ""}}, out, "-an -s 160x120 -c:v ffv1", false, [&](Transcoder& task) {
      VideoHookCallback hook = [&](Transcoder*, Bitmap* bitmap, bool& stop, bool& update, int64_t, int frame) {
        ++calls;
        lastFrame = frame;
        width = bitmap->Width();
        height = bitmap->Height();
        PaintBlack(*bitmap);
        stop = c.stop;
        update = c.update;
      };
      (c.output ? task.callbacks.onVideoOutputHook : task.callbacks.onVideoInputHook) = hook;
    });
    ASSERT_TRUE(run.finished) << c.name << ": " << run.message;
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(lastFrame, c.calls) << c.name;  // frame numbers count from 1
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    // The first picture is black whenever the hook painted it with update
    // left on; the last only when the hook kept going.
    EXPECT_EQ(AllBlack(LumaOf(out, 0, 160, 120)), c.update) << c.name;
    EXPECT_EQ(AllBlack(LumaOf(out, 60, 160, 120)), c.update && !c.stop) << c.name;
  }
}

TEST_F(CoreTest, AHookThatThrowsIsLoggedAndTheConversionGoesOn) {
  zvtest::ScratchDir dir("throwing_hook");
  const std::string out = dir / "hooked.mkv";
  int calls = 0;
  auto run = zvtest::Convert({{Source, ""}}, out, "-an -c:v ffv1", false, [&](Transcoder& task) {
    task.callbacks.onVideoInputHook = [&](Transcoder*, Bitmap* bitmap, bool&, bool&, int64_t, int) {
      ++calls;
      PaintBlack(*bitmap);
      throw std::runtime_error("the hook broke");
    };
  });
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_FALSE(run.errorOccurred);
  EXPECT_EQ(calls, SourcePictures);
  EXPECT_TRUE(log.Contains("Error occurs VideoHook event: the hook broke"));
  EXPECT_FALSE(AllBlack(LumaOf(out, 0, 320, 240)));  // a failed hook changes nothing
  EXPECT_EQ(zvtest::Probe(out).Frames("video"), SourcePictures);
}

TEST_F(CoreTest, FrameHooksSeeThePictureTheirSideHolds) {
  zvtest::ScratchDir dir("frame_hooks");
  struct Seen {
    int calls = 0, width = 0, height = 0, lastFrame = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int64_t lastPts = -1;
  } input, output;
  auto record = [](Seen& seen, bool paint) {
    return [&seen, paint](Transcoder*, AVFrame* picture, int64_t pts, int height, int width, int frame,
                          AVPixelFormat format) {
      ++seen.calls;
      seen.width = width;
      seen.height = height;
      seen.format = format;
      seen.lastFrame = frame;
      seen.lastPts = pts;
      // The picture is the hook's to change: a black top row.
      if (paint) std::fill_n(picture->data[0], width, 16);
    };
  };
  const std::string out = dir / "hooked.mkv";
  auto run =
      zvtest::Convert({{Source, ""}}, out, "-an -s 160x120 -pix_fmt yuv444p -c:v ffv1", false, [&](Transcoder& task) {
        task.callbacks.onFrameInputHook = record(input, false);
        task.callbacks.onFrameOutputHook = record(output, true);
      });
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_EQ(input.calls, SourcePictures);
  EXPECT_EQ(input.lastFrame, SourcePictures);
  EXPECT_EQ(input.width, 320);
  EXPECT_EQ(input.height, 240);
  EXPECT_EQ(input.format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(output.calls, SourcePictures);
  EXPECT_EQ(output.width, 160);
  EXPECT_EQ(output.height, 120);
  EXPECT_EQ(output.format, AV_PIX_FMT_YUV444P);
  // Variable-rate output: the times are the source's, in 1/25 s steps.
  EXPECT_NEAR(static_cast<double>(output.lastPts), 3.0e6, 1);
  EXPECT_NEAR(static_cast<double>(input.lastPts), 2.983e6, 1000);
  const std::string luma = LumaOf(out, 10, 160, 120);
  ASSERT_FALSE(luma.empty());
  EXPECT_TRUE(AllBlack(luma.substr(0, 160)));
  EXPECT_FALSE(AllBlack(luma.substr(160, 160)));
}

// The test module marks the first luma sample of every picture with the
// number of the Configure call its task made.
TEST_F(CoreTest, FrameHookModuleLoadsOnceAndEachTaskConfiguresIt) {
  zvtest::ScratchDir dir("vhook");
  const std::string module = HookModule();
  void* before = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (before) dlclose(before);
  ASSERT_EQ(before, nullptr) << "loaded before any task asked for it";

  int ids[2] = {};
  void* handles[2] = {};
  for (int task = 0; task < 2; ++task) {
    const std::string out = dir / "marked.mkv";
    auto run = zvtest::Convert({{Source, ""}}, out, "-an -frames:v 5 -c:v ffv1 -vhook \"" + module + " task\"");
    ASSERT_TRUE(run.finished) << run.message;
    handles[task] = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handles[task], nullptr);
    const std::string pictures = zvtest::DecodedPictures(out, "yuv420p");
    ASSERT_EQ(pictures.size(), 5u * 320 * 240 * 3 / 2);
    ids[task] = static_cast<uint8_t>(pictures[0]);
    EXPECT_EQ(static_cast<uint8_t>(pictures[4 * 320 * 240 * 3 / 2]), ids[task]);
  }
  EXPECT_EQ(handles[0], handles[1]);
  EXPECT_EQ(ids[1], ids[0] + 1);
  auto configures = reinterpret_cast<int (*)()>(dlsym(handles[0], "HookConfigures"));
  ASSERT_NE(configures, nullptr);
  EXPECT_EQ(configures(), ids[1]);
  for (void* handle : handles) dlclose(handle);

  auto copy = zvtest::Convert({{Source, ""}}, dir / "copy.mkv", "-c:v copy -vhook " + module);
  EXPECT_FALSE(copy.opened && copy.finished);
  EXPECT_EQ(copy.message, "-vcodec copy and -vhook are incompatible (frames are not decoded)");
}

class PreviewTest : public CoreTest {
 protected:
  // Previewers made for the tasks, and what each showed.
  struct Window {
    int shown = 0, width = 0, height = 0, lastFrame = 0;
    std::string caption;
  };
  std::vector<Window> windows;
  int closeAfter = 0;  // the user closes each window after this many pictures (0: never)

  void SetUp() override {
    SetPreviewerFactory([this] {
      auto previewer = std::make_unique<HeadlessPreviewer>();
      const size_t index = windows.size();
      windows.emplace_back();
      previewer->onShow = [this, index](HeadlessPreviewer& shown) {
        windows[index] = {shown.shown, shown.width, shown.height, shown.frameNumber, shown.caption};
        if (shown.shown == closeAfter) shown.Close();
      };
      return previewer;
    });
  }
  void TearDown() override { SetPreviewerFactory(nullptr); }

  // Into AVI by default: at its constant rate the first picture, which
  // starts late, is encoded twice.
  zvtest::Conversion Run(uint8_t flags, int64_t interval, const std::string& options = "-an -c:v mpeg4",
                         PreviewBitmapCallback callback = {}) {
    return zvtest::Convert({{Source, ""}}, dir / "preview.avi", options, false, [&](Transcoder& task) {
      task.run.previewInterval = interval;
      task.callbacks.onPreviewBitmap = callback;
      task.SetPreviewFlags(flags);
    });
  }
  zvtest::ScratchDir dir{"preview"};
};

TEST_F(PreviewTest, WindowShowsPicturesAtMostOncePerInterval) {
  auto every = Run(1, 0);
  ASSERT_TRUE(every.finished) << every.message;
  auto once = Run(1, 3600 * int64_t{AV_TIME_BASE});
  ASSERT_TRUE(once.finished) << once.message;
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].shown, SourcePictures + 1);
  EXPECT_EQ(windows[0].lastFrame, SourcePictures + 1);
  EXPECT_EQ(windows[0].caption, "00:00:03.000");
  EXPECT_EQ(windows[0].width, 320);
  EXPECT_EQ(windows[0].height, 240);
  EXPECT_EQ(windows[1].shown, 1);
  EXPECT_EQ(windows[1].caption, "00:00:00.000");
  EXPECT_EQ(every.task->preview.previewFlags.load(), 1);
}

TEST_F(PreviewTest, AClosedWindowEndsThePreviewOfItsTaskOnly) {
  closeAfter = 3;
  auto closed = Run(1, 0);
  ASSERT_TRUE(closed.finished) << closed.message;
  EXPECT_EQ(closed.task->preview.previewFlags.load(), 0);
  EXPECT_EQ(closed.task->preview.previewer, nullptr);
  closeAfter = 0;
  auto next = Run(1, 0);
  ASSERT_TRUE(next.finished) << next.message;
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].shown, 3);
  EXPECT_EQ(windows[1].shown, SourcePictures + 1);
}

TEST_F(PreviewTest, TheBitmapCallbackTakesThePlaceOfTheWindow) {
  int bitmaps = 0;
  auto run = Run(3, 0, "-an -s 160x120 -c:v mpeg4", [&](Transcoder*, Bitmap* bitmap, int64_t, int) {
    ++bitmaps;
    EXPECT_EQ(bitmap->Width(), 160);
  });
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_EQ(bitmaps, SourcePictures + 1);
  EXPECT_TRUE(windows.empty());

  auto copy = Run(1, 0, "-c:v copy");
  EXPECT_FALSE(copy.finished);
  EXPECT_EQ(copy.message, "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
}

// A window is freed in the main thread. The worker must not hold the
// preview lock then (at the end of the task, or when the user closed the
// window): the main thread may be waiting for it to change the flags.
TEST_F(PreviewTest, WindowsAreFreedWithoutHoldingTheMainThreadUp) {
  struct Windowed : HeadlessPreviewer {
    ~Windowed() override {
      CallInMainThread([] {});
    }
  };
  SetMainThread();
  for (const bool userCloses : {false, true}) {
    std::atomic<int> windows{0};
    SetPreviewerFactory([&] {
      ++windows;
      auto previewer = std::make_unique<Windowed>();
      if (userCloses) previewer->onShow = [](HeadlessPreviewer& shown) { shown.Close(); };
      return previewer;
    });
    Transcoder task;
    task.settings.printStats = 0;
    task.run.previewInterval = 0;
    ASSERT_GE(task.OpenInputFile(Source), 0) << task.run.lastError;
    task.ParseOptions("-an -frames:v 20 -c:v mpeg4");
    ASSERT_GE(task.OpenOutputFile(dir / "threaded.avi", false), 0) << task.run.lastError;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (done) return;
      std::fprintf(stderr, "deadlock: the preview kept the main thread waiting\n");
      std::_Exit(3);
    });
    task.StartConvert(true)->Resume();
    while (!task.run.terminated) {
      task.SetPreviewFlags(1);  // the user keeps the preview on
      ProcessMainThreadQueue();
    }
    done = true;
    watchdog.join();
    EXPECT_TRUE(task.run.finished);
    EXPECT_GE(windows, userCloses ? 5 : 1);
  }
}
