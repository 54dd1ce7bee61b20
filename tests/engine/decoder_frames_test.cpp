// The decoder's picture side on real files: walking every picture to the end,
// seeking, stepping back, still pictures, bitmaps, deinterlacing, damaged
// files.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/MediaUtils.h"
#include "tests/engine/DecoderFixture.h"

using namespace zv;
using namespace zv::engine;
using namespace zvtest;

namespace {

// What a full walk through one file must give. step is the time between pictures: 40000 at 25
// pictures a second, and 33367 at 30000/1001, rounded from 33366.67.
struct WalkCase {
  const char* file;
  int frames;
  int64_t step;  // microseconds
  int width, height;
};

// Copies the current picture's first plane, row by row.
std::vector<uint8_t> LumaOf(const Decoder& decoder) {
  // Rows are taken one at a time because linesize may be larger than the width. One byte per pixel
  // is assumed, which fits the 8-bit planar formats it is used on.
  std::vector<uint8_t> rows;
  const Picture& picture = decoder.Picture();
  for (int y = 0; y < decoder.Height(); ++y)
    rows.insert(rows.end(), picture.data[0] + y * picture.linesize[0],
                picture.data[0] + y * picture.linesize[0] + decoder.Width());
  return rows;
}

// The average difference per byte between a 24-bit bitmap and raw BGR data. The reference has its
// top row first and no padding, so its rows are width * 3 bytes apart, while ScanLine deals with
// the bitmap's padding. It must hold every row of the bitmap.
double MeanDifference(const Bitmap& bitmap, const std::vector<char>& reference) {
  const int rowBytes = bitmap.Width() * 3;
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < rowBytes; ++x)
      sum += std::abs(int{bitmap.ScanLine(y)[x]} - int{static_cast<uint8_t>(reference[y * rowBytes + x])});
  return sum / (static_cast<double>(rowBytes) * bitmap.Height());
}

}  // namespace

