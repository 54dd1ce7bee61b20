// The application's hooks on a running conversion (bitmap and frame hooks
// on both sides, frame-hook modules) and the preview, checked on what ends
// up in the encoded file.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "Bitmap.h"
#include "CoreTestSupport.h"
#include "MainThread.h"
#include "Previewer.h"
#include "Probe.h"

using namespace zv;
using zvtest::CoreTest;
using zvtest::Fixture;

namespace {

const std::string Source = Fixture("av_3s.mkv");  // 75 pictures of 320x240
constexpr int SourcePictures = 75;

std::string HookModule() { return std::string(ZV_HOOK_DIR) + "/zv_test_hook_full.so"; }

void PaintBlack(TBitmap& ABitmap) {
  for (int y = 0; y < ABitmap.Height(); ++y) std::fill_n(ABitmap.ScanLine(y), ABitmap.Width() * 3, 0);
}

// The luma samples of one decoded picture.
std::string LumaOf(const std::string& APath, int AIndex, int AWidth, int AHeight) {
  const std::string all = zvtest::DecodedPictures(APath, "gray");
  const size_t size = static_cast<size_t>(AWidth) * AHeight;
  return all.size() >= size * (AIndex + 1) ? all.substr(size * AIndex, size) : std::string();
}

bool AllBlack(const std::string& ALuma) {
  return !ALuma.empty() && std::all_of(ALuma.begin(), ALuma.end(), [](char c) { return static_cast<uint8_t>(c) < 4; });
}

}  // namespace

