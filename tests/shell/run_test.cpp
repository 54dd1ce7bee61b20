// The conversion run over the real engine: overall progress across jobs,
// the end of a run, stop, failures of a job before and during the run, the
// output names, the progress cells, and the after-conversion actions.
#include <fstream>

#include "engine/EngineLog.h"

#include "tests/shell/ShellFixture.h"

namespace {

using zv::shell::MainCommand;
using zvtest::Fixture;

class RunTest : public zvtest::MainTest {};

TEST_F(RunTest, TwoJobsOf60And30SecondsShareOneBarOf90) {
  Create();
  Add({Fixture("audio_60s.mp3"), Fixture("audio_30s.mp3")});
  ASSERT_EQ(main->Jobs().size(), 2u);
  main->Convert();
  EXPECT_EQ(view.overallMax, 90);
  EXPECT_TRUE(view.enabled[MainCommand::Stop]);
  EXPECT_TRUE(view.enabled[MainCommand::Pause]);
  EXPECT_TRUE(view.enabled[MainCommand::AddVideos]);  // what is added now follows the run
  EXPECT_FALSE(view.enabled[MainCommand::Convert]);
  EXPECT_FALSE(view.enabled[MainCommand::ClearAll]);
  EXPECT_FALSE(view.enabled[MainCommand::Settings]);
  // Where the bar stood when the first job ended, and every later position.
  size_t firstDone = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (!firstDone && view.Text(0, zv::shell::GridColumn::Status) == "2") firstDone = view.positions.size();
    return !main->Running();
  }));
  ASSERT_GT(firstDone, 0u);
  ASSERT_LT(firstDone, view.positions.size());
  for (size_t i = firstDone; i < view.positions.size(); ++i) EXPECT_GE(view.positions[i], 59) << i;
  EXPECT_EQ(view.overallPosition, 90);
  for (int row : {0, 1}) {
    EXPECT_EQ(view.Text(row, zv::shell::GridColumn::Progress), "100");
    EXPECT_EQ(view.Text(row, zv::shell::GridColumn::Status), "2");
    EXPECT_EQ(main->Jobs()[row]->state, zv::shell::JobState::Converted);
  }
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio_60s.mp3"));
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio_30s.mp3"));
  // The run ended: everything was converted, so Convert has nothing to do.
  EXPECT_TRUE(view.enabled[MainCommand::AddVideos]);
  EXPECT_FALSE(view.enabled[MainCommand::Convert]);
  EXPECT_FALSE(view.enabled[MainCommand::Stop]);
  EXPECT_TRUE(view.enabled[MainCommand::ClearAll]);
  EXPECT_TRUE(view.enabled[MainCommand::Settings]);
  EXPECT_EQ(main->Runner().TasksCount(), 0);
  EXPECT_EQ(view.statusText, "2 converted");
  EXPECT_EQ(view.Count("***2 converted."), 1);
}

TEST_F(RunTest, StopDuringTheFirstOfThreeJobs) {
  Create();
  main->Runner().SetProgressInterval(100);
  Add({Fixture("av_640x480_25.mp4"), Fixture("av_6s.mkv"), Fixture("av_3s.mkv")}, "MPEG-4 Movie (*.mp4)");
  ASSERT_EQ(main->Jobs().size(), 3u);
  main->Convert();
  // Under way: a file has been started (a stop while it opens keeps none).
  ASSERT_TRUE(PumpUntil([&] {
    return view.Text(0, zv::shell::GridColumn::Status) == "1" && view.Text(0, zv::shell::GridColumn::Progress) != "0";
  }));
  main->Stop();
  EXPECT_FALSE(view.enabled[MainCommand::Stop]);
  EXPECT_FALSE(view.enabled[MainCommand::Pause]);
  EXPECT_TRUE(main->CommandVisible(MainCommand::Pause));
  EXPECT_FALSE(main->CommandVisible(MainCommand::Resume));
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
  // The stopped row says so and keeps what it reached; the rows that never
  // ran still wait, and the bar shows the work really done.
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Status), "4") << view.Text(0, zv::shell::GridColumn::Reason);
  EXPECT_LT(std::stoi(view.Text(0, zv::shell::GridColumn::Progress)), 100);
  for (int row : {1, 2}) {
    EXPECT_EQ(view.Text(row, zv::shell::GridColumn::Progress), "0") << row;
    EXPECT_EQ(view.Text(row, zv::shell::GridColumn::Status), "0") << row;
  }
  EXPECT_LT(view.overallPosition, 10);
  EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
  EXPECT_EQ(view.statusText, "1 stopped");
  EXPECT_EQ(main->Jobs().size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "av_640x480_25.mp4"));  // the stopped job's shorter file
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_6s.mp4"));
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_3s.mp4"));
  EXPECT_EQ(view.Count("ERROR: "), 0);
  EXPECT_TRUE(view.enabled[MainCommand::Convert]);  // what did not run can still be converted
}

