// The source preview on real files: the scrubber's span and steps, what a
// step, a step back, a jump and the scrubber's end decode, sources it cannot
// preview, and the time and rectangle rules.
#include "profiles/OptionText.h"
#include "tests/profiles/DialogFixture.h"

using namespace zv;
using namespace zv::engine;
using namespace zv::profiles;
using zvtest::DialogTest;
using C = OptionControl;

namespace {

constexpr int64_t FrameTime = 40000;  // 25 frames per second

// The first frame time at or after target.
int64_t FrameAtOrAfter(int64_t target) { return (target + FrameTime - 1) / FrameTime * FrameTime; }

}  // namespace

TEST_F(DialogTest, ScrubberSpansTheFrames) {
  struct Case {
    const char* file;
    int frames, tick, page;
  };
  const Case cases[] = {{"av_640x480_25.mp4", 250, 25, 12}, {"frames_9.mkv", 9, 1, 2}, {"frames_50.mkv", 50, 5, 5}};
  for (const Case& c : cases) {
    view = {};
    SourcePreview& preview = Create(c.file).Preview();
    EXPECT_EQ(preview.FrameCount(), c.frames) << c.file;
    EXPECT_EQ(view.Scrubber().max, c.frames) << c.file;
    EXPECT_EQ(view.Scrubber().tickFrequency, c.tick) << c.file;
    EXPECT_EQ(view.Scrubber().pageSize, c.page) << c.file;
    EXPECT_EQ(view.Scrubber().position, 0) << c.file;
    EXPECT_TRUE(view.Scrubber().sliderVisible);
    EXPECT_TRUE(view.Control(C::Scrubber).enabled);
    dialog.reset();
    decoder.CloseFile();
  }
}

TEST_F(DialogTest, CreationShowsTheFirstFrameFitted) {
  view.area = {0, 0, 320, 180};
  SourcePreview& preview = Create("av_640x480_25.mp4").Preview();
  EXPECT_GE(view.BlackFills(), 1);
  EXPECT_EQ(view.Draws(), 1);
  EXPECT_EQ(view.LastDrawRect(), (Rect{40, 0, 280, 180}));
  EXPECT_EQ(preview.FrameBitmap().Width(), 640);
  EXPECT_EQ(preview.FrameBitmap().PixelFormat(), PixelFormat::pf24bit);
  EXPECT_EQ(preview.CurrentTime(), 0);
  EXPECT_EQ(view.Control(C::PreviewTime).label, "00:00:00.000 ");
  EXPECT_GT(preview.SourceDuration(), 9900000);
}

TEST_F(DialogTest, StepStepBackAndJumpDecodeWhatTheyShould) {
  SourcePreview& preview = Create("av_640x480_25.mp4").Preview();
  const int64_t duration = preview.SourceDuration();
  auto target = [&](int position) { return RoundHalfEven(position / 250.0 * static_cast<double>(duration)); };

  view.MoveScrubber(40);
  const int64_t at40 = FrameAtOrAfter(target(40));
  EXPECT_EQ(preview.CurrentTime(), at40);
  EXPECT_EQ(preview.LastPosition(), 40);

  view.MoveScrubber(41);  // one frame on
  EXPECT_EQ(preview.CurrentTime(), at40 + FrameTime);
  view.MoveScrubber(40);  // one frame back
  EXPECT_EQ(preview.CurrentTime(), at40);
  EXPECT_EQ(decoder.FramePTS(), at40);

  const int draws = view.Draws();
  const int moves = view.Count("SetScrubberPosition");
  view.MoveScrubber(200);
  // Handling the move, the preview leaves the scrubber alone.
  EXPECT_EQ(view.Count("SetScrubberPosition"), moves + 1);
  EXPECT_EQ(preview.CurrentTime(), FrameAtOrAfter(target(200)));
  EXPECT_EQ(view.Control(C::PreviewTime).label, FormatTimestamp(preview.CurrentTime()) + " ");
  EXPECT_EQ(view.Draws(), draws + 1);
  // The jump did not move the scrubber away from where the user put it.
  EXPECT_EQ(view.Scrubber().position, 200);
  EXPECT_EQ(preview.LastPosition(), 200);
  EXPECT_FALSE(preview.PreviewBusy());

  view.MoveScrubber(0);
  EXPECT_EQ(preview.CurrentTime(), 0);

  dialog->Hide();
  EXPECT_EQ(view.Scrubber().max, 0);
}

