// Opening inputs and outputs: start positions, offsets, the automatic stream
// choice, joining, and failures that leave nothing behind.
#include <filesystem>

#include "CoreTestSupport.h"

using namespace zv;
using zvtest::CoreTest;
using zvtest::Fixture;

namespace {
constexpr int64_t Second = AV_TIME_BASE;
}

TEST_F(CoreTest, StartTimeIsCountedFromTheFileStartAndSetsTheOffset) {
  for (int copyTs : {0, 1}) {
    TCustomFFmpeg ff;
    ff.CopyTs = copyTs;
    ff.Opts.StartTime = 2 * Second;
    ASSERT_EQ(ff.OpenInputFile(Fixture("start_1500.mkv")), 0) << ff.LastError;
    EXPECT_EQ(ff.InputFiles[0]->TsOffset, copyTs ? 0 : -3500000) << copyTs;
    EXPECT_EQ(ff.Opts.StartTime, 0);  // the pending set was reset
  }
}

TEST_F(CoreTest, InputOffsetAndStartApplyToOneInputAndRecordingTimeCarriesOver) {
  TCustomFFmpeg ff;
  ff.Opts.InputTsOffset = 2 * Second;
  ff.Opts.StartTime = 1 * Second;
  ff.Opts.RecordingTime = 1 * Second;
  ASSERT_EQ(ff.OpenInputFile(Fixture("av_6s.mkv")), 0) << ff.LastError;
  ff.Opts.StartTime = 1 * Second;
  ASSERT_EQ(ff.OpenInputFile(Fixture("av_3s.mkv")), 1) << ff.LastError;
  EXPECT_EQ(ff.InputFiles[0]->TsOffset, 2 * Second - 1 * Second);
  EXPECT_EQ(ff.InputFiles[1]->TsOffset, -1 * Second);
  EXPECT_NEAR(static_cast<double>(ff.LongestInputDuration), 5.0 * Second, 0.1 * Second);

  zvtest::TScratchDir dir("recording");
  ASSERT_EQ(ff.OpenOutputFile(dir / "out.mkv", false), 0) << ff.LastError;
  EXPECT_EQ(ff.OutputFiles[0]->RecordingTime, 1 * Second);
  EXPECT_EQ(ff.TotalDuration, 1 * Second);
}

TEST_F(CoreTest, AutomaticChoiceTakesTheLargestPictureAndTheMostChannels) {
  TCustomFFmpeg ff;
  ASSERT_EQ(ff.OpenInputFile(Fixture("two_by_two.mkv")), 0) << ff.LastError;
  zvtest::TScratchDir dir("choice");
  ASSERT_EQ(ff.OpenOutputFile(dir / "out.mkv", false), 0) << ff.LastError;
  ASSERT_EQ(ff.OutputStreams.size(), 2u);
  EXPECT_EQ(ff.OutputStreams[0]->SourceIndex, 1);  // 1280x720
  EXPECT_EQ(ff.OutputStreams[1]->SourceIndex, 3);  // 6 channels
  const int discard[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ff.InputStreams[i]->Discard, discard[i]) << i;
}

TEST_F(CoreTest, AudioFilesGetNoPicturesOfTheSource) {
  TCustomFFmpeg ff;
  ASSERT_EQ(ff.OpenInputFile(Fixture("av_3s.mkv")), 0);
  zvtest::TScratchDir dir("audio");
  ASSERT_EQ(ff.OpenOutputFile(dir / "sound.mp3", false), 0) << ff.LastError;
  ASSERT_EQ(ff.OutputStreams.size(), 1u);
  EXPECT_EQ(ff.OutputStreams[0]->St->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
}

TEST_F(CoreTest, JoiningGivesOneGroupOfRecordsPerInput) {
  TCustomFFmpeg ff;
  ASSERT_EQ(ff.OpenInputFile(Fixture("av_6s.mkv")), 0);
  ASSERT_EQ(ff.OpenInputFile(Fixture("av_3s.mkv")), 1);
  zvtest::TScratchDir dir("join");
  ASSERT_EQ(ff.OpenOutputFile(dir / "joined.mkv", true), 0) << ff.LastError;
  ASSERT_EQ(ff.JoinInputFiles(), 0) << ff.LastError;
  ASSERT_EQ(ff.OutputFiles.size(), 2u);
  EXPECT_EQ(ff.OutputFiles[0]->Ctx, ff.OutputFiles[1]->Ctx);
  EXPECT_EQ(ff.OutputFiles[0]->Ctx->nb_streams, 2u);
  ASSERT_EQ(ff.OutputStreams.size(), 4u);
  const int sources[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ff.OutputStreams[i]->SourceIndex, sources[i]);
    EXPECT_EQ(ff.OutputStreams[i]->St, ff.OutputStreams[i % 2]->St);
    EXPECT_EQ(ff.OutputStreams[i]->EncCtx, ff.OutputStreams[i % 2]->EncCtx);
  }
  EXPECT_NEAR(static_cast<double>(ff.TotalDuration), 9.0 * Second, 0.2 * Second);

  ASSERT_GE(ff.OpenInputFile(Fixture("av_3s.mkv")), 0);
  EXPECT_EQ(ff.OpenOutputFile(dir / "second.mkv", true), -1);
  EXPECT_EQ(ff.LastError, "Cannot join more than one output file.");
}

