// The decoder's file side: probing real files, the info records, bad input,
// forced formats, options, the read time-out, the probing event, attached
// contexts.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "DecoderFixture.h"
#include "FFLoad.h"
#include "MainThread.h"

using namespace zv;
using namespace zvtest;
namespace fs = std::filesystem;

namespace {

constexpr const char* H264 = "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)";

struct TProbeCase {
  const char* File;
  const char* Format;
  int Streams, Video, Audio, FirstVideo, FirstAudio;
  int64_t Duration;  // microseconds, -1 unknown
  int Width, Height;
  const char* Codec;
  int RateNum, RateDen;
};

}  // namespace

TEST_F(DecoderTest, ProbesStreamsSizesAndRatesOfRealFiles) {
  const TProbeCase cases[] = {
      {"av_640x480_25.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 2, 1, 1, 0, 1, 10000000, 640, 480, H264, 25, 1},
      {"two_by_two.mkv", "matroska,webm", 4, 2, 2, 0, 2, 3021000, 640, 360, H264, 25, 1},
      {"interlaced_2997.mpg", "mpeg", 2, 1, 1, 0, 1, 3013023, 720, 480, "mpeg2video(MPEG-2 video)", 30000, 1001},
      {"still.png", "image2", 1, 1, 0, 0, -1, -1, 320, 240, "png(PNG (Portable Network Graphics) image)", 25, 1},
      {"audio.mp3", "mp3", 1, 0, 1, -1, 0, 5041633, 0, 0, nullptr, 0, 0},
  };
  for (const TProbeCase& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_TRUE(Decoder.LoadFile(Fixture(c.File))) << Decoder.LastErrMsg();
    EXPECT_EQ(Decoder.FormatName(), c.Format);
    EXPECT_EQ(Decoder.FileName(), Fixture(c.File));
    EXPECT_EQ(Decoder.FileSize(), static_cast<int64_t>(fs::file_size(Fixture(c.File))));
    EXPECT_EQ(Decoder.StreamCount(), c.Streams);
    EXPECT_EQ(Decoder.ProgramCount(), 0);
    EXPECT_EQ(Decoder.VideoStreamCount(), c.Video);
    EXPECT_EQ(Decoder.AudioStreamCount(), c.Audio);
    EXPECT_EQ(Decoder.SubtitleStreamCount(), 0);
    EXPECT_EQ(Decoder.FirstVideoStreamIndex(), c.FirstVideo);
    EXPECT_EQ(Decoder.FirstAudioStreamIndex(), c.FirstAudio);
    EXPECT_EQ(Decoder.FirstSubtitleStreamIndex(), -1);

    TFileStreamInfo file;
    Decoder.GetFileStreamInfo(file);
    if (c.Duration < 0)
      EXPECT_EQ(file.Duration, -1);
    else
      EXPECT_NEAR(static_cast<double>(file.Duration), static_cast<double>(c.Duration), 50000.0);

    TVideoStreamInfo video;
    EXPECT_EQ(Decoder.GetVideoStreamInfo(video), c.Codec != nullptr);
    if (!c.Codec) continue;
    EXPECT_EQ(video.CodecName, c.Codec);
    EXPECT_EQ(video.Width, c.Width);
    EXPECT_EQ(video.Height, c.Height);
    EXPECT_EQ(video.FrameRateNum, c.RateNum);
    EXPECT_EQ(video.FrameRateDen, c.RateDen);
    EXPECT_NEAR(video.DisplayAspectRatio, static_cast<float>(c.Width) / static_cast<float>(c.Height), 1e-4);
    EXPECT_EQ(video.PixelFormat, c.File == std::string("still.png") ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P);
  }
  Decoder.CloseFile();
  EXPECT_EQ(Decoder.StreamCount(), -1);
  EXPECT_EQ(Decoder.FileSize(), -1);
  EXPECT_EQ(Decoder.FirstAudioStreamIndex(), -1);
  EXPECT_EQ(Decoder.FormatContext(), nullptr);
}

TEST_F(DecoderTest, FileInfoReadsTagsAndTimes) {
  ASSERT_TRUE(Decoder.LoadFile(Fixture("tags.mkv"))) << Decoder.LastErrMsg();
  TFileStreamInfo info;
  Decoder.GetFileStreamInfo(info);
  EXPECT_EQ(info.StartTime, 0);
  EXPECT_NEAR(static_cast<double>(info.Duration), 200000.0, 1000.0);
  EXPECT_GT(info.BitRate, 0);
  EXPECT_EQ(info.Timestamp, int64_t{1296705906} * 1000000);  // 2011-02-03T04:05:06Z
  EXPECT_EQ(info.Year, 2009);
  EXPECT_EQ(info.Track, 0);  // "3/12" is not a number
  EXPECT_EQ(info.Title, "A title");
  EXPECT_EQ(info.Author, "An author");
  EXPECT_EQ(info.Copyright, "(c) someone");
  EXPECT_EQ(info.Comment, "A comment");
  EXPECT_EQ(info.Album, "An album");
  EXPECT_EQ(info.Genre, "Test");

  TVideoStreamInfo video;
  ASSERT_TRUE(Decoder.GetVideoStreamInfo(video));
  EXPECT_EQ(video.Language, "ger");

  ASSERT_TRUE(Decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  Decoder.GetFileStreamInfo(info);
  EXPECT_EQ(info.Title, "Test pattern");
  EXPECT_EQ(info.Year, 0);
  EXPECT_EQ(info.Timestamp, 0);
  EXPECT_TRUE(info.Author.empty());
}

TEST_F(DecoderTest, VideoStreamInfoPicksStreamsAndReportsWrongOnes) {
  ASSERT_TRUE(Decoder.LoadFile(Fixture("two_by_two.mkv")));
  TVideoStreamInfo info;
  ASSERT_TRUE(Decoder.GetVideoStreamInfo(1, info));
  EXPECT_EQ(info.Width, 1280);
  EXPECT_EQ(info.Height, 720);
  EXPECT_EQ(info.StartTime, 21);  // milliseconds: the stream's own time base
  EXPECT_EQ(info.StartTimeUS, 21000);
  EXPECT_TRUE(Decoder.IsVideoStream(1));
  EXPECT_FALSE(Decoder.IsVideoStream(2));

  const std::pair<int, const char*> wrong[] = {{2, "stream #2 is not video stream."},
                                               {7, "stream index #7 is invalid."}};
  for (auto [index, message] : wrong) {
    EXPECT_FALSE(Decoder.GetVideoStreamInfo(index, info));
    EXPECT_EQ(Decoder.LastErrMsg(), message);
    EXPECT_TRUE(Logged(llError, message));
    EXPECT_EQ(info.Width, -1);
    EXPECT_EQ(info.FrameRateNum, -1);
    EXPECT_EQ(info.DisplayAspectRatio, -1.0f);
    EXPECT_TRUE(info.CodecName.empty());
  }

  // Pixels of unknown shape are shown square.
  ASSERT_TRUE(Decoder.LoadFile(Fixture("unknown_sar.avi")));
  ASSERT_TRUE(Decoder.GetVideoStreamInfo(info));
  EXPECT_FLOAT_EQ(info.DisplayAspectRatio, 64.0f / 48.0f);

  ASSERT_TRUE(Decoder.LoadFile(Fixture("audio.mp3")));
  EXPECT_FALSE(Decoder.GetVideoStreamInfo(info));
  EXPECT_EQ(Decoder.LastErrMsg(), "no video stream.");
  EXPECT_EQ(info.Height, -1);
  EXPECT_EQ(info.DurationUS, -1);
}

TEST_F(DecoderTest, WithoutAFileInfoIsEmptyAndSaysSo) {
  TFileStreamInfo file;
  Decoder.GetFileStreamInfo(file);
  EXPECT_EQ(file.StartTime, AV_NOPTS_VALUE);
  EXPECT_EQ(file.Duration, -1);
  EXPECT_EQ(file.BitRate, -1);
  EXPECT_EQ(file.Timestamp, -1);
  EXPECT_EQ(file.Year, -1);
  EXPECT_EQ(file.Track, -1);
  EXPECT_EQ(Decoder.LastErrMsg(), "file not loaded.");
  EXPECT_TRUE(Logged(llWarning, "file not loaded."));

  TVideoStreamInfo video;
  EXPECT_FALSE(Decoder.GetVideoStreamInfo(video));
  EXPECT_EQ(video.Width, -1);
  EXPECT_EQ(Decoder.StreamCount(), -1);
  EXPECT_EQ(Decoder.VideoStreamCount(), -1);
  EXPECT_EQ(Decoder.FileSize(), -1);
  EXPECT_EQ(Decoder.FormatName(), "");
}

TEST_F(DecoderTest, CodecNamesOfUnknownCodecsComeFromTheirTags) {
  const std::pair<const char*, const char*> cases[] = {
      {"tag_ZZZZ.avi", "ZZZZ / 0x5A5A5A5A"},
      {"tag_0x00000107.avi", "0x0107"},
  };
  for (auto [file, name] : cases) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(Decoder.LoadFile(Fixture(file))) << Decoder.LastErrMsg();
    TVideoStreamInfo info;
    ASSERT_TRUE(Decoder.GetVideoStreamInfo(info));
    EXPECT_EQ(info.CodecName, name);
    EXPECT_FALSE(Decoder.Decode());
    EXPECT_EQ(Decoder.LastErrMsg(), "Unsupported codec (id=0) for input file stream #0");
  }
}

TEST_F(DecoderTest, BadInputFailsWithTheFileNameAndLeavesNothingOpen) {
  TScratchDir dir("bad-input");
  const fs::path weirdDir = dir.Path() / "dir with spaces";
  fs::create_directories(weirdDir);
  const std::string weird = (weirdDir / "it's \"quoted\" ünïcødé.mp4").string();

  const std::vector<char> good = ReadFile(Fixture("moov_at_end.mp4"));
  WriteFile(dir / "zeros.mp4", std::vector<char>(65536, '\0'));
  WriteFile(dir / "truncated.mp4", std::vector<char>(good.begin(), good.begin() + good.size() / 2));
  std::ofstream(dir / "notes.mp4") << "These are notes, not a movie.\n";
  WriteFile(weird + ".bad", std::vector<char>(1000, 'x'));

  const std::string cases[] = {dir / "missing.mp4", dir / "zeros.mp4", dir / "truncated.mp4",
                               dir / "notes.mp4",   weird,             weird + ".bad"};
  ASSERT_TRUE(Decoder.LoadFile(Fixture("audio.mp3")));
  Decoder.CloseFile();  // the libraries' own descriptors are open from here on
  const int descriptors = OpenDescriptors();
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Decoder.LoadFile(name));
    EXPECT_EQ(Decoder.LastErrMsg().rfind(name + ": ", 0), 0u) << Decoder.LastErrMsg();
    EXPECT_GT(Decoder.LastErrMsg().size(), name.size() + 2);
    EXPECT_EQ(Decoder.FormatContext(), nullptr);
    EXPECT_EQ(Decoder.StreamCount(), -1);
    EXPECT_FALSE(Decoder.Decode());
    EXPECT_EQ(Decoder.LastErrMsg(), "file not loaded.");
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // The same awkward name holding a real file opens, and keeps its name.
  WriteFile(weird, good);
  ASSERT_TRUE(Decoder.LoadFile(weird)) << Decoder.LastErrMsg();
  EXPECT_EQ(Decoder.FileName(), weird);
  EXPECT_TRUE(Decoder.Decode());
  Decoder.CloseFile();
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(DecoderTest, ForcedFormatsAndUnusedOptions) {
  EXPECT_FALSE(Decoder.LoadFile(Fixture("interlaced_2997.mpg"), "no_such_format"));
  EXPECT_EQ(Decoder.LastErrMsg(), "Unknown input format: no_such_format");
  EXPECT_TRUE(Logged(llError, "Unknown input format: no_such_format"));

  ASSERT_TRUE(Decoder.LoadFile(Fixture("interlaced_2997.mpg"), "mpeg")) << Decoder.LastErrMsg();
  EXPECT_EQ(Decoder.ForcedFormat(), "mpeg");
  EXPECT_EQ(Decoder.FormatName(), "mpeg");
  Decoder.CloseFile();
  EXPECT_EQ(Decoder.ForcedFormat(), "");

  Decoder.SetFormatOption("no_such_option", "1");
  Decoder.SetFormatOption("probesize", "5000000");
  ASSERT_TRUE(Decoder.LoadFile(Fixture("av_640x480_25.mp4"))) << Decoder.LastErrMsg();
  EXPECT_TRUE(Logged(llError, "Option no_such_option not found, ignored."));
  EXPECT_FALSE(Logged(llError, "Option probesize not found, ignored."));
}

TEST_F(DecoderTest, ABlockedReadEndsAtTheTimeOutOrWhenCancelled) {
  TScratchDir dir("timeout");
  const std::string empty = dir / "growing.mpg";
  std::ofstream{empty};
  Decoder.SetFormatOption("follow", "1");  // the file protocol waits for data to arrive

  Decoder.ReadTimeout = 300;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Decoder.LoadFile(empty));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Decoder.LastErrMsg(), empty + ": Immediate exit requested");
  EXPECT_TRUE(Logged(llInfo, "connecting/reading timeout"));
  EXPECT_GE(waited, std::chrono::milliseconds(300));

  Decoder.ReadTimeout = 600000;
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Decoder.ReadStartTime = 0;
    }
  });
  EXPECT_FALSE(Decoder.LoadFile(empty));
  done = true;
  canceller.join();
  EXPECT_EQ(Decoder.LastErrMsg(), empty + ": Immediate exit requested");
  EXPECT_TRUE(Logged(llInfo, "connecting/reading canceled"));
}

