// Opening inputs and outputs: start positions, offsets, the automatic stream
// choice, joining, and failures that leave nothing behind.
#include <filesystem>

#include "tests/core/CoreTestSupport.h"

using namespace zv;
using namespace zv::engine;
using zvtest::CoreTest;
using zvtest::Fixture;

namespace {
// Times and offsets in these tests are in AV_TIME_BASE units, that is microseconds, so 2 * Second
// is 2000000.
constexpr int64_t Second = AV_TIME_BASE;
}

// The offset takes away both the file's own first timestamp and the requested start: 1.5 s + 2 s
// gives -3500000. With copyTs the source's timestamps are kept, so the offset stays 0 even though
// a start time was given.
TEST_F(CoreTest, StartTimeIsCountedFromTheFileStartAndSetsTheOffset) {
  for (int copyTs : {0, 1}) {
    Transcoder task;
    task.settings.copyTs = copyTs;
    task.tables.opts.startTime = 2 * Second;
    ASSERT_EQ(task.OpenInputFile(Fixture("start_1500.mkv")), 0) << task.run.lastError;
    EXPECT_EQ(task.tables.inputFiles[0]->tsOffset, copyTs ? 0 : -3500000) << copyTs;
    EXPECT_EQ(task.tables.opts.startTime, 0);  // the pending set was reset
  }
}

// A successful open uses up inputTsOffset and startTime, so the second input needs its start time
// set again and gets no 2 s offset. recordingTime outlives both opens, because it is the output
// that takes it.
TEST_F(CoreTest, InputOffsetAndStartApplyToOneInputAndRecordingTimeCarriesOver) {
  Transcoder task;
  task.tables.opts.inputTsOffset = 2 * Second;
  task.tables.opts.startTime = 1 * Second;
  task.tables.opts.recordingTime = 1 * Second;
  ASSERT_EQ(task.OpenInputFile(Fixture("av_6s.mkv")), 0) << task.run.lastError;
  task.tables.opts.startTime = 1 * Second;
  ASSERT_EQ(task.OpenInputFile(Fixture("av_3s.mkv")), 1) << task.run.lastError;
  EXPECT_EQ(task.tables.inputFiles[0]->tsOffset, 2 * Second - 1 * Second);
  // Only the start time counts here: 0 - 1 s. Had the first input's offset leaked over, this would
  // be +1 s.
  EXPECT_EQ(task.tables.inputFiles[1]->tsOffset, -1 * Second);
  // The output's times run from the offset to 6 - 1 s past it.
  EXPECT_NEAR(static_cast<double>(task.run.longestInputDuration), 7.0 * Second, 0.1 * Second);

  zvtest::ScratchDir dir("recording");
  ASSERT_EQ(task.OpenOutputFile(dir / "out.mkv", false), 0) << task.run.lastError;
  EXPECT_EQ(task.tables.outputFiles[0]->recordingTime, 1 * Second);
  // The recording time caps the expected total, which would otherwise follow the 7 s of the
  // longest input.
  EXPECT_EQ(task.run.totalDuration, 1 * Second);
}

