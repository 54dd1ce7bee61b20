// The source preview on real files: the scrubber's span and steps, what a
// step, a step back, a jump and the scrubber's end decode, sources it cannot
// preview, and the time and rectangle rules.
#include "DialogFixture.h"
#include "OptionText.h"

using namespace zv;
using zvtest::DialogTest;
using C = TOptionControl;

namespace {

constexpr int64_t FrameTime = 40000;  // 25 frames per second

// The first frame time at or after ATarget.
int64_t FrameAtOrAfter(int64_t ATarget) { return (ATarget + FrameTime - 1) / FrameTime * FrameTime; }

}  // namespace

TEST_F(DialogTest, ScrubberSpansTheFrames) {
  struct TCase {
    const char* File;
    int Frames, Tick, Page;
  };
  const TCase cases[] = {{"av_640x480_25.mp4", 250, 25, 12}, {"frames_9.mkv", 9, 1, 2}, {"frames_50.mkv", 50, 5, 5}};
  for (const TCase& c : cases) {
    View = {};
    TSourcePreview& preview = Create(c.File).Preview();
    EXPECT_EQ(preview.FrameCount(), c.Frames) << c.File;
    EXPECT_EQ(View.Scrubber().Max, c.Frames) << c.File;
    EXPECT_EQ(View.Scrubber().TickFrequency, c.Tick) << c.File;
    EXPECT_EQ(View.Scrubber().PageSize, c.Page) << c.File;
    EXPECT_EQ(View.Scrubber().Position, 0) << c.File;
    EXPECT_TRUE(View.Scrubber().SliderVisible);
    EXPECT_TRUE(View.Control(C::trcPreview).Enabled);
    Dialog.reset();
    Decoder.CloseFile();
  }
}