TEST_F(RunTest, JobsAddedDuringARunFollowItAndRemovalsKeepQueueAndTasksTogether) {
  Create();
  main->Runner().SetProgressInterval(100);
  Add({Fixture("audio_60s.mp3"), Fixture("audio_30s.mp3")});
  main->Convert();
  ASSERT_TRUE(PumpUntil([&] { return view.Text(0, zv::shell::GridColumn::Status) == "1"; }));
  main->Pause();
  Add({Fixture("audio.mp3")});  // while the run is paused
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_EQ(view.Text(2, zv::shell::GridColumn::Status), "0");
  EXPECT_FALSE(view.enabled[MainCommand::Convert]);
  EXPECT_FALSE(view.enabled[MainCommand::ClearAll]);
  // A job of the run that has not started goes without a question.
  view.selected = {1};
  main->RemoveSelectedJob();
  EXPECT_TRUE(view.questions.empty());
  ASSERT_EQ(view.rows.size(), 2u);
  // The running one only after the user agrees to stop it.
  view.selected = {0};
  view.answer = false;
  main->RemoveSelectedJob();
  EXPECT_EQ(view.questions.size(), 1u);
  ASSERT_EQ(view.rows.size(), 2u);
  view.answer = true;
  main->RemoveSelectedJob();
  ASSERT_EQ(view.rows.size(), 1u);
  main->Resume();
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
  // The job added during the run was converted after it; nothing else was.
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Status), "2");
  EXPECT_EQ(main->Jobs()[0]->outputPath, OutFolder() + "audio.mp3");
  EXPECT_GT(std::filesystem::file_size(OutFolder() + "audio.mp3"), 10000u);
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "audio_30s.mp3"));
  EXPECT_EQ(main->Runner().TasksCount(), 0);
}

TEST_F(RunTest, ConvertAfterAFinishedRunConvertsOnlyWhatWasNotConverted) {
  Create();
  Add({Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  const auto written = std::filesystem::last_write_time(OutFolder() + "audio.mp3");
  EXPECT_FALSE(view.enabled[MainCommand::Convert]);
  Add({Fixture("audio_30s.mp3")});
  EXPECT_TRUE(view.enabled[MainCommand::Convert]);
  ASSERT_TRUE(Convert());
  EXPECT_EQ(view.statusText, "1 converted");
  for (int row : {0, 1}) EXPECT_EQ(view.Text(row, zv::shell::GridColumn::Status), "2");
  EXPECT_EQ(std::filesystem::last_write_time(OutFolder() + "audio.mp3"), written);
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "audio_(1).mp3"));
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio_30s.mp3"));
}

TEST_F(RunTest, ClosingDuringARunAsksFirst) {
  Create();
  EXPECT_TRUE(main->CanClose());
  Add({Fixture("audio_60s.mp3")});
  main->Convert();
  view.answer = false;
  EXPECT_FALSE(main->CanClose());
  view.answer = true;
  EXPECT_TRUE(main->CanClose());
  EXPECT_EQ(view.questions.size(), 2u);
  main->Stop();
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
}

TEST_F(RunTest, AJobIsNeverWrittenOverItsOwnSource) {
  Create();
  const std::string source = OutFolder() + "tone.mp3";
  std::filesystem::copy_file(Fixture("audio.mp3"), source);
  settingsView.checks[zv::shell::SettingsControl::OverwriteFiles] = true;
  main->ApplySettings();
  Add({source});
  ASSERT_TRUE(Convert());
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Status), "2") << view.Text(0, zv::shell::GridColumn::Reason);
  EXPECT_EQ(main->Jobs()[0]->outputPath, OutFolder() + "tone_(1).mp3");
  EXPECT_EQ(std::filesystem::file_size(source), std::filesystem::file_size(Fixture("audio.mp3")));
}

