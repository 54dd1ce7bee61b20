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

#include "DecoderFixture.h"
#include "FFUtils.h"

using namespace zv;
using namespace zvtest;

namespace {

struct TWalkCase {
  const char* File;
  int Frames;
  int64_t Step;  // microseconds
  int Width, Height;
};

// Copies the current picture's first plane, row by row.
std::vector<uint8_t> LumaOf(const TFFDecoder& ADecoder) {
  std::vector<uint8_t> rows;
  const TPicture& picture = ADecoder.Picture();
  for (int y = 0; y < ADecoder.Height(); ++y)
    rows.insert(rows.end(), picture.Data[0] + y * picture.Linesize[0],
                picture.Data[0] + y * picture.Linesize[0] + ADecoder.Width());
  return rows;
}

double MeanDifference(const TBitmap& ABitmap, const std::vector<char>& AReference) {
  const int rowBytes = ABitmap.Width() * 3;
  double sum = 0;
  for (int y = 0; y < ABitmap.Height(); ++y)
    for (int x = 0; x < rowBytes; ++x)
      sum += std::abs(int{ABitmap.ScanLine(y)[x]} - int{static_cast<uint8_t>(AReference[y * rowBytes + x])});
  return sum / (static_cast<double>(rowBytes) * ABitmap.Height());
}

}  // namespace

TEST_F(DecoderTest, DecodeWalksEveryPictureInOrderThenDrainsToTheEnd) {
  const TWalkCase cases[] = {
      {"av_640x480_25.mp4", 250, 40000, 640, 480},
      {"bframes.mp4", 50, 40000, 320, 240},  // reordered pictures, several left inside at the end
      {"two_by_two.mkv", 75, 40000, 640, 360},
      {"interlaced_2997.mpg", 90, 33367, 720, 480},
  };
  for (const TWalkCase& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_TRUE(Decoder.LoadFile(Fixture(c.File))) << Decoder.LastErrMsg();
    int frames = 0;
    int64_t previous = AV_NOPTS_VALUE;
    while (Decoder.Decode()) {
      ASSERT_TRUE(Decoder.PictureReady());
      if (frames == 0) {
        EXPECT_EQ(Decoder.FramePTS(), 0);
        EXPECT_TRUE(Decoder.KeyFrame());
        EXPECT_EQ(Decoder.PictType(), AV_PICTURE_TYPE_I);
      } else {
        ASSERT_NEAR(static_cast<double>(Decoder.FramePTS() - previous), static_cast<double>(c.Step), 1.0)
            << "picture " << frames;
        EXPECT_EQ(Decoder.PrevPTS(), previous);
      }
      EXPECT_EQ(Decoder.Width(), c.Width);
      EXPECT_EQ(Decoder.Height(), c.Height);
      EXPECT_EQ(Decoder.PixFmt(), AV_PIX_FMT_YUV420P);
      EXPECT_EQ(Decoder.PacketStreamIndex(), 0);
      previous = Decoder.FramePTS();
      ++frames;
    }
    EXPECT_EQ(frames, c.Frames);
    EXPECT_EQ(Decoder.LastErrMsg(), "stream eof reached.");
    EXPECT_TRUE(Decoder.EndOfStream());
    EXPECT_FALSE(Decoder.PictureReady());
    EXPECT_FALSE(Decoder.Decode());
    EXPECT_EQ(Decoder.LastErrMsg(), "stream eof reached.");
    EXPECT_TRUE(Logged(llInfo, "stream eof reached."));

    ASSERT_TRUE(Decoder.Seek(0, sfNone));  // the end is not final
    EXPECT_FALSE(Decoder.EndOfStream());
    ASSERT_TRUE(Decoder.Decode());
    EXPECT_EQ(Decoder.FramePTS(), 0);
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
    ASSERT_TRUE(Decoder.LoadFile(Fixture(file))) << Decoder.LastErrMsg();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Decoder.Decode());
    const int64_t step = FrameDuration(Decoder.FrameRate());
    for (int64_t t : times) {
      SCOPED_TRACE(std::string(file) + " at " + std::to_string(t));
      ASSERT_TRUE(Decoder.Seek(t, sfNone)) << Decoder.LastErrMsg();
      EXPECT_FALSE(Decoder.PictureReady());
      ASSERT_TRUE(Decoder.Decode());
      EXPECT_LE(Decoder.FramePTS(), t);  // the key frame at or before the time
      EXPECT_TRUE(Decoder.KeyFrame());
      if (Decoder.FramePTS() < t) {
        ASSERT_TRUE(DecodeTo(t));
      }
      EXPECT_GE(Decoder.FramePTS(), t);
      EXPECT_LT(Decoder.FramePTS(), t + step);
    }
  }
}