TEST_F(DecoderTest, DecodeWalksEveryPictureInOrderThenDrainsToTheEnd) {
  const WalkCase cases[] = {
      {"av_640x480_25.mp4", 250, 40000, 640, 480},
      {"bframes.mp4", 50, 40000, 320, 240},  // reordered pictures, several left inside at the end
      {"two_by_two.mkv", 75, 40000, 640, 360},
      {"interlaced_2997.mpg", 90, 33367, 720, 480},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(decoder.LoadFile(Fixture(c.file))) << decoder.LastErrMsg();
    int frames = 0;
    int64_t previous = AV_NOPTS_VALUE;
    while (decoder.Decode()) {
      ASSERT_TRUE(decoder.PictureReady());
      if (frames == 0) {
        EXPECT_EQ(decoder.FramePTS(), 0);
        EXPECT_TRUE(decoder.KeyFrame());
        EXPECT_EQ(decoder.PictType(), AV_PICTURE_TYPE_I);
      } else {
        // One microsecond of slack is for rounding: at 33366.67 a picture, neighbouring timestamps
        // lie 33366 or 33367 apart.
        ASSERT_NEAR(static_cast<double>(decoder.FramePTS() - previous), static_cast<double>(c.step), 1.0)
            << "picture " << frames;
        EXPECT_EQ(decoder.PrevPTS(), previous);
      }
      EXPECT_EQ(decoder.Width(), c.width);
      EXPECT_EQ(decoder.Height(), c.height);
      EXPECT_EQ(decoder.PixFmt(), AV_PIX_FMT_YUV420P);
      EXPECT_EQ(decoder.PacketStreamIndex(), 0);
      previous = decoder.FramePTS();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(decoder.LastErrMsg(), "stream eof reached.");
    EXPECT_TRUE(decoder.EndOfStream());
    EXPECT_FALSE(decoder.PictureReady());
    // Asking again at the end must fail in the same way, with the same message, and not start
    // over.
    EXPECT_FALSE(decoder.Decode());
    EXPECT_EQ(decoder.LastErrMsg(), "stream eof reached.");
    EXPECT_TRUE(Logged(LogLevel::Info, "stream eof reached."));

    ASSERT_TRUE(decoder.Seek(0, sfNone));  // the end is not final
    EXPECT_FALSE(decoder.EndOfStream());
    ASSERT_TRUE(decoder.Decode());
    EXPECT_EQ(decoder.FramePTS(), 0);
  }
}

TEST_F(DecoderTest, SeekThenDecodeForwardFindsThePictureAtTheTime) {
  const std::pair<const char*, std::vector<int64_t>> cases[] = {
      {"av_640x480_25.mp4", {0, 1000000, 3300000, 7770000, 9960000}},
      {"bframes.mp4", {0, 1100000, 1960000}},
      {"two_by_two.mkv", {0, 1500000, 2900000}},
      {"interlaced_2997.mpg", {0, 1000000, 2500000}},
  };
  for (const auto& [file, times] : cases) {
    ASSERT_TRUE(decoder.LoadFile(Fixture(file))) << decoder.LastErrMsg();
    // A few pictures are decoded first so that each file's first seek has to discard a decoder
    // already in use.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(decoder.Decode());
    const int64_t step = FrameDuration(decoder.FrameRate());
    for (int64_t t : times) {
      SCOPED_TRACE(std::string(file) + " at " + std::to_string(t));
      ASSERT_TRUE(decoder.Seek(t, sfNone)) << decoder.LastErrMsg();
      // Seek only moves the position. The picture from before is no longer current, and a new one
      // needs a Decode.
      EXPECT_FALSE(decoder.PictureReady());
      ASSERT_TRUE(decoder.Decode());
      EXPECT_LE(decoder.FramePTS(), t);  // the key frame at or before the time
      EXPECT_TRUE(decoder.KeyFrame());
      // DecodeTo decodes before it compares, so calling it when the key frame already lies at t
      // would step past the right picture.
      if (decoder.FramePTS() < t) {
        ASSERT_TRUE(DecodeTo(t));
      }
      EXPECT_GE(decoder.FramePTS(), t);
      // The picture found is the first at or after t, less than one step away. For t = 3300000 and
      // a step of 40000 that is picture 83 at 3320000, below the limit of 3340000.
      EXPECT_LT(decoder.FramePTS(), t + step);
    }
  }
}

TEST_F(DecoderTest, ByteSeeksAndSeekFailuresSayWhatFailed) {
  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  ASSERT_TRUE(decoder.Decode());
  // The MP4 reader does not take byte positions. The message names the position in bytes, while a
  // failed time seek gives seconds.
  EXPECT_FALSE(decoder.Seek(1000, sfByte));
  EXPECT_EQ(decoder.LastErrMsg(), "could not seek to position 1000 bytes");
  EXPECT_TRUE(Logged(LogLevel::Error, "could not seek to position 1000 bytes"));

  // Seeking in a program stream reads; a pause longer than the read
  // time-out before it is no time-out.
  decoder.readTimeout = 200;
  ASSERT_TRUE(decoder.LoadFile(Fixture("interlaced_2997.mpg")));
  ASSERT_TRUE(decoder.Decode());
  // The pause of 300 ms exceeds the time-out of 200 ms, so the seek succeeds only if waiting time
  // is counted from its own start and not from the last read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(decoder.Seek(1000000, sfNone)) << decoder.LastErrMsg();
  ASSERT_TRUE(decoder.Decode());
  // Back to a generous limit, so that a slow machine does not make the remaining reads time out.
  decoder.readTimeout = 30000;

  // With sfByte the number is an offset in the file. FramePTS below is in microseconds, so that
  // check says the picture at this offset lies beyond the first second.
  ASSERT_TRUE(decoder.Seek(1000000, sfByte)) << decoder.LastErrMsg();
  ASSERT_TRUE(decoder.Decode());
  EXPECT_GT(decoder.FramePTS(), 1000000);

  // A stream that arrives through a pipe cannot go back.
  ScratchDir dir("seek-pipe");
  const std::string fifo = dir / "stream.mpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // CloseFile below may close the reading end while the writer still has data. With the signal
  // ignored, write returns an error and the loop ends; by default the signal would kill the whole
  // test program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<char> data = ReadFile(Fixture("interlaced_2997.mpg"));
  // Opening a pipe for writing blocks until someone opens it for reading, so the writer needs a
  // thread of its own while LoadFile opens the other end.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (size_t done = 0; fd >= 0 && done < data.size();) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      // A write may take only part of the data, so the next one goes on from where it stopped.
      done += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  ASSERT_TRUE(decoder.LoadFile(fifo)) << decoder.LastErrMsg();
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(decoder.Decode());
  EXPECT_FALSE(decoder.Seek(250000, sfNone));
  EXPECT_EQ(decoder.LastErrMsg(), "could not seek to position 0.250 seconds");
  // Close before joining: the writer may be blocked on a full pipe that nobody reads any more, and
  // only closing the reading end lets it finish.
  decoder.CloseFile();
  writer.join();
}

TEST_F(DecoderTest, DecodePreviousFrameStepsBackOnePicture) {
  // Picture numbers count from 0. In the MP4 file 49, 50 and 51 lie around the key frame at 50;
  // stepping back from 50 needs a picture that depends on an earlier key frame.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"av_640x480_25.mp4", {0, 1, 2, 7, 49, 50, 51, 120}},
      {"bframes.mp4", {3, 24, 25, 26, 40}},
      {"interlaced_2997.mpg", {1, 12, 13, 40}},
  };
  for (const auto& [file, pictures] : cases) {
    for (int n : pictures) {
      SCOPED_TRACE(std::string(file) + " picture " + std::to_string(n));
      ASSERT_TRUE(decoder.LoadFile(Fixture(file)));
      // Runs n + 1 times, so picture n is the current one.
      for (int i = 0; i <= n; ++i) ASSERT_TRUE(decoder.Decode());
      const int64_t step = FrameDuration(decoder.FrameRate());
      const int64_t shown = decoder.FramePTS();
      ASSERT_TRUE(decoder.DecodePreviousFrame()) << decoder.LastErrMsg();
      // Before the first picture there is nothing, and the call still succeeds and leaves that
      // picture current.
      if (n == 0) {
        EXPECT_EQ(decoder.FramePTS(), 0);  // the first picture stays
        EXPECT_TRUE(decoder.KeyFrame());
      } else {
        EXPECT_NEAR(static_cast<double>(decoder.FramePTS()), static_cast<double>(shown - step), 1.0);
      }
    }
  }

  // Twice in a row, and back from the end of the file.
  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  // Picture 51 is current after 52 decodes. Two steps back cross the key frame at 50 and end on
  // 49, at 1960000.
  for (int i = 0; i <= 51; ++i) ASSERT_TRUE(decoder.Decode());
  ASSERT_TRUE(decoder.DecodePreviousFrame());
  ASSERT_TRUE(decoder.DecodePreviousFrame());
  EXPECT_EQ(decoder.FramePTS(), 49 * 40000);
  while (decoder.Decode()) {
  }
  // At the end no picture is ready, yet the step counts from the last one shown: that was 249, so
  // the result is 248 at 9920000.
  ASSERT_TRUE(decoder.DecodePreviousFrame()) << decoder.LastErrMsg();
  EXPECT_EQ(decoder.FramePTS(), 248 * 40000);
}