// The scrubber's end stands for the duration, one frame past the last
// picture's start; there the last picture shows.
TEST_F(DialogTest, TheScrubbersEndShowsTheLastPicture) {
  struct Case {
    const char* file;
    int64_t lastPicture;  // microseconds
  };
  const Case cases[] = {
      {"av_640x480_25.mp4", 9960000},
      {"bframes.mp4", 1960000},    // pictures still inside the decoder at the end
      {"frames_50.mkv", 1960000},  // no duration of its own for the stream
      {"interlaced_2997.mpg", 2969633},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    view = {};
    SourcePreview& preview = Create(c.file).Preview();
    view.MoveScrubber(view.Scrubber().max / 2);
    const int draws = view.Draws();
    view.MoveScrubber(view.Scrubber().max);
    EXPECT_NEAR(static_cast<double>(preview.CurrentTime()), static_cast<double>(c.lastPicture), 100.0);
    EXPECT_EQ(view.Control(C::PreviewTime).label, FormatTimestamp(preview.CurrentTime()) + " ");
    EXPECT_EQ(view.Draws(), draws + 1);
    EXPECT_EQ(preview.FrameBitmap().Width(), decoder.Width());
    EXPECT_EQ(view.Scrubber().position, view.Scrubber().max);
    // One step back from the end is the picture before the last.
    view.MoveScrubber(view.Scrubber().max - 1);
    EXPECT_LT(preview.CurrentTime(), c.lastPicture - 100);
    EXPECT_EQ(view.Draws(), draws + 2);
    dialog.reset();
    decoder.CloseFile();
  }
}

TEST_F(DialogTest, SourcesWithoutMovingPictureKeepTheScrubberOff) {
  struct Case {
    const char* file;
    int draws;
  };
  // A still picture is shown once; a sound file shows nothing.
  const Case cases[] = {{"still.png", 1}, {"audio.mp3", 0}};
  for (const Case& c : cases) {
    view = {};
    SourcePreview& preview = Create(c.file).Preview();
    EXPECT_FALSE(view.Control(C::Scrubber).enabled) << c.file;
    EXPECT_FALSE(view.Scrubber().sliderVisible) << c.file;
    EXPECT_EQ(view.Draws(), c.draws) << c.file;
    view.MoveScrubber(5);
    EXPECT_EQ(view.Draws(), c.draws) << c.file << ": a disabled scrubber decodes nothing";
    EXPECT_EQ(preview.CurrentTime(), 0) << c.file;
    dialog.reset();
    decoder.CloseFile();
  }
}

// Without a window nothing shows the picture, so none is made: no video
// decoder opened, no picture decoded or converted; the scrubber and the
// times are set up as for a window.
TEST_F(DialogTest, AViewThatShowsNoPictureGetsNoneMade) {
  Shown();
  const std::string withPicture = Confirm();
  dialog.reset();
  decoder.CloseFile();
  view = {};
  view.showsPreview = false;
  SourcePreview& preview = Create("av_640x480_25.mp4").Preview();
  EXPECT_FALSE(decoder.HoldsPictureMemory());
  EXPECT_FALSE(decoder.PictureReady());
  EXPECT_EQ(view.Draws(), 0);
  EXPECT_EQ(preview.FrameBitmap().Width(), 0);
  EXPECT_EQ(preview.FrameCount(), 250);
  EXPECT_EQ(view.Scrubber().max, 250);
  EXPECT_TRUE(view.Control(C::Scrubber).enabled);
  EXPECT_GT(preview.SourceDuration(), 9900000);
  EXPECT_EQ(view.Control(C::PreviewTime).label, "00:00:00.000 ");
  view.MoveScrubber(40);
  EXPECT_FALSE(decoder.HoldsPictureMemory());
  EXPECT_EQ(view.Draws(), 0);
  // The options built from the file are the same.
  dialog->Show();
  EXPECT_EQ(Confirm(), withPicture);
}

TEST(PreviewRules, Timestamps) {
  EXPECT_EQ(FormatTimestamp(3723456789), "01:02:03.456");
  EXPECT_EQ(FormatTimestamp(0), "00:00:00.000");
  EXPECT_EQ(FormatTimestamp(59999999), "00:00:59.999");
  EXPECT_EQ(FormatTimestamp(100LL * 3600 * 1000000), "100:00:00.000");
}

TEST(PreviewRules, FitRect) {
  struct Case {
    Rect source, target, fitted;
  };
  const Case cases[] = {
      {{0, 0, 640, 480}, {0, 0, 320, 180}, {40, 0, 280, 180}},     // narrower: bars left and right
      {{0, 0, 1280, 720}, {0, 0, 320, 240}, {0, 30, 320, 210}},    // wider: bars top and bottom
      {{0, 0, 320, 240}, {10, 10, 330, 250}, {10, 10, 330, 250}},  // same shape, offset area
      {{0, 0, 100, 100}, {0, 0, 301, 100}, {100, 0, 201, 100}},    // an odd inset rounds
  };
  for (const Case& c : cases) {
    const Rect r = FitRect(c.source, c.target);
    EXPECT_EQ(r, c.fitted) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}