TEST_F(CoreTest, AutomaticChoiceTakesTheLargestPictureAndTheMostChannels) {
  Transcoder task;
  ASSERT_EQ(task.OpenInputFile(Fixture("two_by_two.mkv")), 0) << task.run.lastError;
  zvtest::ScratchDir dir("choice");
  ASSERT_EQ(task.OpenOutputFile(dir / "out.mkv", false), 0) << task.run.lastError;
  ASSERT_EQ(task.tables.outputStreams.size(), 2u);
  EXPECT_EQ(task.tables.outputStreams[0]->sourceIndex, 1);  // 1280x720
  EXPECT_EQ(task.tables.outputStreams[1]->sourceIndex, 3);  // 6 channels
  // By source stream: 1 for those no output takes, 0 for the two chosen above. Opening the output
  // must clear the flag on streams 1 and 3, or their packets would be dropped.
  const int discard[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(task.tables.inputStreams[i]->discard, discard[i]) << i;
}

TEST_F(CoreTest, AudioFilesGetNoPicturesOfTheSource) {
  Transcoder task;
  ASSERT_EQ(task.OpenInputFile(Fixture("av_3s.mkv")), 0);
  zvtest::ScratchDir dir("audio");
  ASSERT_EQ(task.OpenOutputFile(dir / "sound.mp3", false), 0) << task.run.lastError;
  ASSERT_EQ(task.tables.outputStreams.size(), 1u);
  EXPECT_EQ(task.tables.outputStreams[0]->st->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
}

// Both groups write into one muxer context. The context keeps two streams while the tables hold
// four records, two per input, and sourceIndex runs on across the inputs.
TEST_F(CoreTest, JoiningGivesOneGroupOfRecordsPerInput) {
  Transcoder task;
  ASSERT_EQ(task.OpenInputFile(Fixture("av_6s.mkv")), 0);
  ASSERT_EQ(task.OpenInputFile(Fixture("av_3s.mkv")), 1);
  zvtest::ScratchDir dir("join");
  ASSERT_EQ(task.OpenOutputFile(dir / "joined.mkv", true), 0) << task.run.lastError;
  ASSERT_EQ(task.JoinInputFiles(), 0) << task.run.lastError;
  ASSERT_EQ(task.tables.outputFiles.size(), 2u);
  EXPECT_EQ(task.tables.outputFiles[0]->ctx, task.tables.outputFiles[1]->ctx);
  EXPECT_EQ(task.tables.outputFiles[0]->ctx->nb_streams, 2u);
  ASSERT_EQ(task.tables.outputStreams.size(), 4u);
  const int sources[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(task.tables.outputStreams[i]->sourceIndex, sources[i]);
    // Records 2 and 3 reuse the stream and encoder of records 0 and 1, hence i % 2: the second
    // input continues the same tracks instead of adding new ones.
    EXPECT_EQ(task.tables.outputStreams[i]->st, task.tables.outputStreams[i % 2]->st);
    EXPECT_EQ(task.tables.outputStreams[i]->encCtx, task.tables.outputStreams[i % 2]->encCtx);
  }
  // The lengths add up when joining, 6 s + 3 s, whereas inputs that are not joined count by the
  // longest.
  EXPECT_NEAR(static_cast<double>(task.run.totalDuration), 9.0 * Second, 0.2 * Second);

  ASSERT_GE(task.OpenInputFile(Fixture("av_3s.mkv")), 0);
  EXPECT_EQ(task.OpenOutputFile(dir / "second.mkv", true), -1);
  EXPECT_EQ(task.run.lastError, "Cannot join more than one output file.");
}

// The mismatch shows only in JoinInputFiles, after the output was opened successfully. The failure
// therefore has to undo that open as well: records, join mode and the file on disk.
TEST_F(CoreTest, JoiningInputsOfDifferentLayoutsFailsAndLeavesNoFile) {
  Transcoder task;
  ASSERT_EQ(task.OpenInputFile(Fixture("av_3s.mkv")), 0);
  ASSERT_EQ(task.OpenInputFile(Fixture("video_only.mkv")), 1);
  zvtest::ScratchDir dir("layout");
  ASSERT_EQ(task.OpenOutputFile(dir / "joined.mkv", true), 0) << task.run.lastError;
  EXPECT_EQ(task.JoinInputFiles(), -1);
  EXPECT_EQ(task.run.lastError, "Cannot join files with diffrent steams state");
  EXPECT_TRUE(task.tables.outputFiles.empty());
  EXPECT_TRUE(task.tables.outputStreams.empty());
  EXPECT_FALSE(task.tables.joinMode);
  EXPECT_FALSE(std::filesystem::exists(dir / "joined.mkv"));
}

TEST_F(CoreTest, FailedOutputsLeaveNoFileBehind) {
  zvtest::ScratchDir dir("failed");
  {
    Transcoder task;
    ASSERT_EQ(task.OpenInputFile(Fixture("av_3s.mkv")), 0);
    const std::string missing = dir / "no/such/folder/out.mkv";
    EXPECT_LT(task.OpenOutputFile(missing, false), 0);
    EXPECT_EQ(task.run.lastError, missing + ": No such file or directory");
    EXPECT_TRUE(task.tables.outputFiles.empty());
  }
  {
    // Fails after the file was created: the empty file goes again.
    Transcoder task;
    ASSERT_EQ(task.OpenInputFile(Fixture("av_3s.mkv")), 0);
    // The specifier "x" names no valid target.
    task.tables.opts.metadata.push_back({"x", "title=A"});
    EXPECT_EQ(task.OpenOutputFile(dir / "out.mkv", false), -1);
    EXPECT_EQ(task.run.lastError, "Invalid metadata specifier x.");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
    EXPECT_TRUE(task.tables.outputStreams.empty());
  }
}

TEST_F(CoreTest, InputFailuresCarryTheFileNameOrTheFormat) {
  Transcoder task;
  const std::string missing = Fixture("does not exist.mp4");
  EXPECT_EQ(task.OpenInputFile(missing), AVERROR(ENOENT));
  EXPECT_EQ(task.run.lastError, missing + ": No such file or directory");

  // The input exists this time, so the error can only come from the format name, and the message
  // quotes that instead of the path.
  task.tables.opts.format = "no_such_format";
  EXPECT_EQ(task.OpenInputFile(Fixture("av_3s.mkv")), AVERROR(EINVAL));
  EXPECT_EQ(task.run.lastError, "Unknown input format: \"no_such_format\"");
  EXPECT_EQ(task.tables.opts.format, "no_such_format");  // a failed open keeps the pending set
}

// An empty specifier addresses the whole file, "s:a" its audio streams. Tags of the input are
// copied too, as the title shows.
TEST_F(CoreTest, MetadataIsCopiedAndSetPerSpecifier) {
  Transcoder task;
  ASSERT_EQ(task.OpenInputFile(Fixture("with_subs.mkv")), 0);
  task.tables.opts.metadata.push_back({"", "comment=joined"});
  task.tables.opts.metadata.push_back({"s:a", "language=eng"});
  task.tables.opts.recordingTime = Second;
  zvtest::ScratchDir dir("meta");
  ASSERT_EQ(task.OpenOutputFile(dir / "out.mkv", false), 0) << task.run.lastError;
  AVFormatContext* oc = task.tables.outputFiles[0]->ctx;
  // Gives "-" for a missing tag, so absence can be compared like a value.
  auto tag = [](AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* e = ff::av_dict_get(dict, key, nullptr, 0);
    return std::string(e ? e->value : "-");
  };
  EXPECT_EQ(tag(oc->metadata, "title"), "With subtitles");
  EXPECT_EQ(tag(oc->metadata, "comment"), "joined");
  // A copied duration would describe the input, not an output limited to one second by
  // recordingTime.
  EXPECT_EQ(tag(oc->metadata, "duration"), "-");
  ASSERT_EQ(oc->nb_streams, 3u);
  EXPECT_EQ(tag(oc->streams[1]->metadata, "language"), "eng");
  // The language went to the audio stream alone; stream 0 is untouched.
  EXPECT_EQ(tag(oc->streams[0]->metadata, "language"), "-");
}
