// The conversion run over the real engine: overall progress across jobs,
// the end of a run, stop, failures of a job before and during the run, the
// output names, the progress cells, and the after-conversion actions.
#include <fstream>

#include "FFLog.h"

#include "ShellFixture.h"

namespace {

using zv::TMainCommand;
using zvtest::Fixture;

class RunTest : public zvtest::MainTest {};

TEST_F(RunTest, TwoJobsOf60And30SecondsShareOneBarOf90) {
  Create();
  Add({Fixture("audio_60s.mp3"), Fixture("audio_30s.mp3")});
  ASSERT_EQ(Main->Jobs().size(), 2u);
  Main->bStartClick();
  EXPECT_EQ(View.OverallMax, 90);
  EXPECT_TRUE(View.Enabled[TMainCommand::bStop]);
  EXPECT_TRUE(View.Enabled[TMainCommand::bPause]);
  EXPECT_TRUE(View.Enabled[TMainCommand::bAdd]);  // what is added now follows the run
  EXPECT_FALSE(View.Enabled[TMainCommand::bStart]);
  EXPECT_FALSE(View.Enabled[TMainCommand::bRemoveAll]);
  EXPECT_FALSE(View.Enabled[TMainCommand::mnuSettings]);
  // Where the bar stood when the first job ended, and every later position.
  size_t firstDone = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (!firstDone && View.Text(0, zv::colStatus) == "2") firstDone = View.Positions.size();
    return !Main->Running();
  }));
  ASSERT_GT(firstDone, 0u);
  ASSERT_LT(firstDone, View.Positions.size());
  for (size_t i = firstDone; i < View.Positions.size(); ++i) EXPECT_GE(View.Positions[i], 59) << i;
  EXPECT_EQ(View.OverallPosition, 90);
  for (int row : {0, 1}) {
    EXPECT_EQ(View.Text(row, zv::ColProgress), "100");
    EXPECT_EQ(View.Text(row, zv::colStatus), "2");
    EXPECT_EQ(Main->Jobs()[row]->State, zv::jsConverted);
  }
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio_60s.mp3"));
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio_30s.mp3"));
  // The run ended: everything was converted, so Convert has nothing to do.
  EXPECT_TRUE(View.Enabled[TMainCommand::bAdd]);
  EXPECT_FALSE(View.Enabled[TMainCommand::bStart]);
  EXPECT_FALSE(View.Enabled[TMainCommand::bStop]);
  EXPECT_TRUE(View.Enabled[TMainCommand::bRemoveAll]);
  EXPECT_TRUE(View.Enabled[TMainCommand::mnuSettings]);
  EXPECT_EQ(Main->Encoder().TasksCount(), 0);
  EXPECT_EQ(View.StatusText, "2 converted");
  EXPECT_EQ(View.Count("***2 converted."), 1);
}

TEST_F(RunTest, StopDuringTheFirstOfThreeJobs) {
  Create();
  Main->Encoder().SetProgressInterval(100);
  Add({Fixture("av_640x480_25.mp4"), Fixture("av_6s.mkv"), Fixture("av_3s.mkv")}, "MPEG-4 Movie (*.mp4)");
  ASSERT_EQ(Main->Jobs().size(), 3u);
  Main->bStartClick();
  ASSERT_TRUE(PumpUntil([&] { return View.Text(0, zv::colStatus) == "1"; }));
  Main->bStopClick();
  EXPECT_FALSE(View.Enabled[TMainCommand::bStop]);
  EXPECT_FALSE(View.Enabled[TMainCommand::bPause]);
  EXPECT_TRUE(Main->CommandVisible(TMainCommand::bPause));
  EXPECT_FALSE(Main->CommandVisible(TMainCommand::bResume));
  ASSERT_TRUE(PumpUntil([&] { return !Main->Running(); }));
  // The stopped row says so and keeps what it reached; the rows that never
  // ran still wait, and the bar shows the work really done.
  EXPECT_EQ(View.Text(0, zv::colStatus), "4");
  EXPECT_LT(std::stoi(View.Text(0, zv::ColProgress)), 100);
  for (int row : {1, 2}) {
    EXPECT_EQ(View.Text(row, zv::ColProgress), "0") << row;
    EXPECT_EQ(View.Text(row, zv::colStatus), "0") << row;
  }
  EXPECT_LT(View.OverallPosition, 10);
  EXPECT_TRUE(std::is_sorted(View.Positions.begin(), View.Positions.end()));
  EXPECT_EQ(View.StatusText, "1 stopped");
  EXPECT_EQ(Main->Jobs().size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "av_640x480_25.mp4"));  // the stopped job's shorter file
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_6s.mp4"));
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_3s.mp4"));
  EXPECT_EQ(View.Count("ERROR: "), 0);
  EXPECT_TRUE(View.Enabled[TMainCommand::bStart]);  // what did not run can still be converted
}

