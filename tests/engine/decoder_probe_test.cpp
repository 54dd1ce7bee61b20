// The decoder's file side: probing real files, the info records, bad input,
// forced formats, options, the read time-out, the probing event, attached
// contexts.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/LibraryLoader.h"
#include "engine/MainThread.h"
#include "tests/engine/DecoderFixture.h"

using namespace zv;
using namespace zv::engine;
using namespace zvtest;
namespace fs = std::filesystem;

namespace {

// The decoder reports a codec as its short name followed by the long name in parentheses. The
// tests compare the whole string, so a codec library that words the long name differently makes
// them fail.
constexpr const char* H264 = "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)";

// One row of expected facts. A first-stream index of -1 means the file has no stream of that kind.
// A null codec means it has no video, and the loop then skips the size, codec and rate checks, so
// the zeros in that row are never compared.
struct ProbeCase {
  const char* file;
  const char* format;
  int streams, video, audio, firstVideo, firstAudio;
  int64_t duration;  // microseconds, -1 unknown
  int width, height;
  const char* codec;
  int rateNum, rateDen;
};

}  // namespace

// One decoder goes through the five files with no CloseFile in between, so each LoadFile must also
// replace what the previous file left behind. The audio-only row comes last, when four files with
// video have gone before it.
TEST_F(DecoderTest, ProbesStreamsSizesAndRatesOfRealFiles) {
  const ProbeCase cases[] = {
      {"av_640x480_25.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 2, 1, 1, 0, 1, 10000000, 640, 480, H264, 25, 1},
      {"two_by_two.mkv", "matroska,webm", 4, 2, 2, 0, 2, 3021000, 640, 360, H264, 25, 1},
      {"interlaced_2997.mpg", "mpeg", 2, 1, 1, 0, 1, 3013023, 720, 480, "mpeg2video(MPEG-2 video)", 30000, 1001},
      {"still.png", "image2", 1, 1, 0, 0, -1, -1, 320, 240, "png(PNG (Portable Network Graphics) image)", 25, 1},
      {"audio.mp3", "mp3", 1, 0, 1, -1, 0, 5041633, 0, 0, nullptr, 0, 0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(decoder.LoadFile(Fixture(c.file))) << decoder.LastErrMsg();
    EXPECT_EQ(decoder.FormatName(), c.format);
    EXPECT_EQ(decoder.FileName(), Fixture(c.file));
    EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(fs::file_size(Fixture(c.file))));
    EXPECT_EQ(decoder.StreamCount(), c.streams);
    EXPECT_EQ(decoder.ProgramCount(), 0);
    EXPECT_EQ(decoder.VideoStreamCount(), c.video);
    EXPECT_EQ(decoder.AudioStreamCount(), c.audio);
    EXPECT_EQ(decoder.SubtitleStreamCount(), 0);
    EXPECT_EQ(decoder.FirstVideoStreamIndex(), c.firstVideo);
    EXPECT_EQ(decoder.FirstAudioStreamIndex(), c.firstAudio);
    EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), -1);

    FileStreamInfo file;
    decoder.GetFileStreamInfo(file);
    // An unknown duration must be exactly -1, while a known one may be off by 50 ms, because it
    // can be an estimate. For audio.mp3 that accepts 4991633 to 5091633 microseconds.
    if (c.duration < 0)
      EXPECT_EQ(file.duration, -1);
    else
      EXPECT_NEAR(static_cast<double>(file.duration), static_cast<double>(c.duration), 50000.0);

    VideoStreamInfo video;
    // The return value doubles as the answer to whether there is any video, so it must be false
    // for the audio file and true for the still picture.
    EXPECT_EQ(decoder.GetVideoStreamInfo(video), c.codec != nullptr);
    if (!c.codec) continue;
    EXPECT_EQ(video.codecName, c.codec);
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    EXPECT_EQ(video.frameRateNum, c.rateNum);
    EXPECT_EQ(video.frameRateDen, c.rateDen);
    // The expected ratio is plain width over height, so every file in the table has to be shown
    // with square pixels. 720x480 must give 1.5 here, not 4:3 or 16:9.
    EXPECT_NEAR(video.displayAspectRatio, static_cast<float>(c.width) / static_cast<float>(c.height), 1e-4);
    // Turning one side into a std::string makes this a comparison of text. Two plain char pointers
    // would be compared by address.
    EXPECT_EQ(video.pixelFormat, c.file == std::string("still.png") ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P);
  }
  // Closed is told apart from empty: the counts read -1 with no file, while a loaded file without
  // subtitles gave 0 above.
  decoder.CloseFile();
  EXPECT_EQ(decoder.StreamCount(), -1);
  EXPECT_EQ(decoder.FileSize(), -1);
  EXPECT_EQ(decoder.FirstAudioStreamIndex(), -1);
  EXPECT_EQ(decoder.FormatContext(), nullptr);
}