TEST_F(DialogTest, CreationShowsTheFirstFrameFitted) {
  View.Area = {0, 0, 320, 180};
  TSourcePreview& preview = Create("av_640x480_25.mp4").Preview();
  EXPECT_GE(View.BlackFills(), 1);
  EXPECT_EQ(View.Draws(), 1);
  EXPECT_EQ(View.LastDrawRect(), (TRect{40, 0, 280, 180}));
  EXPECT_EQ(preview.FrameBitmap().Width(), 640);
  EXPECT_EQ(preview.FrameBitmap().PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(preview.CurrentTime(), 0);
  EXPECT_EQ(View.Control(C::lblPTS).Label, "00:00:00.000 ");
  EXPECT_GT(preview.SourceDuration(), 9900000);
}

TEST_F(DialogTest, StepStepBackAndJumpDecodeWhatTheyShould) {
  TSourcePreview& preview = Create("av_640x480_25.mp4").Preview();
  const int64_t duration = preview.SourceDuration();
  auto target = [&](int position) { return RoundHalfEven(position / 250.0 * static_cast<double>(duration)); };

  View.MoveScrubber(40);
  const int64_t at40 = FrameAtOrAfter(target(40));
  EXPECT_EQ(preview.CurrentTime(), at40);
  EXPECT_EQ(preview.LastPosition(), 40);

  View.MoveScrubber(41);  // one frame on
  EXPECT_EQ(preview.CurrentTime(), at40 + FrameTime);
  View.MoveScrubber(40);  // one frame back
  EXPECT_EQ(preview.CurrentTime(), at40);
  EXPECT_EQ(Decoder.FramePTS(), at40);

  const int draws = View.Draws();
  const int moves = View.Count("SetScrubberPosition");
  View.MoveScrubber(200);
  // Handling the move, the preview leaves the scrubber alone.
  EXPECT_EQ(View.Count("SetScrubberPosition"), moves + 1);
  EXPECT_EQ(preview.CurrentTime(), FrameAtOrAfter(target(200)));
  EXPECT_EQ(View.Control(C::lblPTS).Label, FormatTimestamp(preview.CurrentTime()) + " ");
  EXPECT_EQ(View.Draws(), draws + 1);
  // The jump did not move the scrubber away from where the user put it.
  EXPECT_EQ(View.Scrubber().Position, 200);
  EXPECT_EQ(preview.LastPosition(), 200);
  EXPECT_FALSE(preview.PreviewBusy());

  View.MoveScrubber(0);
  EXPECT_EQ(preview.CurrentTime(), 0);

  Dialog->FormHide();
  EXPECT_EQ(View.Scrubber().Max, 0);
}

// The scrubber's end stands for the duration, one frame past the last
// picture's start; there the last picture shows.
TEST_F(DialogTest, TheScrubbersEndShowsTheLastPicture) {
  struct TCase {
    const char* File;
    int64_t LastPicture;  // microseconds
  };
  const TCase cases[] = {
      {"av_640x480_25.mp4", 9960000},
      {"bframes.mp4", 1960000},      // pictures still inside the decoder at the end
      {"frames_50.mkv", 1960000},     // no duration of its own for the stream
      {"interlaced_2997.mpg", 2969633},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    View = {};
    TSourcePreview& preview = Create(c.File).Preview();
    View.MoveScrubber(View.Scrubber().Max / 2);
    const int draws = View.Draws();
    View.MoveScrubber(View.Scrubber().Max);
    EXPECT_NEAR(static_cast<double>(preview.CurrentTime()), static_cast<double>(c.LastPicture), 100.0);
    EXPECT_EQ(View.Control(C::lblPTS).Label, FormatTimestamp(preview.CurrentTime()) + " ");
    EXPECT_EQ(View.Draws(), draws + 1);
    EXPECT_EQ(preview.FrameBitmap().Width(), Decoder.Width());
    EXPECT_EQ(View.Scrubber().Position, View.Scrubber().Max);
    // One step back from the end is the picture before the last.
    View.MoveScrubber(View.Scrubber().Max - 1);
    EXPECT_LT(preview.CurrentTime(), c.LastPicture - 100);
    EXPECT_EQ(View.Draws(), draws + 2);
    Dialog.reset();
    Decoder.CloseFile();
  }
}

TEST_F(DialogTest, SourcesWithoutMovingPictureKeepTheScrubberOff) {
  struct TCase {
    const char* File;
    int Draws;
  };
  // A still picture is shown once; a sound file shows nothing.
  const TCase cases[] = {{"still.png", 1}, {"audio.mp3", 0}};
  for (const TCase& c : cases) {
    View = {};
    TSourcePreview& preview = Create(c.File).Preview();
    EXPECT_FALSE(View.Control(C::trcPreview).Enabled) << c.File;
    EXPECT_FALSE(View.Scrubber().SliderVisible) << c.File;
    EXPECT_EQ(View.Draws(), c.Draws) << c.File;
    View.MoveScrubber(5);
    EXPECT_EQ(View.Draws(), c.Draws) << c.File << ": a disabled scrubber decodes nothing";
    EXPECT_EQ(preview.CurrentTime(), 0) << c.File;
    Dialog.reset();
    Decoder.CloseFile();
  }
}

TEST(PreviewRules, Timestamps) {
  EXPECT_EQ(FormatTimestamp(3723456789), "01:02:03.456");
  EXPECT_EQ(FormatTimestamp(0), "00:00:00.000");
  EXPECT_EQ(FormatTimestamp(59999999), "00:00:59.999");
  EXPECT_EQ(FormatTimestamp(100LL * 3600 * 1000000), "100:00:00.000");
}

TEST(PreviewRules, FitRect) {
  struct TCase {
    TRect Source, Target, Fitted;
  };
  const TCase cases[] = {
      {{0, 0, 640, 480}, {0, 0, 320, 180}, {40, 0, 280, 180}},    // narrower: bars left and right
      {{0, 0, 1280, 720}, {0, 0, 320, 240}, {0, 30, 320, 210}},   // wider: bars top and bottom
      {{0, 0, 320, 240}, {10, 10, 330, 250}, {10, 10, 330, 250}},  // same shape, offset area
      {{0, 0, 100, 100}, {0, 0, 301, 100}, {100, 0, 201, 100}},   // an odd inset rounds
  };
  for (const TCase& c : cases) {
    const TRect r = FitRect(c.Source, c.Target);
    EXPECT_EQ(r, c.Fitted) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
}