TEST_F(RunTest, JobsAddedDuringARunFollowItAndRemovalsKeepQueueAndTasksTogether) {
  Create();
  Main->Encoder().SetProgressInterval(100);
  Add({Fixture("audio_60s.mp3"), Fixture("audio_30s.mp3")});
  Main->bStartClick();
  ASSERT_TRUE(PumpUntil([&] { return View.Text(0, zv::colStatus) == "1"; }));
  Main->bPauseClick();
  Add({Fixture("audio.mp3")});  // while the run is paused
  ASSERT_EQ(View.Rows.size(), 3u);
  EXPECT_EQ(View.Text(2, zv::colStatus), "0");
  EXPECT_FALSE(View.Enabled[TMainCommand::bStart]);
  EXPECT_FALSE(View.Enabled[TMainCommand::bRemoveAll]);
  // A job of the run that has not started goes without a question.
  View.Selected = {1};
  Main->bRemoveClick();
  EXPECT_TRUE(View.Questions.empty());
  ASSERT_EQ(View.Rows.size(), 2u);
  // The running one only after the user agrees to stop it.
  View.Selected = {0};
  View.Answer = false;
  Main->bRemoveClick();
  EXPECT_EQ(View.Questions.size(), 1u);
  ASSERT_EQ(View.Rows.size(), 2u);
  View.Answer = true;
  Main->bRemoveClick();
  ASSERT_EQ(View.Rows.size(), 1u);
  Main->bResumeClick();
  ASSERT_TRUE(PumpUntil([&] { return !Main->Running(); }));
  // The job added during the run was converted after it; nothing else was.
  EXPECT_EQ(View.Text(0, zv::colStatus), "2");
  EXPECT_EQ(Main->Jobs()[0]->OutputPath, OutFolder() + "audio.mp3");
  EXPECT_GT(std::filesystem::file_size(OutFolder() + "audio.mp3"), 10000u);
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "audio_30s.mp3"));
  EXPECT_EQ(Main->Encoder().TasksCount(), 0);
}

TEST_F(RunTest, ConvertAfterAFinishedRunConvertsOnlyWhatWasNotConverted) {
  Create();
  Add({Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  const auto written = std::filesystem::last_write_time(OutFolder() + "audio.mp3");
  EXPECT_FALSE(View.Enabled[TMainCommand::bStart]);
  Add({Fixture("audio_30s.mp3")});
  EXPECT_TRUE(View.Enabled[TMainCommand::bStart]);
  ASSERT_TRUE(Convert());
  EXPECT_EQ(View.StatusText, "1 converted");
  for (int row : {0, 1}) EXPECT_EQ(View.Text(row, zv::colStatus), "2");
  EXPECT_EQ(std::filesystem::last_write_time(OutFolder() + "audio.mp3"), written);
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "audio_(1).mp3"));
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "audio_30s.mp3"));
}

TEST_F(RunTest, ClosingDuringARunAsksFirst) {
  Create();
  EXPECT_TRUE(Main->FormCloseQuery());
  Add({Fixture("audio_60s.mp3")});
  Main->bStartClick();
  View.Answer = false;
  EXPECT_FALSE(Main->FormCloseQuery());
  View.Answer = true;
  EXPECT_TRUE(Main->FormCloseQuery());
  EXPECT_EQ(View.Questions.size(), 2u);
  Main->bStopClick();
  ASSERT_TRUE(PumpUntil([&] { return !Main->Running(); }));
}

TEST_F(RunTest, AJobIsNeverWrittenOverItsOwnSource) {
  Create();
  const std::string source = OutFolder() + "tone.mp3";
  std::filesystem::copy_file(Fixture("audio.mp3"), source);
  SettingsView.Checks[zv::TSettingsControl::OverwriteFiles] = true;
  Main->ApplySettings();
  Add({source});
  ASSERT_TRUE(Convert());
  EXPECT_EQ(View.Text(0, zv::colStatus), "2") << View.Text(0, zv::colReason);
  EXPECT_EQ(Main->Jobs()[0]->OutputPath, OutFolder() + "tone_(1).mp3");
  EXPECT_EQ(std::filesystem::file_size(source), std::filesystem::file_size(Fixture("audio.mp3")));
}

TEST_F(RunTest, PauseAndResume) {
  Create();
  Add({Fixture("audio_60s.mp3")});
  Main->bPauseClick();  // not running: nothing happens
  EXPECT_TRUE(Main->CommandVisible(TMainCommand::bPause));
  Main->bStartClick();
  Main->bPauseClick();
  EXPECT_FALSE(Main->CommandVisible(TMainCommand::bPause));
  EXPECT_TRUE(Main->CommandVisible(TMainCommand::bResume));
  EXPECT_TRUE(Main->Encoder().Paused());
  Main->bResumeClick();
  EXPECT_TRUE(Main->CommandVisible(TMainCommand::bPause));
  EXPECT_FALSE(Main->CommandVisible(TMainCommand::bResume));
  ASSERT_TRUE(PumpUntil([&] { return !Main->Running(); }));
  EXPECT_EQ(View.Text(0, zv::colStatus), "2");
}