TEST_F(CoreTest, JoiningInputsOfDifferentLayoutsFailsAndLeavesNoFile) {
  TCustomFFmpeg ff;
  ASSERT_EQ(ff.OpenInputFile(Fixture("av_3s.mkv")), 0);
  ASSERT_EQ(ff.OpenInputFile(Fixture("video_only.mkv")), 1);
  zvtest::TScratchDir dir("layout");
  ASSERT_EQ(ff.OpenOutputFile(dir / "joined.mkv", true), 0) << ff.LastError;
  EXPECT_EQ(ff.JoinInputFiles(), -1);
  EXPECT_EQ(ff.LastError, "Cannot join files with diffrent steams state");
  EXPECT_TRUE(ff.OutputFiles.empty());
  EXPECT_TRUE(ff.OutputStreams.empty());
  EXPECT_FALSE(ff.JoinMode);
  EXPECT_FALSE(std::filesystem::exists(dir / "joined.mkv"));
}

TEST_F(CoreTest, FailedOutputsLeaveNoFileBehind) {
  zvtest::TScratchDir dir("failed");
  {
    TCustomFFmpeg ff;
    ASSERT_EQ(ff.OpenInputFile(Fixture("av_3s.mkv")), 0);
    const std::string missing = dir / "no/such/folder/out.mkv";
    EXPECT_LT(ff.OpenOutputFile(missing, false), 0);
    EXPECT_EQ(ff.LastError, missing + ": No such file or directory");
    EXPECT_TRUE(ff.OutputFiles.empty());
  }
  {
    // Fails after the file was created: the empty file goes again.
    TCustomFFmpeg ff;
    ASSERT_EQ(ff.OpenInputFile(Fixture("av_3s.mkv")), 0);
    ff.Opts.Metadata.push_back({"x", "title=A"});
    EXPECT_EQ(ff.OpenOutputFile(dir / "out.mkv", false), -1);
    EXPECT_EQ(ff.LastError, "Invalid metadata specifier x.");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
    EXPECT_TRUE(ff.OutputStreams.empty());
  }
}

TEST_F(CoreTest, InputFailuresCarryTheFileNameOrTheFormat) {
  TCustomFFmpeg ff;
  const std::string missing = Fixture("does not exist.mp4");
  EXPECT_EQ(ff.OpenInputFile(missing), AVERROR(ENOENT));
  EXPECT_EQ(ff.LastError, missing + ": No such file or directory");

  ff.Opts.Format = "no_such_format";
  EXPECT_EQ(ff.OpenInputFile(Fixture("av_3s.mkv")), AVERROR(EINVAL));
  EXPECT_EQ(ff.LastError, "Unknown input format: \"no_such_format\"");
  EXPECT_EQ(ff.Opts.Format, "no_such_format");  // a failed open keeps the pending set
}

TEST_F(CoreTest, MetadataIsCopiedAndSetPerSpecifier) {
  TCustomFFmpeg ff;
  ASSERT_EQ(ff.OpenInputFile(Fixture("with_subs.mkv")), 0);
  ff.Opts.Metadata.push_back({"", "comment=joined"});
  ff.Opts.Metadata.push_back({"s:a", "language=eng"});
  ff.Opts.RecordingTime = Second;
  zvtest::TScratchDir dir("meta");
  ASSERT_EQ(ff.OpenOutputFile(dir / "out.mkv", false), 0) << ff.LastError;
  AVFormatContext* oc = ff.OutputFiles[0]->Ctx;
  auto tag = [](AVDictionary* ADict, const char* AKey) {
    const AVDictionaryEntry* e = ff::av_dict_get(ADict, AKey, nullptr, 0);
    return std::string(e ? e->value : "-");
  };
  EXPECT_EQ(tag(oc->metadata, "title"), "With subtitles");
  EXPECT_EQ(tag(oc->metadata, "comment"), "joined");
  EXPECT_EQ(tag(oc->metadata, "duration"), "-");
  ASSERT_EQ(oc->nb_streams, 3u);
  EXPECT_EQ(tag(oc->streams[1]->metadata, "language"), "eng");
  EXPECT_EQ(tag(oc->streams[0]->metadata, "language"), "-");
}