TEST_F(CoreTest, BitmapHooksCanChangeThePictureOrStop) {
  zvtest::TScratchDir dir("bitmap_hooks");
  struct {
    const char* name;
    bool output;      // output side (after the scale) instead of input side
    bool stop;        // asks to be called no more
    bool update;      // leaves the painted bitmap to be written back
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
    auto run = zvtest::Convert({{Source, ""}}, out, "-an -s 160x120 -c:v ffv1", false, [&](TCustomFFmpeg& ff) {
      TVideoHookCallback hook = [&](TCustomFFmpeg*, TBitmap* ABitmap, bool& AStop, bool& AUpdate, int64_t, int AFrame) {
        ++calls;
        lastFrame = AFrame;
        width = ABitmap->Width();
        height = ABitmap->Height();
        PaintBlack(*ABitmap);
        AStop = c.stop;
        AUpdate = c.update;
      };
      (c.output ? ff.OnVideoOutputHook : ff.OnVideoInputHook) = hook;
    });
    ASSERT_TRUE(run.Finished) << c.name << ": " << run.Message;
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
  zvtest::TScratchDir dir("throwing_hook");
  const std::string out = dir / "hooked.mkv";
  int calls = 0;
  auto run = zvtest::Convert({{Source, ""}}, out, "-an -c:v ffv1", false, [&](TCustomFFmpeg& ff) {
    ff.OnVideoInputHook = [&](TCustomFFmpeg*, TBitmap* ABitmap, bool&, bool&, int64_t, int) {
      ++calls;
      PaintBlack(*ABitmap);
      throw std::runtime_error("the hook broke");
    };
  });
  ASSERT_TRUE(run.Finished) << run.Message;
  EXPECT_FALSE(run.ErrorOccurred);
  EXPECT_EQ(calls, SourcePictures);
  EXPECT_TRUE(Log.Contains("Error occurs VideoHook event: the hook broke"));
  EXPECT_FALSE(AllBlack(LumaOf(out, 0, 320, 240)));  // a failed hook changes nothing
  EXPECT_EQ(zvtest::Probe(out).Frames("video"), SourcePictures);
}

TEST_F(CoreTest, FrameHooksSeeThePictureTheirSideHolds) {
  zvtest::TScratchDir dir("frame_hooks");
  struct TSeen {
    int Calls = 0, Width = 0, Height = 0, LastFrame = 0;
    AVPixelFormat Format = AV_PIX_FMT_NONE;
    int64_t LastPts = -1;
  } input, output;
  auto record = [](TSeen& ASeen, bool APaint) {
    return [&ASeen, APaint](TCustomFFmpeg*, AVFrame* APicture, int64_t APts, int AHeight, int AWidth, int AFrame,
                    AVPixelFormat AFormat) {
      ++ASeen.Calls;
      ASeen.Width = AWidth;
      ASeen.Height = AHeight;
      ASeen.Format = AFormat;
      ASeen.LastFrame = AFrame;
      ASeen.LastPts = APts;
      // The picture is the hook's to change: a black top row.
      if (APaint) std::fill_n(APicture->data[0], AWidth, 16);
    };
  };
  const std::string out = dir / "hooked.mkv";
  auto run = zvtest::Convert({{Source, ""}}, out, "-an -s 160x120 -pix_fmt yuv444p -c:v ffv1", false,
                             [&](TCustomFFmpeg& ff) {
                               ff.OnFrameInputHook = record(input, false);
                               ff.OnFrameOutputHook = record(output, true);
                             });
  ASSERT_TRUE(run.Finished) << run.Message;
  EXPECT_EQ(input.Calls, SourcePictures);
  EXPECT_EQ(input.LastFrame, SourcePictures);
  EXPECT_EQ(input.Width, 320);
  EXPECT_EQ(input.Height, 240);
  EXPECT_EQ(input.Format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(output.Calls, SourcePictures);
  EXPECT_EQ(output.Width, 160);
  EXPECT_EQ(output.Height, 120);
  EXPECT_EQ(output.Format, AV_PIX_FMT_YUV444P);
  // Variable-rate output: the times are the source's, in 1/25 s steps.
  EXPECT_NEAR(static_cast<double>(output.LastPts), 3.0e6, 1);
  EXPECT_NEAR(static_cast<double>(input.LastPts), 2.983e6, 1000);
  const std::string luma = LumaOf(out, 10, 160, 120);
  ASSERT_FALSE(luma.empty());
  EXPECT_TRUE(AllBlack(luma.substr(0, 160)));
  EXPECT_FALSE(AllBlack(luma.substr(160, 160)));
}

// The test module marks the first luma sample of every picture with the
// number of the Configure call its task made.
TEST_F(CoreTest, FrameHookModuleLoadsOnceAndEachTaskConfiguresIt) {
  zvtest::TScratchDir dir("vhook");
  const std::string module = HookModule();
  void* before = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (before) dlclose(before);
  ASSERT_EQ(before, nullptr) << "loaded before any task asked for it";

  int ids[2] = {};
  void* handles[2] = {};
  for (int task = 0; task < 2; ++task) {
    const std::string out = dir / "marked.mkv";
    auto run = zvtest::Convert({{Source, ""}}, out, "-an -frames:v 5 -c:v ffv1 -vhook \"" + module + " task\"");
    ASSERT_TRUE(run.Finished) << run.Message;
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
  EXPECT_FALSE(copy.Opened && copy.Finished);
  EXPECT_EQ(copy.Message, "-vcodec copy and -vhook are incompatible (frames are not decoded)");
}

class PreviewTest : public CoreTest {
 protected:
  // Previewers made for the tasks, and what each showed.
  struct TWindow {
    int Shown = 0, Width = 0, Height = 0, LastFrame = 0;
    std::string Caption;
  };
  std::vector<TWindow> Windows;
  int CloseAfter = 0;  // the user closes each window after this many pictures (0: never)

  void SetUp() override {
    SetPreviewerFactory([this] {
      auto previewer = std::make_unique<THeadlessPreviewer>();
      const size_t index = Windows.size();
      Windows.emplace_back();
      previewer->OnShow = [this, index](THeadlessPreviewer& AShown) {
        Windows[index] = {AShown.Shown, AShown.Width, AShown.Height, AShown.FrameNumber, AShown.Caption};
        if (AShown.Shown == CloseAfter) AShown.Close();
      };
      return previewer;
    });
  }
  void TearDown() override { SetPreviewerFactory(nullptr); }

  // Into AVI by default: at its constant rate the first picture, which
  // starts late, is encoded twice.
  zvtest::TConversion Run(uint8_t AFlags, int64_t AInterval, const std::string& AOptions = "-an -c:v mpeg4",
                          TPreviewBitmapCallback ACallback = {}) {
    return zvtest::Convert({{Source, ""}}, Dir / "preview.avi", AOptions, false, [&](TCustomFFmpeg& ff) {
      ff.PreviewInterval = AInterval;
      ff.OnPreviewBitmap = ACallback;
      ff.SetPreviewFlags(AFlags);
    });
  }
  zvtest::TScratchDir Dir{"preview"};
};

TEST_F(PreviewTest, WindowShowsPicturesAtMostOncePerInterval) {
  auto every = Run(1, 0);
  ASSERT_TRUE(every.Finished) << every.Message;
  auto once = Run(1, 3600 * int64_t{AV_TIME_BASE});
  ASSERT_TRUE(once.Finished) << once.Message;
  ASSERT_EQ(Windows.size(), 2u);
  EXPECT_EQ(Windows[0].Shown, SourcePictures + 1);
  EXPECT_EQ(Windows[0].LastFrame, SourcePictures + 1);
  EXPECT_EQ(Windows[0].Caption, "00:00:03.000");
  EXPECT_EQ(Windows[0].Width, 320);
  EXPECT_EQ(Windows[0].Height, 240);
  EXPECT_EQ(Windows[1].Shown, 1);
  EXPECT_EQ(Windows[1].Caption, "00:00:00.000");
  EXPECT_EQ(every.Task->PreviewFlags, 1);
}

TEST_F(PreviewTest, AClosedWindowEndsThePreviewOfItsTaskOnly) {
  CloseAfter = 3;
  auto closed = Run(1, 0);
  ASSERT_TRUE(closed.Finished) << closed.Message;
  EXPECT_EQ(closed.Task->PreviewFlags, 0);
  EXPECT_EQ(closed.Task->Previewer, nullptr);
  CloseAfter = 0;
  auto next = Run(1, 0);
  ASSERT_TRUE(next.Finished) << next.Message;
  ASSERT_EQ(Windows.size(), 2u);
  EXPECT_EQ(Windows[0].Shown, 3);
  EXPECT_EQ(Windows[1].Shown, SourcePictures + 1);
}

TEST_F(PreviewTest, TheBitmapCallbackTakesThePlaceOfTheWindow) {
  int bitmaps = 0;
  auto run = Run(3, 0, "-an -s 160x120 -c:v mpeg4", [&](TCustomFFmpeg*, TBitmap* ABitmap, int64_t, int) {
    ++bitmaps;
    EXPECT_EQ(ABitmap->Width(), 160);
  });
  ASSERT_TRUE(run.Finished) << run.Message;
  EXPECT_EQ(bitmaps, SourcePictures + 1);
  EXPECT_TRUE(Windows.empty());

  auto copy = Run(1, 0, "-c:v copy");
  EXPECT_FALSE(copy.Finished);
  EXPECT_EQ(copy.Message, "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
}

// A window is freed in the main thread. The worker must not hold the
// preview lock then (at the end of the task, or when the user closed the
// window): the main thread may be waiting for it to change the flags.
TEST_F(PreviewTest, WindowsAreFreedWithoutHoldingTheMainThreadUp) {
  struct TWindowed : THeadlessPreviewer {
    ~TWindowed() override { CallInMainThread([] {}); }
  };
  SetMainThread();
  for (const bool userCloses : {false, true}) {
    std::atomic<int> windows{0};
    SetPreviewerFactory([&] {
      ++windows;
      auto previewer = std::make_unique<TWindowed>();
      if (userCloses) previewer->OnShow = [](THeadlessPreviewer& AShown) { AShown.Close(); };
      return previewer;
    });
    TCustomFFmpeg ff;
    ff.PrintStats = 0;
    ff.PreviewInterval = 0;
    ASSERT_GE(ff.OpenInputFile(Source), 0) << ff.LastError;
    ff.ParseOptions("-an -frames:v 20 -c:v mpeg4");
    ASSERT_GE(ff.OpenOutputFile(Dir / "threaded.avi", false), 0) << ff.LastError;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (done) return;
      std::fprintf(stderr, "deadlock: the preview kept the main thread waiting\n");
      std::_Exit(3);
    });
    ff.StartConvert(true)->Resume();
    while (!ff.Terminated) {
      ff.SetPreviewFlags(1);  // the user keeps the preview on
      ProcessMainThreadQueue();
    }
    done = true;
    watchdog.join();
    EXPECT_TRUE(ff.Finished);
    EXPECT_GE(windows, userCloses ? 5 : 1);
  }
}