TEST_F(DecoderTest, ByteSeeksAndSeekFailuresSayWhatFailed) {
  ASSERT_TRUE(Decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  ASSERT_TRUE(Decoder.Decode());
  EXPECT_FALSE(Decoder.Seek(1000, sfByte));
  EXPECT_EQ(Decoder.LastErrMsg(), "could not seek to position 1000 bytes");
  EXPECT_TRUE(Logged(llError, "could not seek to position 1000 bytes"));

  // Seeking in a program stream reads; a pause longer than the read
  // time-out before it is no time-out.
  Decoder.ReadTimeout = 200;
  ASSERT_TRUE(Decoder.LoadFile(Fixture("interlaced_2997.mpg")));
  ASSERT_TRUE(Decoder.Decode());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(Decoder.Seek(1000000, sfNone)) << Decoder.LastErrMsg();
  ASSERT_TRUE(Decoder.Decode());
  Decoder.ReadTimeout = 30000;

  ASSERT_TRUE(Decoder.Seek(1000000, sfByte)) << Decoder.LastErrMsg();
  ASSERT_TRUE(Decoder.Decode());
  EXPECT_GT(Decoder.FramePTS(), 1000000);

  // A stream that arrives through a pipe cannot go back.
  TScratchDir dir("seek-pipe");
  const std::string fifo = dir / "stream.mpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<char> data = ReadFile(Fixture("interlaced_2997.mpg"));
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (size_t done = 0; fd >= 0 && done < data.size();) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  ASSERT_TRUE(Decoder.LoadFile(fifo)) << Decoder.LastErrMsg();
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(Decoder.Decode());
  EXPECT_FALSE(Decoder.Seek(250000, sfNone));
  EXPECT_EQ(Decoder.LastErrMsg(), "could not seek to position 0.250 seconds");
  Decoder.CloseFile();
  writer.join();
}

TEST_F(DecoderTest, DecodePreviousFrameStepsBackOnePicture) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"av_640x480_25.mp4", {0, 1, 2, 7, 49, 50, 51, 120}},
      {"bframes.mp4", {3, 24, 25, 26, 40}},
      {"interlaced_2997.mpg", {1, 12, 13, 40}},
  };
  for (const auto& [file, pictures] : cases) {
    for (int n : pictures) {
      SCOPED_TRACE(std::string(file) + " picture " + std::to_string(n));
      ASSERT_TRUE(Decoder.LoadFile(Fixture(file)));
      for (int i = 0; i <= n; ++i) ASSERT_TRUE(Decoder.Decode());
      const int64_t step = FrameDuration(Decoder.FrameRate());
      const int64_t shown = Decoder.FramePTS();
      ASSERT_TRUE(Decoder.DecodePreviousFrame()) << Decoder.LastErrMsg();
      if (n == 0) {
        EXPECT_EQ(Decoder.FramePTS(), 0);  // the first picture stays
        EXPECT_TRUE(Decoder.KeyFrame());
      } else {
        EXPECT_NEAR(static_cast<double>(Decoder.FramePTS()), static_cast<double>(shown - step), 1.0);
      }
    }
  }

  // Twice in a row, and back from the end of the file.
  ASSERT_TRUE(Decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  for (int i = 0; i <= 51; ++i) ASSERT_TRUE(Decoder.Decode());
  ASSERT_TRUE(Decoder.DecodePreviousFrame());
  ASSERT_TRUE(Decoder.DecodePreviousFrame());
  EXPECT_EQ(Decoder.FramePTS(), 49 * 40000);
  while (Decoder.Decode()) {
  }
  ASSERT_TRUE(Decoder.DecodePreviousFrame()) << Decoder.LastErrMsg();
  EXPECT_EQ(Decoder.FramePTS(), 248 * 40000);
}