TEST_F(DecoderTest, SeekPreviousKeyFrameLandsOnTheKeyFrameBefore) {
  // Pairs of starting picture and expected key frame. Starting on key frame 50 gives 0, so the
  // search looks strictly before the current picture.
  const std::pair<int, int> cases[] = {{60, 50}, {50, 0}, {10, 0}};
  for (auto [from, key] : cases) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
    for (int i = 0; i <= from; ++i) ASSERT_TRUE(decoder.Decode());
    ASSERT_TRUE(decoder.SeekPreviousKeyFrame());
    // The key frame is already decoded when the call returns, unlike after Seek, so its time can
    // be read at once.
    EXPECT_EQ(decoder.FramePTS(), key * 40000);
    EXPECT_TRUE(decoder.KeyFrame());
  }
}

TEST_F(DecoderTest, AStillPictureStaysAndCannotBeSeeked) {
  ASSERT_TRUE(decoder.LoadFile(Fixture("still.png")));
  ASSERT_TRUE(decoder.Decode());
  const uint8_t* pixels = decoder.Picture().data[0];
  ASSERT_TRUE(decoder.Decode());
  // The same pointer shows that the second Decode kept the picture in place; a still does not run
  // into the end of the stream after its only picture.
  EXPECT_EQ(decoder.Picture().data[0], pixels);
  EXPECT_TRUE(decoder.PictureReady());

  EXPECT_FALSE(decoder.Seek(1000000, sfNone));
  EXPECT_EQ(decoder.LastErrMsg(), "\"image2\" format cannot to be seeked.");
  EXPECT_TRUE(Logged(LogLevel::Info, "\"image2\" format cannot to be seeked."));
  // A refused seek leaves the picture current, whereas a successful one drops it.
  EXPECT_TRUE(decoder.PictureReady());
  EXPECT_TRUE(decoder.DecodePreviousFrame());

  Bitmap bitmap;
  ASSERT_TRUE(decoder.CopyToBitmap(bitmap));
  ASSERT_EQ(bitmap.Width(), 320);
  ASSERT_EQ(bitmap.Height(), 240);
  EXPECT_EQ(bitmap.BitsPixel(), 24);
  // PNG is lossless and the reference is in the bitmap's own byte order, so the match must be
  // exact.
  EXPECT_EQ(MeanDifference(bitmap, ReadFile(Fixture("still.bgr24"))), 0.0);
}