TEST_F(DecoderTest, FileInfoReadsTagsAndTimes) {
  ASSERT_TRUE(decoder.LoadFile(Fixture("tags.mkv"))) << decoder.LastErrMsg();
  FileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  EXPECT_EQ(info.startTime, 0);
  EXPECT_NEAR(static_cast<double>(info.duration), 200000.0, 1000.0);
  EXPECT_GT(info.bitRate, 0);
  // The timestamp is in microseconds. The braces make the product 64-bit, as 1296705906 times
  // 1000000 does not fit an int.
  EXPECT_EQ(info.timestamp, int64_t{1296705906} * 1000000);  // 2011-02-03T04:05:06Z
  EXPECT_EQ(info.year, 2009);
  EXPECT_EQ(info.track, 0);  // "3/12" is not a number
  EXPECT_EQ(info.title, "A title");
  EXPECT_EQ(info.author, "An author");
  EXPECT_EQ(info.copyright, "(c) someone");
  EXPECT_EQ(info.comment, "A comment");
  EXPECT_EQ(info.album, "An album");
  EXPECT_EQ(info.genre, "Test");

  VideoStreamInfo video;
  ASSERT_TRUE(decoder.GetVideoStreamInfo(video));
  EXPECT_EQ(video.language, "ger");

  // The same info record is filled again on purpose. The second file lacks an author, a year and a
  // date, so the values of tags.mkv must be cleared and not just left where no tag replaces them.
  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  decoder.GetFileStreamInfo(info);
  EXPECT_EQ(info.title, "Test pattern");
  EXPECT_EQ(info.year, 0);
  EXPECT_EQ(info.timestamp, 0);
  EXPECT_TRUE(info.author.empty());
}

TEST_F(DecoderTest, VideoStreamInfoPicksStreamsAndReportsWrongOnes) {
  ASSERT_TRUE(decoder.LoadFile(Fixture("two_by_two.mkv")));
  VideoStreamInfo info;
  // The form with an index reaches past the first video stream: index 1 is the 1280x720 one, while
  // the form without an index gave the 640x360 stream of this same file in the probing test.
  ASSERT_TRUE(decoder.GetVideoStreamInfo(1, info));
  EXPECT_EQ(info.width, 1280);
  EXPECT_EQ(info.height, 720);
  // The same start is kept twice: 21 ticks of a 1/1000 second time base are 21000 microseconds in
  // startTimeUS.
  EXPECT_EQ(info.startTime, 21);  // milliseconds: the stream's own time base
  EXPECT_EQ(info.startTimeUS, 21000);
  EXPECT_TRUE(decoder.IsVideoStream(1));
  EXPECT_FALSE(decoder.IsVideoStream(2));

  // Index 2 exists but holds audio, and index 7 lies beyond the file's four streams (0 to 3). The
  // two mistakes get different messages.
  const std::pair<int, const char*> wrong[] = {{2, "stream #2 is not video stream."},
                                               {7, "stream index #7 is invalid."}};
  for (auto [index, message] : wrong) {
    EXPECT_FALSE(decoder.GetVideoStreamInfo(index, info));
    EXPECT_EQ(decoder.LastErrMsg(), message);
    EXPECT_TRUE(Logged(LogLevel::Error, message));
    // On the first pass info still holds the 1280x720 result from above, so these checks show that
    // a failing call resets the record. A caller that ignores the return value then sees -1 and
    // not another stream's numbers.
    EXPECT_EQ(info.width, -1);
    EXPECT_EQ(info.frameRateNum, -1);
    EXPECT_EQ(info.displayAspectRatio, -1.0f);
    EXPECT_TRUE(info.codecName.empty());
  }

  // Pixels of unknown shape are shown square.
  ASSERT_TRUE(decoder.LoadFile(Fixture("unknown_sar.avi")));
  // The form without an index takes the first video stream. For this 64x48 picture the ratio must
  // be 1.333.
  ASSERT_TRUE(decoder.GetVideoStreamInfo(info));
  EXPECT_FLOAT_EQ(info.displayAspectRatio, 64.0f / 48.0f);

  ASSERT_TRUE(decoder.LoadFile(Fixture("audio.mp3")));
  // Here no index is at fault, so the message is a third one, and the record is again reset from
  // the values of the file before.
  EXPECT_FALSE(decoder.GetVideoStreamInfo(info));
  EXPECT_EQ(decoder.LastErrMsg(), "no video stream.");
  EXPECT_EQ(info.height, -1);
  EXPECT_EQ(info.durationUS, -1);
}