TEST_F(RunTest, PauseAndResume) {
  Create();
  Add({Fixture("audio_60s.mp3")});
  main->Pause();  // not running: nothing happens
  EXPECT_TRUE(main->CommandVisible(MainCommand::Pause));
  main->Convert();
  main->Pause();
  EXPECT_FALSE(main->CommandVisible(MainCommand::Pause));
  EXPECT_TRUE(main->CommandVisible(MainCommand::Resume));
  EXPECT_TRUE(main->Runner().Paused());
  main->Resume();
  EXPECT_TRUE(main->CommandVisible(MainCommand::Pause));
  EXPECT_FALSE(main->CommandVisible(MainCommand::Resume));
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Status), "2");
}

TEST_F(RunTest, ExistingOutputsAreNeverOverwrittenWithOverwriteOff) {
  Create();
  std::ofstream(OutFolder() + "audio.mp3") << "mine";
  std::ofstream(OutFolder() + "audio_(1).mp3") << "mine too";
  // The same source twice: two jobs of one run with the same name.
  Add({Fixture("audio.mp3"), Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  EXPECT_EQ(main->Jobs()[0]->outputPath, OutFolder() + "audio_(2).mp3");
  EXPECT_EQ(main->Jobs()[1]->outputPath, OutFolder() + "audio_(3).mp3");
  for (const char* name : {"audio.mp3", "audio_(1).mp3"}) {
    std::ifstream file(OutFolder() + name);
    std::string text;
    std::getline(file, text);
    EXPECT_TRUE(text.rfind("mine", 0) == 0) << name;
  }
  EXPECT_GT(std::filesystem::file_size(OutFolder() + "audio_(3).mp3"), 10000u);
}

TEST_F(RunTest, AJobThatCannotStartIsReportedAndTheOthersConvert) {
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3")});
  // The first job's source disappears before the run.
  const std::string gone = scratch / "gone.mp3";
  std::filesystem::copy_file(Fixture("audio.mp3"), gone);
  Add({gone});
  std::filesystem::remove(gone);
  ASSERT_EQ(main->Jobs().size(), 3u);
  ASSERT_TRUE(Convert());
  ASSERT_EQ(view.Count("ERROR: "), 1);
  const std::string line =
      *std::find_if(view.logLines.begin(), view.logLines.end(), [](auto& l) { return l.rfind("ERROR: ", 0) == 0; });
  EXPECT_NE(line.find(gone), std::string::npos) << line;
  EXPECT_NE(line.find("  (VIDEO REMOVED: " + gone + ")"), std::string::npos) << line;
  // The failed job keeps its row, with the reason.
  ASSERT_EQ(main->Jobs().size(), 3u);
  EXPECT_EQ(view.rows.size(), 3u);
  for (int row : {0, 1}) EXPECT_EQ(view.Text(row, zv::shell::GridColumn::Status), "2");
  EXPECT_EQ(view.Text(2, zv::shell::GridColumn::Status), "3");
  EXPECT_NE(view.Text(2, zv::shell::GridColumn::Reason).find(gone), std::string::npos);
  EXPECT_TRUE(main->FailedJob());
  EXPECT_EQ(view.overallState, zv::shell::ProgressState::Error);
  EXPECT_EQ(view.statusText, "2 converted, 1 failed");
  EXPECT_TRUE(std::find(taskbarCalls.begin(), taskbarCalls.end(), "State 4") != taskbarCalls.end());
}

// Checks that let every file be made, as when a folder goes after them.
class AnyFolderWritable : public zv::shell::PreflightFileSystem {
 public:
  int MakeFileIn(const std::string&) const override { return 0; }
  std::optional<zv::shell::FreeRoom> FreeSpace(const std::string&) const override {
    return zv::shell::FreeRoom{1, int64_t{1} << 40};
  }
};

TEST_F(RunTest, AnOutputFolderThatIsGoneIsMadeAgain) {
  Create();
  Add({Fixture("audio.mp3")});
  const std::filesystem::path folder = scratch.Path() / "gone" / "deeper";
  main->SetOutputFolder(folder.string() + "/");
  ASSERT_TRUE(Convert());
  EXPECT_EQ(view.statusText, "1 converted");
  EXPECT_TRUE(std::filesystem::exists(folder / "audio.mp3"));
}

TEST_F(RunTest, AnOutputFolderThatCannotBeMadeFailsEveryJobWithTheEnginesMessage) {
  fileSystem = std::make_shared<AnyFolderWritable>();
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3")});
  main->SetOutputFolder("/proc/no-such-folder/");
  ASSERT_TRUE(Convert());
  EXPECT_EQ(view.Count("ERROR: "), 2);
  // Every job failed and says why; they can be converted again.
  ASSERT_EQ(main->Jobs().size(), 2u);
  for (int row : {0, 1}) {
    EXPECT_EQ(view.Text(row, zv::shell::GridColumn::Status), "3");
    EXPECT_NE(view.Text(row, zv::shell::GridColumn::Reason).find("No such file or directory"), std::string::npos);
  }
  EXPECT_EQ(view.statusText, "2 failed");
  EXPECT_TRUE(view.enabled[MainCommand::AddVideos]);
  EXPECT_TRUE(view.enabled[MainCommand::Convert]);
}

TEST_F(RunTest, AJobThatFailsWhileRunningLeavesTheQueueWhenTheRunHasEnded) {
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3")});
  // A channel count the encoder refuses when the run opens it.
  main->Jobs()[0]->outputOptions.options += " -ac 7";
  ASSERT_TRUE(Convert());
  EXPECT_EQ(view.Count("ERROR: Error while opening encoder"), 1);
  ASSERT_EQ(main->Jobs().size(), 2u);
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Status), "3");
  EXPECT_EQ(main->Jobs()[0]->statusReason.rfind("Error while opening encoder", 0), 0u);
  EXPECT_EQ(view.Text(1, zv::shell::GridColumn::Status), "2");
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "audio.mp3"));
}