TEST_F(DecoderTest, SeekPreviousKeyFrameLandsOnTheKeyFrameBefore) {
  const std::pair<int, int> cases[] = {{60, 50}, {50, 0}, {10, 0}};
  for (auto [from, key] : cases) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(Decoder.LoadFile(Fixture("av_640x480_25.mp4")));
    for (int i = 0; i <= from; ++i) ASSERT_TRUE(Decoder.Decode());
    ASSERT_TRUE(Decoder.SeekPreviousKeyFrame());
    EXPECT_EQ(Decoder.FramePTS(), key * 40000);
    EXPECT_TRUE(Decoder.KeyFrame());
  }
}

TEST_F(DecoderTest, AStillPictureStaysAndCannotBeSeeked) {
  ASSERT_TRUE(Decoder.LoadFile(Fixture("still.png")));
  ASSERT_TRUE(Decoder.Decode());
  const uint8_t* pixels = Decoder.Picture().Data[0];
  ASSERT_TRUE(Decoder.Decode());
  EXPECT_EQ(Decoder.Picture().Data[0], pixels);
  EXPECT_TRUE(Decoder.PictureReady());

  EXPECT_FALSE(Decoder.Seek(1000000, sfNone));
  EXPECT_EQ(Decoder.LastErrMsg(), "\"image2\" format cannot to be seeked.");
  EXPECT_TRUE(Logged(llInfo, "\"image2\" format cannot to be seeked."));
  EXPECT_TRUE(Decoder.PictureReady());
  EXPECT_TRUE(Decoder.DecodePreviousFrame());

  TBitmap bitmap;
  ASSERT_TRUE(Decoder.CopyToBitmap(bitmap));
  ASSERT_EQ(bitmap.Width(), 320);
  ASSERT_EQ(bitmap.Height(), 240);
  EXPECT_EQ(bitmap.BitsPixel(), 24);
  EXPECT_EQ(MeanDifference(bitmap, ReadFile(Fixture("still.bgr24"))), 0.0);
}