// The decoder is fresh and has never opened anything. The -1 values differ from the 0 that a
// loaded file gives for a missing year or date, so a caller can tell no file from no tag.
TEST_F(DecoderTest, WithoutAFileInfoIsEmptyAndSaysSo) {
  FileStreamInfo file;
  decoder.GetFileStreamInfo(file);
  // The start time has its own marker for unknown, since -1 microsecond could be a real start.
  EXPECT_EQ(file.startTime, AV_NOPTS_VALUE);
  EXPECT_EQ(file.duration, -1);
  EXPECT_EQ(file.bitRate, -1);
  EXPECT_EQ(file.timestamp, -1);
  EXPECT_EQ(file.year, -1);
  EXPECT_EQ(file.track, -1);
  EXPECT_EQ(decoder.LastErrMsg(), "file not loaded.");
  // Asking for file facts too early is logged as a warning, while a wrong stream index is logged
  // as an error.
  EXPECT_TRUE(Logged(LogLevel::Warning, "file not loaded."));

  VideoStreamInfo video;
  EXPECT_FALSE(decoder.GetVideoStreamInfo(video));
  EXPECT_EQ(video.width, -1);
  EXPECT_EQ(decoder.StreamCount(), -1);
  EXPECT_EQ(decoder.VideoStreamCount(), -1);
  EXPECT_EQ(decoder.FileSize(), -1);
  EXPECT_EQ(decoder.FormatName(), "");
}

// A tag of four printable bytes is shown as text and as hex: Z is 0x5A, hence 0x5A5A5A5A. The tag
// 0x0107 contains control bytes, so only the hex form is left, padded to four digits.
TEST_F(DecoderTest, CodecNamesOfUnknownCodecsComeFromTheirTags) {
  const std::pair<const char*, const char*> cases[] = {
      {"tag_ZZZZ.avi", "ZZZZ / 0x5A5A5A5A"},
      {"tag_0x00000107.avi", "0x0107"},
  };
  for (auto [file, name] : cases) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(decoder.LoadFile(Fixture(file))) << decoder.LastErrMsg();
    VideoStreamInfo info;
    ASSERT_TRUE(decoder.GetVideoStreamInfo(info));
    EXPECT_EQ(info.codecName, name);
    // An unknown codec does not stop LoadFile or the stream record. It first matters when Decode
    // needs a decoder, and id 0 in the message is the library's value for no codec.
    EXPECT_FALSE(decoder.Decode());
    EXPECT_EQ(decoder.LastErrMsg(), "Unsupported codec (id=0) for input file stream #0");
  }
}