TEST_F(RunTest, DVDJobsAreNamedAfterTheVolume) {
  Create();
  view.optionsAction = zvtest::ChooseProfile("MP3 Audio (*.mp3)");
  zv::shell::SourceBatch& pass = main->sourceBatch;
  zv::shell::ResetSourceBatch(pass);
  pass.sources = {Fixture("audio.mp3"), Fixture("audio_30s.mp3")};
  pass.isDVD = true;
  pass.dvdSourceName = "/media/dvd";
  pass.dvdVolumeName = "MY_DISC";
  main->AddSources(pass, true);
  ASSERT_EQ(main->Jobs().size(), 1u);
  ASSERT_TRUE(Convert());
  EXPECT_EQ(main->Jobs()[0]->outputPath, OutFolder() + "MY_DISC.mp3");
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "MY_DISC.mp3"));
}

TEST_F(RunTest, ProgressCellsFromReports) {
  Create();
  Add({Fixture("audio_60s.mp3")});
  // A paused run, fed with reports of its own.
  main->Convert();
  main->Pause();
  view.rows[0][zv::shell::Index(zv::shell::GridColumn::Fps)] = std::string("keep");
  struct Step {
    zv::engine::ProgressInfo report;
    std::string progress, fps, time, size;
  };
  const Step steps[] = {
      {{0, 0, 10, 25, 0, 0, 2048, 2'500'000, 5'000'000}, "50", "25", "00:00:02", "2 KB"},
      {{0, 0, 10, 0, 0, 0, 4096, 4'000'000, 5'000'000}, "80", "25", "00:00:04", "4 KB"},  // FPS 0 keeps the cell
      {{0, 0, 10, 30, 0, 0, 9999, 4'500'000, 0}, "80", "25", "00:00:04", "4 KB"},         // no length: nothing
      {{0, 0, 10, 30, 0, 0, 8192, 4'600'000, -1}, "80", "30", "00:00:04", "8 KB"},        // unknown length
  };
  for (const Step& step : steps) {
    main->EncoderProgress(step.report);
    view.ProcessPosted();
    EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Progress), step.progress);
    EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Fps), step.fps);
    EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Time), step.time);
    EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Size), step.size);
    EXPECT_EQ(view.updateDepth, 0);
  }
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::Status), "1");
  main->Stop();
  main->Resume();
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
}