TEST_F(DecoderTest, CopyToBitmapGivesThePictureTopRowFirst) {
  // The bitmap starts at the wrong size on purpose: CopyToBitmap has to give it the picture's
  // dimensions.
  Bitmap bitmap(4, 4);
  EXPECT_FALSE(decoder.CopyToBitmap(bitmap));
  EXPECT_EQ(decoder.LastErrMsg(), "picture not ready, please decode first");

  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  // Eleven decodes make picture 10 current, the one the reference file holds.
  for (int i = 0; i <= 10; ++i) ASSERT_TRUE(decoder.Decode());
  ASSERT_TRUE(decoder.CopyToBitmap(bitmap));
  ASSERT_EQ(bitmap.Width(), 640);
  ASSERT_EQ(bitmap.Height(), 480);
  EXPECT_EQ(bitmap.RowSize(), 1920);
  // The ffmpeg program's own conversion of the same picture.
  EXPECT_LT(MeanDifference(bitmap, ReadFile(Fixture("av_640x480_25.frame10.bgr24"))), 1.0);
}

// A file closed before a run leaves nothing of its pictures to the run: no
// video decoder, no decoded picture, no conversion memory.
TEST_F(DecoderTest, ClosingTheFileGivesBackThePictureMemory) {
  EXPECT_FALSE(decoder.HoldsPictureMemory());
  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  EXPECT_FALSE(decoder.HoldsPictureMemory());  // probing opens no video decoder of ours
  ASSERT_TRUE(decoder.Decode());
  Bitmap bitmap;
  ASSERT_TRUE(decoder.CopyToBitmap(bitmap));
  // Decoding and converting have both taken memory by now, so the check after CloseFile covers
  // both.
  EXPECT_TRUE(decoder.HoldsPictureMemory());
  decoder.CloseFile();
  EXPECT_FALSE(decoder.HoldsPictureMemory());
  EXPECT_EQ(decoder.FormatContext(), nullptr);
  EXPECT_EQ(decoder.Converter().Bitmap().Width(), 0);
  // The bitmap handed out is the caller's own and outlives the file.
  EXPECT_EQ(bitmap.Width(), 640);

  // Loading another file lets go of the first one's pictures as well.
  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  ASSERT_TRUE(decoder.Decode());
  ASSERT_TRUE(decoder.CopyToBitmap(bitmap));
  ASSERT_TRUE(decoder.LoadFile(Fixture("frames_9.mkv")));
  // No Decode has run on the new file, so any memory still held would belong to the old one.
  EXPECT_FALSE(decoder.HoldsPictureMemory());
}