TEST_F(DecoderTest, CopyToBitmapGivesThePictureTopRowFirst) {
  TBitmap bitmap(4, 4);
  EXPECT_FALSE(Decoder.CopyToBitmap(bitmap));
  EXPECT_EQ(Decoder.LastErrMsg(), "picture not ready, please decode first");

  ASSERT_TRUE(Decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  for (int i = 0; i <= 10; ++i) ASSERT_TRUE(Decoder.Decode());
  ASSERT_TRUE(Decoder.CopyToBitmap(bitmap));
  ASSERT_EQ(bitmap.Width(), 640);
  ASSERT_EQ(bitmap.Height(), 480);
  EXPECT_EQ(bitmap.RowSize(), 1920);
  // The ffmpeg program's own conversion of the same picture.
  EXPECT_LT(MeanDifference(bitmap, ReadFile(Fixture("av_640x480_25.frame10.bgr24"))), 1.0);
}

TEST_F(DecoderTest, StreamsAreChosenByIndexAndWrongOnesReported) {
  EXPECT_FALSE(Decoder.Decode());
  EXPECT_EQ(Decoder.LastErrMsg(), "file not loaded.");

  ASSERT_TRUE(Decoder.LoadFile(Fixture("audio.mp3")));
  EXPECT_FALSE(Decoder.Decode());
  EXPECT_EQ(Decoder.LastErrMsg(), "no video stream.");

  ASSERT_TRUE(Decoder.LoadFile(Fixture("two_by_two.mkv")));
  const std::pair<int, const char*> wrong[] = {{2, "stream #2 is not video stream."},
                                               {4, "stream index #4 is invalid."}};
  for (auto [index, message] : wrong) {
    EXPECT_FALSE(Decoder.Decode(index));
    EXPECT_EQ(Decoder.LastErrMsg(), message);
  }
  ASSERT_TRUE(Decoder.Decode());
  EXPECT_EQ(Decoder.SelectedStream(), 0);
  EXPECT_EQ(Decoder.Width(), 640);
  ASSERT_TRUE(Decoder.Decode(1));
  EXPECT_EQ(Decoder.SelectedStream(), 1);
  EXPECT_EQ(Decoder.Width(), 1280);
  ASSERT_TRUE(Decoder.Seek(0, sfNone));
  ASSERT_TRUE(Decoder.Decode());  // stays on the selected stream
  EXPECT_EQ(Decoder.Width(), 1280);
  EXPECT_EQ(Decoder.FramePTS(), 0);
  EXPECT_EQ(Decoder.PacketStreamIndex(), 1);
}

TEST_F(DecoderTest, DeinterlaceKeepsTheTopFieldAndSwitchesItselfOffWhenItCannot) {
  ASSERT_TRUE(Decoder.LoadFile(Fixture("interlaced_2997.mpg")));
  ASSERT_TRUE(Decoder.Decode());
  const std::vector<uint8_t> woven = LumaOf(Decoder);
  ASSERT_TRUE(Decoder.Seek(0, sfNone));
  Decoder.Deinterlace = true;
  ASSERT_TRUE(Decoder.Decode());
  EXPECT_TRUE(Decoder.Deinterlace);
  ASSERT_EQ(Decoder.FramePTS(), 0);
  const std::vector<uint8_t> deinterlaced = LumaOf(Decoder);
  ASSERT_EQ(deinterlaced.size(), woven.size());
  bool evenSame = true, oddChanged = false;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 720; ++x) {
      const size_t i = static_cast<size_t>(y) * 720 + x;
      if (y % 2 == 0) evenSame = evenSame && deinterlaced[i] == woven[i];
      if (y % 2 == 1) oddChanged = oddChanged || deinterlaced[i] != woven[i];
    }
  EXPECT_TRUE(evenSame);
  EXPECT_TRUE(oddChanged);

  ASSERT_TRUE(Decoder.LoadFile(Fixture("rgb48.png")));
  ASSERT_TRUE(Decoder.Decode());
  EXPECT_FALSE(Decoder.Deinterlace);
  EXPECT_TRUE(Logged(llError, "deinterlacing failed."));
  EXPECT_EQ(Decoder.PixFmt(), AV_PIX_FMT_RGB48BE);
  TBitmap bitmap;
  EXPECT_TRUE(Decoder.CopyToBitmap(bitmap));
}

TEST_F(DecoderTest, DamagedFilesDecodeWhatCanBeDecoded) {
  TScratchDir dir("damaged");
  std::vector<char> data = ReadFile(Fixture("av_640x480_25.mp4"));
  const size_t size = data.size();

  // Garbage over 64 KiB in the middle of the pictures.
  std::vector<char> damaged = data;
  std::srand(7);
  for (size_t i = size * 4 / 10; i < size * 4 / 10 + 65536; ++i) damaged[i] = static_cast<char>(std::rand());
  WriteFile(dir / "damaged.mp4", damaged);
  // The second half missing (the index is at the start and survives).
  WriteFile(dir / "truncated.mp4", std::vector<char>(data.begin(), data.begin() + size / 2));

  const std::pair<const char*, int> cases[] = {{"damaged.mp4", 200}, {"truncated.mp4", 100}};
  for (auto [name, atLeast] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Decoder.LoadFile(dir / name)) << Decoder.LastErrMsg();
    int frames = 0;
    int64_t previous = -1;
    while (Decoder.Decode()) {
      EXPECT_GT(Decoder.FramePTS(), previous);
      previous = Decoder.FramePTS();
      ++frames;
    }
    EXPECT_GE(frames, atLeast);
    EXPECT_LT(frames, 250 + 1);
    EXPECT_FALSE(Decoder.LastErrMsg().empty());
    EXPECT_FALSE(Decoder.PictureReady());  // nothing stale is left looking current
    TBitmap bitmap;
    EXPECT_FALSE(Decoder.CopyToBitmap(bitmap));
  }
}