TEST_F(DecoderTest, BadInputFailsWithTheFileNameAndLeavesNothingOpen) {
  ScratchDir dir("bad-input");
  const fs::path weirdDir = dir.Path() / "dir with spaces";
  fs::create_directories(weirdDir);
  // The name mixes spaces, both kinds of quotes and non-ASCII letters. No file exists under it
  // during the loop below, so there it counts as a missing file; it gets real contents only
  // afterwards.
  const std::string weird = (weirdDir / "it's \"quoted\" ünïcødé.mp4").string();

  const std::vector<char> good = ReadFile(Fixture("moov_at_end.mp4"));
  WriteFile(dir / "zeros.mp4", std::vector<char>(65536, '\0'));
  // Half a file fails to open only if the half that is cut off holds what the demuxer needs at the
  // start. A fixture with its index at the front could still open, so it cannot simply be swapped
  // for another.
  WriteFile(dir / "truncated.mp4", std::vector<char>(good.begin(), good.begin() + good.size() / 2));
  std::ofstream(dir / "notes.mp4") << "These are notes, not a movie.\n";
  WriteFile(weird + ".bad", std::vector<char>(1000, 'x'));

  const std::string cases[] = {dir / "missing.mp4", dir / "zeros.mp4", dir / "truncated.mp4", dir / "notes.mp4", weird,
                               weird + ".bad"};
  ASSERT_TRUE(decoder.LoadFile(Fixture("audio.mp3")));
  decoder.CloseFile();  // the libraries' own descriptors are open from here on
  const int descriptors = OpenDescriptors();
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decoder.LoadFile(name));
    // rfind with position 0 tests for a prefix. The next check wants more than the name plus the
    // two characters of the separator, so some reason must follow.
    EXPECT_EQ(decoder.LastErrMsg().rfind(name + ": ", 0), 0u) << decoder.LastErrMsg();
    EXPECT_GT(decoder.LastErrMsg().size(), name.size() + 2);
    EXPECT_EQ(decoder.FormatContext(), nullptr);
    EXPECT_EQ(decoder.StreamCount(), -1);
    // Decode after a failed load returns false and overwrites the last error, which is why the
    // load's own message is checked first.
    EXPECT_FALSE(decoder.Decode());
    EXPECT_EQ(decoder.LastErrMsg(), "file not loaded.");
  }
  // One comparison after all six names is enough, since a descriptor left open by any of them
  // would still be counted here.
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // The same awkward name holding a real file opens, and keeps its name.
  WriteFile(weird, good);
  ASSERT_TRUE(decoder.LoadFile(weird)) << decoder.LastErrMsg();
  EXPECT_EQ(decoder.FileName(), weird);
  // Decoding opens more than probing does, so the descriptor count is compared once more after the
  // close that follows.
  EXPECT_TRUE(decoder.Decode());
  decoder.CloseFile();
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(DecoderTest, ForcedFormatsAndUnusedOptions) {
  // An unknown forced format is reported without the file name in front, unlike the failures of
  // the file itself.
  EXPECT_FALSE(decoder.LoadFile(Fixture("interlaced_2997.mpg"), "no_such_format"));
  EXPECT_EQ(decoder.LastErrMsg(), "Unknown input format: no_such_format");
  EXPECT_TRUE(Logged(LogLevel::Error, "Unknown input format: no_such_format"));

  ASSERT_TRUE(decoder.LoadFile(Fixture("interlaced_2997.mpg"), "mpeg")) << decoder.LastErrMsg();
  EXPECT_EQ(decoder.ForcedFormat(), "mpeg");
  EXPECT_EQ(decoder.FormatName(), "mpeg");
  decoder.CloseFile();
  // The forced format belongs to one load. CloseFile forgets it, so the next file is probed freely
  // again.
  EXPECT_EQ(decoder.ForcedFormat(), "");

  // Options are set before LoadFile and take effect when it opens the file. One the library does
  // not know is logged as an error yet does not fail the load, and a known one such as probesize
  // must not be logged as ignored.
  decoder.SetFormatOption("no_such_option", "1");
  decoder.SetFormatOption("probesize", "5000000");
  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4"))) << decoder.LastErrMsg();
  EXPECT_TRUE(Logged(LogLevel::Error, "Option no_such_option not found, ignored."));
  EXPECT_FALSE(Logged(LogLevel::Error, "Option probesize not found, ignored."));
}

TEST_F(DecoderTest, ABlockedReadEndsAtTheTimeOutOrWhenCancelled) {
  ScratchDir dir("timeout");
  const std::string empty = dir / "growing.mpg";
  // The temporary stream creates the file and closes it at once, leaving it empty. With follow
  // set, its end does not count as end of file, so a read goes on waiting until the decoder
  // interrupts it.
  std::ofstream{empty};
  decoder.SetFormatOption("follow", "1");  // the file protocol waits for data to arrive

  // The time-out is in milliseconds, as the lower bound on the waiting time below shows. No upper
  // bound is checked, because a busy machine may take longer.
  decoder.readTimeout = 300;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(decoder.LoadFile(empty));
  const auto waited = std::chrono::steady_clock::now() - start;
  // This is the library's text for an interrupted call. It is the same for a time-out and for a
  // cancel, so only the log line tells which one happened.
  EXPECT_EQ(decoder.LastErrMsg(), empty + ": Immediate exit requested");
  EXPECT_TRUE(Logged(LogLevel::Info, "connecting/reading timeout"));
  EXPECT_GE(waited, std::chrono::milliseconds(300));

  // Ten minutes, so that the time-out cannot be what ends the second load.
  decoder.readTimeout = 600000;
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    // Setting readStartTime to 0 is the request to cancel. It is repeated every 50 ms, because a
    // single write could come before LoadFile has begun to wait. done is atomic as both threads
    // use it.
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      decoder.readStartTime = 0;
    }
  });
  EXPECT_FALSE(decoder.LoadFile(empty));
  // The thread may stop only after LoadFile has returned, and it must be joined before the test
  // ends, since it uses the decoder and a local variable.
  done = true;
  canceller.join();
  EXPECT_EQ(decoder.LastErrMsg(), empty + ": Immediate exit requested");
  EXPECT_TRUE(Logged(LogLevel::Info, "connecting/reading canceled"));
}