TEST_F(DecoderTest, StreamsAreChosenByIndexAndWrongOnesReported) {
  EXPECT_FALSE(decoder.Decode());
  EXPECT_EQ(decoder.LastErrMsg(), "file not loaded.");

  ASSERT_TRUE(decoder.LoadFile(Fixture("audio.mp3")));
  EXPECT_FALSE(decoder.Decode());
  EXPECT_EQ(decoder.LastErrMsg(), "no video stream.");

  ASSERT_TRUE(decoder.LoadFile(Fixture("two_by_two.mkv")));
  // Stream 2 exists but holds no video, and there is no stream 4; each gets its own message.
  // Neither attempt may spoil the plain Decode that follows, which selects stream 0.
  const std::pair<int, const char*> wrong[] = {{2, "stream #2 is not video stream."},
                                               {4, "stream index #4 is invalid."}};
  for (auto [index, message] : wrong) {
    EXPECT_FALSE(decoder.Decode(index));
    EXPECT_EQ(decoder.LastErrMsg(), message);
  }
  ASSERT_TRUE(decoder.Decode());
  EXPECT_EQ(decoder.SelectedStream(), 0);
  EXPECT_EQ(decoder.Width(), 640);
  // An index given to Decode switches streams in the middle of the file, and the width tells the
  // two videos apart.
  ASSERT_TRUE(decoder.Decode(1));
  EXPECT_EQ(decoder.SelectedStream(), 1);
  EXPECT_EQ(decoder.Width(), 1280);
  ASSERT_TRUE(decoder.Seek(0, sfNone));
  ASSERT_TRUE(decoder.Decode());  // stays on the selected stream
  EXPECT_EQ(decoder.Width(), 1280);
  EXPECT_EQ(decoder.FramePTS(), 0);
  EXPECT_EQ(decoder.PacketStreamIndex(), 1);
}

TEST_F(DecoderTest, DeinterlaceKeepsTheTopFieldAndSwitchesItselfOffWhenItCannot) {
  ASSERT_TRUE(decoder.LoadFile(Fixture("interlaced_2997.mpg")));
  ASSERT_TRUE(decoder.Decode());
  const std::vector<uint8_t> woven = LumaOf(decoder);
  // Going back to the start decodes the same picture a second time, once with its fields woven and
  // once deinterlaced, so the two can be compared pixel by pixel.
  ASSERT_TRUE(decoder.Seek(0, sfNone));
  decoder.deinterlace = true;
  ASSERT_TRUE(decoder.Decode());
  EXPECT_TRUE(decoder.deinterlace);
  ASSERT_EQ(decoder.FramePTS(), 0);
  const std::vector<uint8_t> deinterlaced = LumaOf(decoder);
  ASSERT_EQ(deinterlaced.size(), woven.size());
  bool evenSame = true, oddChanged = false;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 720; ++x) {
      const size_t i = static_cast<size_t>(y) * 720 + x;
      // Even rows form the top field and must all be unchanged. For the odd rows one changed pixel
      // is enough, since a filled-in value may happen to equal the old one.
      if (y % 2 == 0) evenSame = evenSame && deinterlaced[i] == woven[i];
      if (y % 2 == 1) oddChanged = oddChanged || deinterlaced[i] != woven[i];
    }
  EXPECT_TRUE(evenSame);
  EXPECT_TRUE(oddChanged);

  // The switch is still on from the first half. This format cannot be deinterlaced, so the decoder
  // logs the failure, turns the switch off and still delivers the picture in its own format.
  ASSERT_TRUE(decoder.LoadFile(Fixture("rgb48.png")));
  ASSERT_TRUE(decoder.Decode());
  EXPECT_FALSE(decoder.deinterlace);
  EXPECT_TRUE(Logged(LogLevel::Error, "deinterlacing failed."));
  EXPECT_EQ(decoder.PixFmt(), AV_PIX_FMT_RGB48BE);
  Bitmap bitmap;
  EXPECT_TRUE(decoder.CopyToBitmap(bitmap));
}