TEST_F(RunTest, AfterConversionActionsAndTheOutputCommands) {
  Create();
  settingsView.checks[zv::shell::SettingsControl::PlayVideoAfter] = true;
  settingsView.checks[zv::shell::SettingsControl::OpenOutputFolder] = true;
  main->ApplySettings();
  Add({Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  const std::string output = OutFolder() + "audio.mp3";
  EXPECT_EQ(desktop->calls, (std::vector<std::string>{"OpenPath " + output, "ShowItem " + output}));
  desktop->calls.clear();
  view.selected = {0};
  main->EditSelectedJob();  // a converted job's double click plays it
  main->PlaySelectedOutput();
  main->OpenOutputFolder();
  EXPECT_EQ(desktop->calls, (std::vector<std::string>{"OpenPath " + output, "OpenPath " + output,
                                                      "OpenPath " + OutFolder().substr(0, OutFolder().size() - 1)}));
  view.selected = {};
  main->OpenOutputFolder();
  EXPECT_EQ(view.messages.back(), "Select the video.");
}

TEST_F(RunTest, EngineMessagesAreLoggedWithThreadAndLevel) {
  Create();
  zv::engine::EngineLogger().Log(nullptr, zv::engine::LogLevel::Warning, "a warning");
  zv::engine::EngineLogger().Log(nullptr, zv::engine::LogLevel::Debug, "below the level");
  EXPECT_EQ(view.logLines.back(), "#" + std::to_string(zv::engine::CurrentThreadID()) + ".4: a warning");
  main.reset();  // the window no longer listens
  zv::engine::EngineLogger().Log(nullptr, zv::engine::LogLevel::Error, "after the window");
  EXPECT_EQ(view.logLines.back(), "#" + std::to_string(zv::engine::CurrentThreadID()) + ".4: a warning");
}

TEST_F(RunTest, ExceptionsReachTheUserOnlyWhenAsked) {
  Create();
  main->HandleException(std::runtime_error("Hidden"));
  EXPECT_TRUE(view.messages.empty());  // "Don't show error messages in dialogs" is on by default
  settingsView.checks[zv::shell::SettingsControl::ErrorMessages] = false;  // read at the moment of the error
  main->HandleException(zv::engine::TranscodeError("Could not open codec"));
  main->HandleException(std::runtime_error("Out of memory!"));
  EXPECT_EQ(view.messages, (std::vector<std::string>{"Could not open codec.", "Out of memory!"}));
  EXPECT_EQ(view.icons,
            (std::vector<zv::shell::MessageIcon>{zv::shell::MessageIcon::Warning, zv::shell::MessageIcon::Error}));
}

// The desktop hears of a run: the jobs left and a failure on the taskbar
// button, "Paused" in the title, and one notification at the end when the
// user is not looking and has not turned it off.
TEST_F(RunTest, TheDesktopHearsOfTheRunAndOfItsEnd) {
  struct {
    bool active, notifyOn;
    size_t notifications;
  } const cases[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}};
  for (const auto& c : cases) {
    taskbarCalls.clear();
    view = {};
    Create();
    settingsView.checks[zv::shell::SettingsControl::NotifyWhenDone] = c.notifyOn;
    view.active = c.active;
    Add({Fixture("audio.mp3")});
    const std::string gone = scratch / "gone.mp3";
    std::filesystem::copy_file(Fixture("audio.mp3"), gone, std::filesystem::copy_options::overwrite_existing);
    Add({gone});
    std::filesystem::remove(gone);
    main->Convert();
    main->Pause();
    ASSERT_FALSE(view.titles.empty());
    EXPECT_EQ(view.titles.back(), "Paused - Zentravo v3.5");
    main->Resume();
    EXPECT_EQ(view.titles.back(), "Zentravo v3.5");
    ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
    view.ProcessPosted();
    ASSERT_EQ(view.notified.size(), c.notifications) << c.active << c.notifyOn;
    if (c.notifications) {
      EXPECT_EQ(view.notified[0].first, "1 converted, 1 failed");
      EXPECT_EQ(view.notified[0].second + "/", OutFolder());
    }
    auto has = [&](const std::string& call) {
      return std::find(taskbarCalls.begin(), taskbarCalls.end(), call) != taskbarCalls.end();
    };
    EXPECT_TRUE(has("Count 1")) << ::testing::PrintToString(taskbarCalls);  // the failed one never started
    EXPECT_TRUE(has("Urgent on"));
    EXPECT_FALSE(has("Urgent off"));  // the failure stays said after the run
    auto last = [&](const std::string& prefix) {
      return *std::find_if(taskbarCalls.rbegin(), taskbarCalls.rend(),
                           [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(last("Count"), "Count 0");
    EXPECT_EQ(last("State"), "State 0");  // the run's progress is hidden at its end
    main.reset();
  }
}

}  // namespace