TEST_F(DecoderTest, BeforeFindStreamInfoRunsOnTheMainThreadUnlessToldOtherwise) {
  SetMainThread();
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> calledOn;
  AVFormatContext* seen = nullptr;
  unsigned streamsSeen = 0;
  Decoder.OnBeforeFindStreamInfo = [&](TCustomDecoder* sender, AVFormatContext* context) {
    EXPECT_EQ(sender, &Decoder);
    calledOn.push_back(std::this_thread::get_id());
    seen = context;
    streamsSeen = context->nb_streams;
  };

  std::atomic<bool> done{false};
  bool loaded = false;
  std::thread worker([&] {
    loaded = Decoder.LoadFile(Fixture("av_640x480_25.mp4"));
    done = true;
  });
  while (!done) ProcessMainThreadQueue(std::chrono::milliseconds(5));
  worker.join();
  ASSERT_TRUE(loaded) << Decoder.LastErrMsg();
  ASSERT_EQ(calledOn.size(), 1u);
  EXPECT_EQ(calledOn[0], mainThread);
  EXPECT_EQ(seen, Decoder.FormatContext());
  EXPECT_EQ(streamsSeen, 2u);

  Decoder.TriggerEventInMainThread = false;
  std::thread::id workerId;
  std::thread direct([&] {
    workerId = std::this_thread::get_id();
    loaded = Decoder.LoadFile(Fixture("audio.mp3"));
  });
  direct.join();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(calledOn.size(), 2u);
  EXPECT_EQ(calledOn[1], workerId);
}