TEST_F(RunTest, ExistingOutputsAreNeverOverwrittenWithOverwriteOff) {
  Create();
  std::ofstream(OutFolder() + "audio.mp3") << "mine";
  std::ofstream(OutFolder() + "audio_(1).mp3") << "mine too";
  // The same source twice: two jobs of one run with the same name.
  Add({Fixture("audio.mp3"), Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  EXPECT_EQ(Main->Jobs()[0]->OutputPath, OutFolder() + "audio_(2).mp3");
  EXPECT_EQ(Main->Jobs()[1]->OutputPath, OutFolder() + "audio_(3).mp3");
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
  const std::string gone = Scratch / "gone.mp3";
  std::filesystem::copy_file(Fixture("audio.mp3"), gone);
  Add({gone});
  std::filesystem::remove(gone);
  ASSERT_EQ(Main->Jobs().size(), 3u);
  ASSERT_TRUE(Convert());
  ASSERT_EQ(View.Count("ERROR: "), 1);
  const std::string line = *std::find_if(View.LogLines.begin(), View.LogLines.end(),
                                         [](auto& l) { return l.rfind("ERROR: ", 0) == 0; });
  EXPECT_NE(line.find(gone), std::string::npos) << line;
  EXPECT_NE(line.find("  (VIDEO REMOVED: " + gone + ")"), std::string::npos) << line;
  // The failed job keeps its row, with the reason.
  ASSERT_EQ(Main->Jobs().size(), 3u);
  EXPECT_EQ(View.Rows.size(), 3u);
  for (int row : {0, 1}) EXPECT_EQ(View.Text(row, zv::colStatus), "2");
  EXPECT_EQ(View.Text(2, zv::colStatus), "3");
  EXPECT_NE(View.Text(2, zv::colReason).find(gone), std::string::npos);
  EXPECT_TRUE(Main->FailedJob());
  EXPECT_EQ(View.OverallState, zv::TProgressBarState::Error);
  EXPECT_EQ(View.StatusText, "2 converted, 1 failed");
  EXPECT_TRUE(std::find(TaskbarCalls.begin(), TaskbarCalls.end(), "State 4") != TaskbarCalls.end());
}

TEST_F(RunTest, AnOutputFolderThatIsGoneFailsEveryJobWithTheEnginesMessage) {
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3")});
  Main->SetOutputFolder((Scratch.Path() / "no-such-folder").string() + "/");
  ASSERT_TRUE(Convert());
  EXPECT_EQ(View.Count("ERROR: "), 2);
  // Every job failed and says why; they can be converted again.
  ASSERT_EQ(Main->Jobs().size(), 2u);
  for (int row : {0, 1}) {
    EXPECT_EQ(View.Text(row, zv::colStatus), "3");
    EXPECT_NE(View.Text(row, zv::colReason).find("No such file or directory"), std::string::npos);
  }
  EXPECT_EQ(View.StatusText, "2 failed");
  EXPECT_TRUE(View.Enabled[TMainCommand::bAdd]);
  EXPECT_TRUE(View.Enabled[TMainCommand::bStart]);
  EXPECT_FALSE(std::filesystem::exists(Scratch.Path() / "no-such-folder"));
}

TEST_F(RunTest, AJobThatFailsWhileRunningLeavesTheQueueWhenTheRunHasEnded) {
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3")});
  // A channel count the encoder refuses when the run opens it.
  Main->Jobs()[0]->OutputOptions.Options += " -ac 7";
  ASSERT_TRUE(Convert());
  EXPECT_EQ(View.Count("ERROR: Error while opening encoder"), 1);
  ASSERT_EQ(Main->Jobs().size(), 2u);
  EXPECT_EQ(View.Text(0, zv::colStatus), "3");
  EXPECT_EQ(Main->Jobs()[0]->StatusReason.rfind("Error while opening encoder", 0), 0u);
  EXPECT_EQ(View.Text(1, zv::colStatus), "2");
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "audio.mp3"));
}

TEST_F(RunTest, DVDJobsAreNamedAfterTheVolume) {
  Create();
  View.OptionsAction = zvtest::ChooseProfile("MP3 Audio (*.mp3)");
  zv::TPassData& pass = Main->PassData;
  zv::ResetPassData(pass);
  pass.Sources = {Fixture("audio.mp3"), Fixture("audio_30s.mp3")};
  pass.IsDVD = true;
  pass.DVDSourceName = "/media/dvd";
  pass.DVDVolumeName = "MY_DISC";
  Main->AddSources(pass, true);
  ASSERT_EQ(Main->Jobs().size(), 1u);
  ASSERT_TRUE(Convert());
  EXPECT_EQ(Main->Jobs()[0]->OutputPath, OutFolder() + "MY_DISC.mp3");
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "MY_DISC.mp3"));
}