TEST_F(DecoderTest, DamagedFilesDecodeWhatCanBeDecoded) {
  ScratchDir dir("damaged");
  std::vector<char> data = ReadFile(Fixture("av_640x480_25.mp4"));
  const size_t size = data.size();

  // Garbage over 64 KiB in the middle of the pictures.
  std::vector<char> damaged = data;
  // A fixed seed gives the same garbage on each run, so a failure can be repeated.
  std::srand(7);
  // The damage starts at 40 % of the file and is 65536 bytes long, so the fixture must be larger
  // than about 110 KB for it to fit.
  for (size_t i = size * 4 / 10; i < size * 4 / 10 + 65536; ++i) damaged[i] = static_cast<char>(std::rand());
  WriteFile(dir / "damaged.mp4", damaged);
  // The second half missing (the index is at the start and survives).
  WriteFile(dir / "truncated.mp4", std::vector<char>(data.begin(), data.begin() + size / 2));

  // The least number of pictures expected from the 250 of the intact file. The limits leave room
  // for pictures lost around the damage or the cut.
  const std::pair<const char*, int> cases[] = {{"damaged.mp4", 200}, {"truncated.mp4", 100}};
  for (auto [name, atLeast] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(decoder.LoadFile(dir / name)) << decoder.LastErrMsg();
    int frames = 0;
    // Starts below zero so that a first picture at time 0 passes the check for rising times.
    int64_t previous = -1;
    while (decoder.Decode()) {
      EXPECT_GT(decoder.FramePTS(), previous);
      previous = decoder.FramePTS();
      ++frames;
    }
    EXPECT_GE(frames, atLeast);
    EXPECT_LT(frames, 250 + 1);
    EXPECT_FALSE(decoder.LastErrMsg().empty());
    EXPECT_FALSE(decoder.PictureReady());  // nothing stale is left looking current
    Bitmap bitmap;
    EXPECT_FALSE(decoder.CopyToBitmap(bitmap));
  }
}

// The decoder's slice threads report damaged slices while the main thread
// waits inside the library for them; their lines must not wait for it in turn.
TEST_F(DecoderTest, DamagedSlicesReportedByTheLibrarysThreadsDoNotHangTheDecoder) {
  ScratchDir dir("slices");
  std::vector<char> data = ReadFile(Fixture("interlaced_2997.mpg"));
  // A byte changed every 500 past the first pack: most slices of most pictures.
  for (size_t i = 2048; i < data.size(); i += 500) data[i] = static_cast<char>(data[i] ^ 0x9C);
  WriteFile(dir / "damaged.mpg", data);
  ASSERT_TRUE(logger.triggerEventInMainThread);
  // The work runs in a child process, so a hang cannot block the other tests: after 30 seconds the
  // alarm kills the child, and that is not an exit with code 0. Code 2 tells a failed load from a
  // hang. The file is opened inside the child because threads started earlier would not exist
  // there after a fork.
  EXPECT_EXIT(
      {
        alarm(30);
        if (!decoder.LoadFile(dir / "damaged.mpg")) _exit(2);
        while (decoder.Decode()) {
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