TEST_F(DecoderTest, AnAttachedContextGivesFactsButIsNeverSeekedOrClosed) {
  AVFormatContext* raw = nullptr;
  ASSERT_GE(ff::avformat_open_input(&raw, Fixture("two_by_two.mkv").c_str(), nullptr, nullptr), 0);
  TInputContextPtr context(raw);
  ASSERT_GE(ff::avformat_find_stream_info(raw, nullptr), 0);

  Decoder.AttachFormatContext(raw);
  EXPECT_FALSE(Decoder.OwnsContext());
  EXPECT_EQ(Decoder.StreamCount(), 4);
  EXPECT_EQ(Decoder.VideoStreamCount(), 2);
  EXPECT_EQ(Decoder.FormatName(), "matroska,webm");
  TVideoStreamInfo info;
  ASSERT_TRUE(Decoder.GetVideoStreamInfo(1, info));
  EXPECT_EQ(info.Width, 1280);

  const char* refused = "file cannot be seeked, handle is readonly.";
  auto expectRefused = [&](auto call) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), refused);
    }
    EXPECT_EQ(Decoder.LastErrMsg(), refused);
  };
  expectRefused([&] { Decoder.Decode(); });
  expectRefused([&] { Decoder.Seek(1000000, sfNone); });
  expectRefused([&] { Decoder.DecodePreviousFrame(); });
  EXPECT_TRUE(Logged(llWarning, refused));

  Decoder.AttachFormatContext(raw);  // the same context again: nothing changes
  EXPECT_EQ(Decoder.StreamCount(), 4);
  Decoder.CloseFile();
  EXPECT_EQ(Decoder.StreamCount(), -1);
  // Still open and usable: the decoder did not close it.
  TPacketPtr packet = MakePacket();
  EXPECT_GE(ff::av_read_frame(raw, packet.get()), 0);
}

TEST_F(DecoderTest, OpeningNeedsTheDecoderLibraries) {
  FFLoader().UnloadLibs(DecoderLibraries);
  try {
    Decoder.LoadFile(Fixture("audio.mp3"));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Library avcodec not loaded.");
  }
  LoadMediaLibraries(DecoderLibraries);
  EXPECT_TRUE(Decoder.LoadFile(Fixture("audio.mp3")));
}
