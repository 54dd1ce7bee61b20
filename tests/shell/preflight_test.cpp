// The checks before a run: the size estimate, each problem as the user is
// told it, the answers "Cancel" and "Convert the others", and one check per
// job and run. The tests run as root, which file permissions do not stop:
// what nobody may write or read is taken from /proc.
#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "shell/Preflight.h"
#include "tests/shell/ShellFixture.h"

namespace {

using zv::shell::ConversionJob;
using zv::shell::GridColumn;
using zv::shell::JobState;
using zvtest::Fixture;

// The real file system, but for the free room the test says.
class FreeRoomOf : public zv::shell::PreflightFileSystem {
 public:
  // While this is unset the real figure passes through, so a test that does not care about space
  // runs against the disk as it is.
  std::optional<int64_t> freeBytes;
  std::optional<zv::shell::FreeRoom> FreeSpace(const std::string& folder) const override {
    // The real lookup runs first and only its byte count is replaced. A folder it has no answer
    // for stays without one, and whatever else the answer holds about the file system stays true.
    std::optional<zv::shell::FreeRoom> room = PreflightFileSystem::FreeSpace(folder);
    if (room && freeBytes) room->bytes = *freeBytes;
    return room;
  }
};

// Each row sets one job's rates, options and sizes and gives the bytes expected. Durations are in
// microseconds and rates in kbit/s, so bytes are kbps * 1000 / 8 * seconds.
TEST(PreflightEstimate, BitRatesTimesDurationAndTheSourcesRateScaledByAreas) {
  struct Case {
    const char* name;
    const char* group;
    int videoKbps, audioKbps;
    const char* options;
    const char* disableAudio;
    int width, height, sourceWidth, sourceHeight;
    int64_t duration, sourceBytes, expected;
  };
  // First row: 800 + 200 kbit/s for 8 s is 8,000,000 bits, or 1,000,000 bytes. Rows that must not
  // use the source's rate give the source a size of 1 byte, so a wrong use of it would show at
  // once. In the constant quality row 1280x960 has four times the area of 640x480, so 1,000,000
  // source bytes become 4,000,000. With no duration the estimate is 0, even though both rates are
  // given.
  const Case cases[] = {
      {"both rates given", "mp4_v", 800, 200, " -b:v 800k", "No", 320, 240, 640, 480, 8'000'000, 1, 1'000'000},
      {"a sound profile writes no picture", "audio_a", 800, 128, " -vn", "", 0, 0, -1, -1, 10'000'000, 1, 160'000},
      {"sound left out", "mp4_v", 800, 200, " -an", "No", 0, 0, 0, 0, 8'000'000, 1, 800'000},
      {"sound switched off by the profile", "mp4_v", 800, 200, "", "Yes", 0, 0, 0, 0, 8'000'000, 1, 800'000},
      // 4 Mbit/s over 640x480 makes 1 Mbit/s over 320x240.
      {"video rate left to the encoder", "mp4_v", 0, 0, " -an", "Yes", 320, 240, 640, 480, 8'000'000, 4'000'000,
       1'000'000},
      {"constant quality leaves it too", "mp4_v", 800, 0, " -crf 23 -an", "", 1280, 960, 640, 480, 8'000'000, 1'000'000,
       4'000'000},
      {"sizes unknown: the source's rate", "mp4_v", 0, 0, " -an", "", 0, 0, 0, 0, 2'000'000, 500'000, 500'000},
      {"an audio rate left to the encoder counts 128k", "audio_a", 0, 0, "", "", 0, 0, -1, -1, 1'000'000, 1, 16'000},
      {"no duration, no estimate", "mp4_v", 800, 128, "", "", 0, 0, 0, 0, 0, 1'000'000, 0},
  };
  for (const Case& c : cases) {
    ConversionJob job;
    job.profileGroup = c.group;
    job.videoBitrate = c.videoKbps;
    job.audioBitrate = c.audioKbps;
    job.outputOptions.options = c.options;
    job.disableAudio = c.disableAudio;
    job.width = c.width;
    job.height = c.height;
    job.sourceWidth = c.sourceWidth;
    job.sourceHeight = c.sourceHeight;
    job.duration = c.duration;
    EXPECT_EQ(zv::shell::EstimatedOutputBytes(job, c.sourceBytes), c.expected) << c.name;
  }
}

// Calls the check directly, with no window. Both titles lie in one disc folder, so a missing
// folder has to give one problem, not one for each source.
TEST(PreflightCheck, ADvdJobNeedsItsDiscFolderOnceForAllItsTitles) {
  const std::string disc = Fixture("dvd_pal");
  ASSERT_TRUE(std::filesystem::is_directory(disc));
  // The same job is checked twice: with a folder that exists and with that name plus "-gone",
  // which does not.
  for (const std::string& folder : {disc, disc + "-gone"}) {
    ConversionJob job;
    job.isDVD = true;
    job.dvdSourceName = "My disc";
    // A source is the "opendvd:" prefix, the folder, then "|" and the title's parameters. The
    // problem's text further down holds the folder alone, so the check has to strip both ends.
    job.sources = {"opendvd:" + folder + "|Title=1,AudioID=128", "opendvd:" + folder + "|Title=2"};
    job.inputOptions.fileName = job.sources[0];
    job.sourceWidth = 720;
    job.sourceHeight = 576;
    const std::vector<zv::shell::PreflightProblem> problems =
        zv::shell::CheckBeforeRun({{&job, ZV_TEST_BINARY_DIR}}, zv::shell::PreflightFileSystem());
    if (folder == disc) {
      // The streamed text is evaluated only when the expectation fails, that is when there is a
      // problem to show, so front() is not called on an empty list.
      EXPECT_TRUE(problems.empty()) << problems.front().text;
    } else {
      ASSERT_EQ(problems.size(), 1u);
      // The job is named by its DVD source name, since its file name is an "opendvd:" string and
      // not a file.
      EXPECT_EQ(problems[0].fileName, "My disc");
      EXPECT_EQ(problems[0].text, "The disc " + folder + " cannot be found.");
    }
  }
}

class PreflightTest : public zvtest::MainTest {
 protected:
  // Members are initialised before the constructor's body runs, so room exists here although it is
  // declared last.
  PreflightTest() { fileSystem = room; }

  // A copy of a fixture in the scratch folder, to be taken away.
  std::string Copy(const std::string& fixture, const std::string& name) {
    // Tests delete the copy after adding it, which they could not do to the shared fixture.
    const std::string copy = scratch / name;
    std::filesystem::copy_file(Fixture(fixture), copy);
    return copy;
  }
  // The job of row, edited to another profile.
  void Edit(int row, const std::string& title) {
    // Drives the dialog as a user would: select the row, leave the action the dialog is to run,
    // open it. The selection is cleared again so that it does not reach later steps.
    view.selected = {row};
    view.optionsAction = zvtest::ChooseProfile(title);
    main->EditSelectedJob();
    view.selected = {};
  }
  // at() throws for a row that does not exist, so a wrong row ends the test instead of reading
  // past the list.
  ConversionJob& Job(int row) { return *main->Jobs().at(row); }
  std::string Status(int row) { return view.Text(row, GridColumn::Status); }

  // Shared with the window under test, so a test can change the free room after Create() and the
  // next check sees it.
  std::shared_ptr<FreeRoomOf> room = std::make_shared<FreeRoomOf>();
};

// Runs each case in a fresh window with a single job. A case with a problem must be stopped before
// the run and leave the job waiting; a case without one must run.
TEST_F(PreflightTest, EachProblemIsFoundBeforeTheRunAndNamedWithItsJob) {
  struct Case {
    const char* name;
    // Called after Create(), because it adds the job through the window. Sources are spoiled only
    // after the add, which has to be able to read them.
    std::function<void()> arrange;  // queues one job and spoils what the case is about
    std::string problem;            // empty: none
  };
  // Two levels are missing, so the check has to look further up than the direct parent to tell
  // whether the folder can be made.
  const std::string madeFolder = (scratch.Path() / "made" / "deeper").string() + "/";
  // Filled in by the scaled case's arrange and read again after the loop, where the same job gets
  // one byte more room.
  int64_t scaledBytes = 0;  // the estimate of the scaled case, worked out by hand
  const Case cases[] = {
      {"missing source",
       [this] {
         const std::string gone = Copy("audio.mp3", "gone.mp3");
         Add({gone});
         std::filesystem::remove(gone);
       },
       "The source file " + (scratch / "gone.mp3") + " no longer exists."},
      // Write-only even for root.
      {"unreadable source",
       [this] {
         Add({Fixture("audio.mp3")});
         Job(0).inputOptions.fileName = "/proc/sys/vm/drop_caches";
       },
       "The source file /proc/sys/vm/drop_caches cannot be read: Permission denied."},
      {"output folder to be made under /proc",
       [this] {
         Add({Fixture("audio.mp3")});
         main->SetOutputFolder("/proc/zentravo-out/");
       },
       "The output folder /proc/zentravo-out/ cannot be made: /proc cannot be written to."},
      {"output folder root cannot write",
       [this] {
         Add({Fixture("audio.mp3")});
         main->SetOutputFolder("/proc/");
       },
       "The output folder /proc/ cannot be written to."},
      {"output folder that can be made",
       [this, &madeFolder] {
         Add({Fixture("audio.mp3")});
         main->SetOutputFolder(madeFolder);
       },
       ""},
      // 1000 kbit/s for 8 s: 1,000,000 bytes, 1,100,000 with the margin.
      {"free room just enough",
       [this] {
         Add({Fixture("audio.mp3")});
         Job(0).audioBitrate = 1000;
         Job(0).duration = 8'000'000;
         room->freeBytes = 1'100'000;
       },
       ""},
      {"free room a byte short",
       [this] {
         Add({Fixture("audio.mp3")});
         Job(0).audioBitrate = 1000;
         Job(0).duration = 8'000'000;
         // The need is 1,000,000 bytes plus a tenth, so one byte under 1,100,000 is refused. Both
         // figures divided by 1,048,576 round to 1.05, which is why the message shows the same
         // number twice.
         room->freeBytes = 1'099'999;
       },
       "There is not enough free space in " + (scratch / "out") + ": about 1.05 MB is needed, 1.05 MB is free."},
      // A quarter of the source's picture: a quarter of its bytes, plus 96k of sound.
      {"video rate left to the encoder, scaled by areas",
       [this, &scaledBytes] {
         Add({Fixture("av_640x480_25.mp4")}, "MPEG-4 Movie (*.mp4)");
         ConversionJob& job = Job(0);
         // A failed ASSERT inside a lambda leaves only the lambda, not the test. The quarter used
         // below holds only if the source really has this area.
         ASSERT_EQ(job.sourceWidth * job.sourceHeight, 640 * 480);
         job.videoBitrate = 0;
         job.audioBitrate = 96;
         job.width = 320;
         job.height = 240;
         // The picture takes a quarter of the source file's bytes, as 320x240 is a quarter of
         // 640x480. The sound adds 96,000 / 8 = 12,000 bytes for each second of the job's
         // duration.
         scaledBytes = std::llround(std::filesystem::file_size(Fixture("av_640x480_25.mp4")) / 4.0 +
                                    96'000 / 8.0 * static_cast<double>(job.duration) / 1e6);
         // One byte below the estimate plus its tenth. The expected text stops at "about " because
         // the figures after it depend on the fixture's size.
         room->freeBytes = scaledBytes + scaledBytes / 10 - 1;
       },
       "There is not enough free space in " + (scratch / "out") + ": about "},
      {"audio-only source under a video profile",
       [this] {
         Add({Fixture("audio.mp3")});
         Edit(0, "MPEG-4 Movie (*.mp4)");
       },
       "The profile \"MPEG-4 Movie (*.mp4)\" makes a video and needs a picture, which this file does not have."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old controller goes before the view it works on is replaced, so nothing it does while
    // ending can land in the new view. The free room is reset too, or one case's figure would
    // decide the next.
    main.reset();
    view = zvtest::FakeMainView();
    room->freeBytes.reset();
    Create();
    c.arrange();
    ASSERT_EQ(main->Jobs().size(), 1u);
    // With no other job left the answer cannot start anything.
    view.convertOthers = true;
    main->Convert();
    if (c.problem.empty()) {
      EXPECT_TRUE(view.preflights.empty());
      // The run must end before the next case takes the window down and before the made folder is
      // looked for.
      ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
      EXPECT_NE(Status(0), "0");  // taken up by the run
      // The run, not the check, made the folder it found missing.
      std::error_code error;
      // The right side is true for one case only; in the other cases that pass, the folder must
      // not have appeared.
      EXPECT_EQ(std::filesystem::exists(madeFolder), c.name == std::string("output folder that can be made"));
      std::filesystem::remove_all(scratch.Path() / "made", error);
    } else {
      ASSERT_EQ(view.preflights.size(), 1u);
      ASSERT_EQ(view.preflights[0].size(), 1u);
      // Compared as a prefix, so a case may leave out the part of a message it cannot know
      // beforehand.
      EXPECT_EQ(view.preflights[0][0].text.substr(0, c.problem.size()), c.problem);
      EXPECT_EQ(view.preflights[0][0].jobId, Job(0).id);
      EXPECT_FALSE(view.preflightOthersLeft[0]);
      EXPECT_FALSE(main->Running());
      // No run began, so the refused job keeps its waiting status and gets no reason. When the
      // others are converted, refused jobs are marked as failed instead.
      EXPECT_EQ(Status(0), "0");
      EXPECT_EQ(Job(0).statusReason, "");
    }
    // Holds after both branches: a refused case made nothing, and a passed one has just had its
    // folder removed.
    EXPECT_FALSE(std::filesystem::exists(madeFolder));
  }
  // The edge of the margin decides it in the scaled case as well.
  main.reset();
  view = zvtest::FakeMainView();
  Create();
  Add({Fixture("av_640x480_25.mp4")}, "MPEG-4 Movie (*.mp4)");
  Job(0).videoBitrate = 0;
  Job(0).audioBitrate = 96;
  Job(0).width = 320;
  Job(0).height = 240;
  // One byte more than the refused case had, with the same job settings, and the check must let it
  // through.
  room->freeBytes = scaledBytes + scaledBytes / 10;
  main->Convert();
  EXPECT_TRUE(view.preflights.empty());
  // Only the check matters here, so the conversion is cut short, but the test still waits until
  // the run has really ended.
  main->Stop();
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
}

// Each job's need is added to that of the jobs before it which passed. A job that does not fit is
// reported and its bytes are not held against those after it.
TEST_F(PreflightTest, TheJobsWritingToOneFileSystemShareItsFreeRoomInQueueOrder) {
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3"), Fixture("audio_60s.mp3")});
  ASSERT_EQ(main->Jobs().size(), 3u);
  // 1,000,000, 1,000,000 and 100,000 bytes: the first and the last fit together.
  const int kbps[] = {1000, 1000, 100};
  for (int row : {0, 1, 2}) {
    Job(row).audioBitrate = kbps[row];
    Job(row).duration = 8'000'000;
  }
  // With the tenth added the needs are 1,100,000, 1,100,000 and 110,000. The first leaves 110,000
  // free, the second would bring the total to 2,200,000, and the third takes exactly what is left.
  room->freeBytes = 1'210'000;
  view.convertOthers = false;
  main->Convert();
  ASSERT_EQ(view.preflights.size(), 1u);
  ASSERT_EQ(view.preflights[0].size(), 1u);
  EXPECT_EQ(view.preflights[0][0].fileName, "audio_30s.mp3");
  // 2,200,000 bytes print as 2.1 MB and 1,210,000 as 1.15 MB. The needed figure includes the first
  // job, which the words "with the outputs before this one" tell the user.
  EXPECT_EQ(view.preflights[0][0].text,
            "There is not enough free space in " + (scratch / "out") +
                ": about 2.1 MB is needed with the outputs before this one, 1.15 MB is free.");
  EXPECT_TRUE(view.preflightOthersLeft[0]);
}

// One queue goes through both answers. Rows 1 and 2 have problems from the start; rows 3 and 4
// join during the run, and row 3 has lost its file by then.
TEST_F(PreflightTest, CancelStartsNothingAndConvertTheOthersConvertsTheJobsWithoutAProblem) {
  Create();
  main->Runner().SetProgressInterval(100);
  const std::string gone = Copy("audio.mp3", "gone.mp3");
  Add({Fixture("audio_60s.mp3"), gone, Fixture("audio_30s.mp3")});
  ASSERT_EQ(main->Jobs().size(), 3u);
  std::filesystem::remove(gone);
  // Moves an audio-only file to a video profile, which gives row 2 its problem without touching
  // the file.
  Edit(2, "MPEG-4 Movie (*.mp4)");

  view.convertOthers = false;
  main->Convert();
  ASSERT_EQ(view.preflights.size(), 1u);
  EXPECT_TRUE(view.preflightOthersLeft[0]);
  ASSERT_EQ(view.preflights[0].size(), 2u);
  EXPECT_EQ(view.preflights[0][0].fileName, "gone.mp3");
  EXPECT_EQ(view.preflights[0][1].fileName, "audio_30s.mp3");
  EXPECT_FALSE(main->Running());
  // A cancelled check leaves no trace: the jobs with problems are still waiting too, so the next
  // press starts from the same queue.
  for (int row : {0, 1, 2}) EXPECT_EQ(Status(row), "0") << row;
  EXPECT_TRUE(std::filesystem::is_empty(OutFolder()));

  // Each press of Convert checks again.
  view.convertOthers = true;
  main->Convert();
  ASSERT_EQ(view.preflights.size(), 2u);
  EXPECT_EQ(view.preflights[1].size(), 2u);
  ASSERT_TRUE(main->Running());
  // Waits until the first job is converting, so that the files added next really join a run that
  // is under way.
  ASSERT_TRUE(PumpUntil([&] { return Status(0) == "1"; }));
  // Added while the run goes on: checked once, when the run takes them up.
  main->Pause();
  // Paused, the run cannot reach the new jobs between their add and the removal of the file.
  // Without that the outcome would depend on timing.
  const std::string goneLater = Copy("audio.mp3", "gone_later.mp3");
  Add({goneLater, Fixture("audio.mp3")});
  std::filesystem::remove(goneLater);
  main->Resume();
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));

  ASSERT_EQ(view.preflights.size(), 3u);
  // Only the late job is reported. The two refused at the start are not asked about a second time
  // in the same run.
  ASSERT_EQ(view.preflights[2].size(), 1u);
  EXPECT_EQ(view.preflights[2][0].fileName, "gone_later.mp3");
  ASSERT_EQ(main->Jobs().size(), 5u);
  EXPECT_EQ(Status(0), "2");
  EXPECT_EQ(Status(4), "2");
  // The jobs with a problem stay, say why, and were never started.
  const std::pair<int, std::string> refused[] = {
      {1, "The source file " + gone + " no longer exists."},
      {2, "The profile \"MPEG-4 Movie (*.mp4)\" makes a video and needs a picture, which this file does not have."},
      {3, "The source file " + goneLater + " no longer exists."},
  };
  for (const auto& [row, reason] : refused) {
    EXPECT_EQ(Status(row), "3") << row;
    EXPECT_EQ(Job(row).statusReason, reason);
    EXPECT_EQ(view.Text(row, GridColumn::Reason), reason);
    EXPECT_EQ(view.Text(row, GridColumn::Progress), "0") << row;
  }
  // Refused jobs count as failed in the summary: rows 0 and 4 converted, rows 1, 2 and 3 did not.
  EXPECT_EQ(view.statusText, "2 converted, 3 failed");
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio_60s.mp3"));
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio.mp3"));
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "audio_30s.mp4"));
}

}  // namespace