TEST_F(RunTest, ProgressCellsFromReports) {
  Create();
  Add({Fixture("audio_60s.mp3")});
  // A paused run, fed with reports of its own.
  Main->bStartClick();
  Main->bPauseClick();
  View.Rows[0][zv::ColFPS] = std::string("keep");
  struct TStep {
    zv::TProgressInfo Report;
    std::string Progress, FPS, Time, Size;
  };
  const TStep steps[] = {
      {{0, 0, 10, 25, 0, 0, 2048, 2'500'000, 5'000'000}, "50", "25", "00:00:02", "2 KB"},
      {{0, 0, 10, 0, 0, 0, 4096, 4'000'000, 5'000'000}, "80", "25", "00:00:04", "4 KB"},  // FPS 0 keeps the cell
      {{0, 0, 10, 30, 0, 0, 9999, 4'500'000, 0}, "80", "25", "00:00:04", "4 KB"},        // no length: nothing
      {{0, 0, 10, 30, 0, 0, 8192, 4'600'000, -1}, "80", "30", "00:00:04", "8 KB"},       // unknown length
  };
  for (const TStep& step : steps) {
    Main->EncoderProgress(step.Report);
    View.ProcessPosted();
    EXPECT_EQ(View.Text(0, zv::ColProgress), step.Progress);
    EXPECT_EQ(View.Text(0, zv::ColFPS), step.FPS);
    EXPECT_EQ(View.Text(0, zv::ColTime), step.Time);
    EXPECT_EQ(View.Text(0, zv::ColSize), step.Size);
    EXPECT_EQ(View.UpdateDepth, 0);
  }
  EXPECT_EQ(View.Text(0, zv::colStatus), "1");
  Main->bStopClick();
  Main->bResumeClick();
  ASSERT_TRUE(PumpUntil([&] { return !Main->Running(); }));
}

TEST_F(RunTest, AfterConversionActionsAndTheOutputCommands) {
  Create();
  SettingsView.Checks[zv::TSettingsControl::PlayVideoAfter] = true;
  SettingsView.Checks[zv::TSettingsControl::OpenOutputFolder] = true;
  Main->ApplySettings();
  Add({Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  const std::string output = OutFolder() + "audio.mp3";
  EXPECT_EQ(Desktop->Calls, (std::vector<std::string>{"OpenPath " + output, "ShowItem " + output}));
  Desktop->Calls.clear();
  View.Selected = {0};
  Main->mnuEdit1Click();  // a converted job's double click plays it
  Main->mnuPlayClick();
  Main->mnuOpenFolderClick();
  EXPECT_EQ(Desktop->Calls, (std::vector<std::string>{"OpenPath " + output, "OpenPath " + output,
                                                      "OpenPath " + OutFolder().substr(0, OutFolder().size() - 1)}));
  View.Selected = {};
  Main->mnuOpenFolderClick();
  EXPECT_EQ(View.Messages.back(), "Select the video.");
}

TEST_F(RunTest, EngineMessagesAreLoggedWithThreadAndLevel) {
  Create();
  zv::FFLogger().Log(nullptr, zv::llWarning, "a warning");
  zv::FFLogger().Log(nullptr, zv::llDebug, "below the level");
  EXPECT_EQ(View.LogLines.back(), "#" + std::to_string(zv::CurrentThreadID()) + ".4: a warning");
  Main.reset();  // the window no longer listens
  zv::FFLogger().Log(nullptr, zv::llError, "after the window");
  EXPECT_EQ(View.LogLines.back(), "#" + std::to_string(zv::CurrentThreadID()) + ".4: a warning");
}

TEST_F(RunTest, ExceptionsReachTheUserOnlyWhenAsked) {
  Create();
  Main->ApplicationException(std::runtime_error("Hidden"));
  EXPECT_TRUE(View.Messages.empty());  // "Don't show error messages in dialogs" is on by default
  SettingsView.Checks[zv::TSettingsControl::ErrorMessages] = false;  // read at the moment of the error
  Main->ApplicationException(zv::FFmpegException("Could not open codec"));
  Main->ApplicationException(std::runtime_error("Out of memory!"));
  EXPECT_EQ(View.Messages, (std::vector<std::string>{"Could not open codec.", "Out of memory!"}));
  EXPECT_EQ(View.Icons, (std::vector<zv::TMessageIcon>{zv::TMessageIcon::Warning, zv::TMessageIcon::Error}));
}

}  // namespace
