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
  EXPECT_FALSE(View.Enabled[TMainCommand::bAdd]);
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
  // The run ended: only "Clear All" leads on.
  EXPECT_FALSE(View.Enabled[TMainCommand::bAdd]);
  EXPECT_FALSE(View.Enabled[TMainCommand::bStart]);
  EXPECT_FALSE(View.Enabled[TMainCommand::bStop]);
  EXPECT_TRUE(View.Enabled[TMainCommand::bRemoveAll]);
  EXPECT_TRUE(View.Enabled[TMainCommand::mnuSettings]);
  EXPECT_EQ(Main->Encoder().TasksCount(), 0);
  Main->bRemoveAllClick();
  EXPECT_TRUE(View.Enabled[TMainCommand::bAdd]);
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
  const std::vector<std::string> status = {"1", "0", "0"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(View.Text(row, zv::ColProgress), "100") << row;
    EXPECT_EQ(View.Text(row, zv::colStatus), status[row]) << row;
  }
  EXPECT_EQ(Main->Jobs().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_6s.mp4"));
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_3s.mp4"));
  EXPECT_EQ(View.Count("ERROR: "), 0);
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
  ASSERT_EQ(Main->Jobs().size(), 2u);
  EXPECT_EQ(View.Rows.size(), 2u);
  for (int row : {0, 1}) EXPECT_EQ(View.Text(row, zv::colStatus), "2");
  EXPECT_TRUE(Main->FailedJob());
}

TEST_F(RunTest, AnOutputFolderThatIsGoneFailsEveryJobWithTheEnginesMessage) {
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3")});
  Main->SetOutputFolder((Scratch.Path() / "no-such-folder").string() + "/");
  ASSERT_TRUE(Convert());
  EXPECT_EQ(View.Count("ERROR: "), 2);
  // Every job failed: the queue is cleared and a new add can start.
  EXPECT_TRUE(Main->Jobs().empty());
  EXPECT_TRUE(View.Rows.empty());
  EXPECT_TRUE(View.Enabled[TMainCommand::bAdd]);
  EXPECT_FALSE(std::filesystem::exists(Scratch.Path() / "no-such-folder"));
}

TEST_F(RunTest, AJobThatFailsWhileRunningLeavesTheQueueWhenTheRunHasEnded) {
  Create();
  Add({Fixture("audio.mp3"), Fixture("audio_30s.mp3")});
  // A channel count the encoder refuses when the run opens it.
  Main->Jobs()[0]->OutputOptions.Options += " -ac 7";
  ASSERT_TRUE(Convert());
  EXPECT_EQ(View.Count("ERROR: Error while opening encoder"), 1);
  ASSERT_EQ(Main->Jobs().size(), 1u);
  EXPECT_EQ(Main->Jobs()[0]->InputOptions.FileName, Fixture("audio_30s.mp3"));
  EXPECT_EQ(View.Text(0, zv::colStatus), "2");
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
  Add({Fixture("audio.mp3")});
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