TEST_F(DecoderTest, BeforeFindStreamInfoRunsOnTheMainThreadUnlessToldOtherwise) {
  SetMainThread();
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> calledOn;
  AVFormatContext* seen = nullptr;
  unsigned streamsSeen = 0;
  // The handler notes its thread and what it was given. These records need no lock: the test reads
  // them only after joining the thread that did the loading.
  decoder.onBeforeFindStreamInfo = [&](DecoderBase* sender, AVFormatContext* context) {
    EXPECT_EQ(sender, &decoder);
    calledOn.push_back(std::this_thread::get_id());
    seen = context;
    streamsSeen = context->nb_streams;
  };

  std::atomic<bool> done{false};
  bool loaded = false;
  // The load runs on a worker so that the event really has to change threads. Meanwhile this
  // thread must keep pumping the queue, for if it joined first, nobody would run the handler.
  std::thread worker([&] {
    loaded = decoder.LoadFile(Fixture("av_640x480_25.mp4"));
    done = true;
  });
  while (!done) ProcessMainThreadQueue(std::chrono::milliseconds(5));
  worker.join();
  ASSERT_TRUE(loaded) << decoder.LastErrMsg();
  ASSERT_EQ(calledOn.size(), 1u);
  EXPECT_EQ(calledOn[0], mainThread);
  // The handler gets the very context that the decoder keeps, not a temporary one. Both streams of
  // the MP4 are already listed before the stream information is searched.
  EXPECT_EQ(seen, decoder.FormatContext());
  EXPECT_EQ(streamsSeen, 2u);

  // With the switch off, the handler runs on the thread that loads. This thread therefore goes
  // straight to join without pumping the queue.
  decoder.triggerEventInMainThread = false;
  std::thread::id workerId;
  std::thread direct([&] {
    workerId = std::this_thread::get_id();
    loaded = decoder.LoadFile(Fixture("audio.mp3"));
  });
  direct.join();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(calledOn.size(), 2u);
  EXPECT_EQ(calledOn[1], workerId);
}

TEST_F(DecoderTest, AnAttachedContextGivesFactsButIsNeverSeekedOrClosed) {
  AVFormatContext* raw = nullptr;
  ASSERT_GE(ff::avformat_open_input(&raw, Fixture("two_by_two.mkv").c_str(), nullptr, nullptr), 0);
  // The pointer takes over raw, so the test closes the context when the body ends. The decoder
  // outlives this local, and CloseFile below detaches it before that happens.
  InputContextPtr context(raw);
  ASSERT_GE(ff::avformat_find_stream_info(raw, nullptr), 0);

  decoder.AttachFormatContext(raw);
  EXPECT_FALSE(decoder.OwnsContext());
  EXPECT_EQ(decoder.StreamCount(), 4);
  EXPECT_EQ(decoder.VideoStreamCount(), 2);
  EXPECT_EQ(decoder.FormatName(), "matroska,webm");
  VideoStreamInfo info;
  ASSERT_TRUE(decoder.GetVideoStreamInfo(1, info));
  EXPECT_EQ(info.width, 1280);

  const char* refused = "file cannot be seeked, handle is readonly.";
  // Each call must throw, and the same text must remain in LastErrMsg after the exception has been
  // caught. ADD_FAILURE is reached only if nothing was thrown.
  auto expectRefused = [&](auto call) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), refused);
    }
    EXPECT_EQ(decoder.LastErrMsg(), refused);
  };
  // On an attached context Decode throws, whereas with no file at all it just returns false.
  expectRefused([&] { decoder.Decode(); });
  expectRefused([&] { decoder.Seek(1000000, sfNone); });
  expectRefused([&] { decoder.DecodePreviousFrame(); });
  EXPECT_TRUE(Logged(LogLevel::Warning, refused));

  decoder.AttachFormatContext(raw);  // the same context again: nothing changes
  EXPECT_EQ(decoder.StreamCount(), 4);
  decoder.CloseFile();
  EXPECT_EQ(decoder.StreamCount(), -1);
  // Still open and usable: the decoder did not close it.
  PacketPtr packet = MakePacket();
  EXPECT_GE(ff::av_read_frame(raw, packet.get()), 0);
}

TEST_F(DecoderTest, OpeningNeedsTheDecoderLibraries) {
  // The loader is shared by the whole process, so this takes the libraries away from the existing
  // decoder too. LoadFile must notice before it calls into them, and its message names a single
  // library although the whole set is gone.
  MediaLibraries().UnloadLibs(DecoderLibraries);
  try {
    decoder.LoadFile(Fixture("audio.mp3"));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Library avcodec not loaded.");
  }
  // The same decoder object must work again once the set is back; the failed call may leave
  // nothing behind that prevents it.
  LoadMediaLibraries(DecoderLibraries);
  EXPECT_TRUE(decoder.LoadFile(Fixture("audio.mp3")));
}
