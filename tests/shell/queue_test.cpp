// The job queue over the real engine and real fixtures: adds through the
// Output Options dialog, the rows' cells, failures while probing, drops,
// editing, removing, and the pop-up menu.
#include <fstream>

#include "Formats.h"
#include "ShellFixture.h"

namespace {

using zv::TMainCommand;
using zvtest::Fixture;

class QueueTest : public zvtest::MainTest {
 protected:
  std::string Broken() {
    const std::string path = Scratch / "broken.mp4";
    std::ofstream(path) << "this is no media file";
    return path;
  }
};

TEST_F(QueueTest, ThreeFilesWithTheSecondUnreadableGiveOneDialogTwoJobsAndOneReport) {
  Create();
  Add({Fixture("audio.mp3"), Broken(), Fixture("av_640x480_25.mp4")}, "MP3 Audio (*.mp3)");
  EXPECT_EQ(View.OptionsShown, 1);
  ASSERT_EQ(Main->Jobs().size(), 2u);
  ASSERT_EQ(View.Rows.size(), 2u);
  EXPECT_EQ(View.Count("***File load error: "), 1);
  const auto& log = View.LogLines;
  const auto error = std::find_if(log.begin(), log.end(), [](auto& l) { return l.rfind("***File load", 0) == 0; });
  ASSERT_NE(error, log.end());
  EXPECT_EQ(*(error - 1), "");
  EXPECT_EQ(*(error + 1), "");
  EXPECT_EQ(View.Count("***File \"audio.mp3\" has been added to convert list."), 1);
  EXPECT_EQ(View.Count("***File \"av_640x480_25.mp4\" has been added to convert list."), 1);
  // All jobs of one add share the settings chosen once.
  EXPECT_EQ(Main->Jobs()[0]->OutputOptions.Options, Main->Jobs()[1]->OutputOptions.Options);
  EXPECT_EQ(Main->Jobs()[1]->InputOptions.FileName, Fixture("av_640x480_25.mp4"));
  EXPECT_EQ(Main->Jobs()[1]->ProfileTitle, "MP3 Audio (*.mp3)");
  EXPECT_EQ(Main->Jobs()[1]->Extension, ".mp3");
}

TEST_F(QueueTest, AProbeThatFailsShowsNoDialogAndAddsNothing) {
  Create();
  Add({Broken()});
  EXPECT_EQ(View.OptionsShown, 0);
  EXPECT_TRUE(Main->Jobs().empty());
  EXPECT_EQ(View.Count("***File load error: "), 1);
  EXPECT_FALSE(Main->CommandEnabled(TMainCommand::bStart));
}

TEST_F(QueueTest, CellsOfANewRow) {
  Create();
  Add({Fixture("audio.mp3")});
  Add({Fixture("av_640x480_25.mp4")}, "MPEG-4 Movie (*.mp4)");
  ASSERT_EQ(View.Rows.size(), 2u);
  const auto size = std::filesystem::file_size(Fixture("av_640x480_25.mp4"));
  struct TCell {
    int Row, Column;
    std::string Text;
  };
  const TCell cells[] = {
      {0, zv::clFileIcon, "1"},  // audio only
      {0, zv::ColFile, " audio.mp3"},
      {0, zv::ColTotalTime, "00:00:05"},
      {1, zv::clFileIcon, "0"},
      {1, zv::ColTotalTime, "00:00:10"},
      {1, zv::ColFileSize, zv::FormatSize(static_cast<int64_t>(size))},
      {1, zv::ColTime, "00:00:00"},
      {1, zv::ColSize, ""},
      {1, zv::ColFPS, ""},
      {1, zv::ColProgress, "0"},
      {1, zv::colStatus, "0"},
      {1, zv::colFulPath, Fixture("av_640x480_25.mp4")},
  };
  for (const TCell& cell : cells) EXPECT_EQ(View.Text(cell.Row, cell.Column), cell.Text) << cell.Row << "," << cell.Column;
  const zv::TOutFileData& job = *Main->Jobs()[1];
  EXPECT_EQ(job.SourceWidth, 640);
  EXPECT_EQ(job.SourceHeight, 480);
  // "Original" takes the size the dialog keeps for the profile.
  EXPECT_EQ(job.FrameSize, "Original");
  EXPECT_EQ(job.Width, 640);
  EXPECT_EQ(job.Height, 480);
  for (TMainCommand command : {TMainCommand::bRemove, TMainCommand::bRemoveAll, TMainCommand::mnuClear, TMainCommand::bStart})
    EXPECT_TRUE(View.Enabled[command]);
}

TEST_F(QueueTest, CancellingTheDialogAddsNothing) {
  Create();
  View.OptionsOK = false;
  View.OpenAnswer = {Fixture("audio.mp3")};
  Main->bAddClick();
  EXPECT_EQ(View.OptionsShown, 1);
  EXPECT_TRUE(Main->Jobs().empty());
}

TEST_F(QueueTest, ADropAddsTheFilesAndSkipsFoldersAndMissingNames) {
  Create();
  EXPECT_TRUE(View.DropsAccepted);
  View.OptionsAction = zvtest::ChooseProfile("MP3 Audio (*.mp3)");
  Main->FilesDropped({Fixture("audio.mp3"), Scratch.Path().string(), Scratch / "gone.mp4", Fixture("av_6s.mkv")});
  EXPECT_EQ(View.OptionsShown, 1);
  EXPECT_EQ(Main->Jobs().size(), 2u);
  // A folder alone: nothing is asked and nothing added.
  Main->FilesDropped({Scratch.Path().string()});
  Main->FilesDropped({Scratch.Path().string(), Scratch / "gone.mp4"});
  EXPECT_EQ(View.OptionsShown, 1);
  EXPECT_EQ(Main->Jobs().size(), 2u);
}

// Keep Aspect is the rule of the add; each file is padded by its own shape.
TEST_F(QueueTest, KeepAspectPadsEachFileOfOneAddByItsOwnShape) {
  Create();
  const auto choose = zvtest::ChooseProfile("Sony PSP MPEG-4 H264 Movie (*.mp4)");
  View.OptionsAction = [choose](zv::TfrmOption& ADialog, zv::TOptionsViewState& AView) {
    choose(ADialog, AView);
    AView.SetChecked(zv::TOptionControl::chkKeepAspect, true);
  };
  Main->FilesDropped({Fixture("av_640x480_25.mp4"), Fixture("av_wide_2s.mkv"), Fixture("av_6s.mkv")});
  EXPECT_EQ(View.OptionsShown, 1);
  ASSERT_EQ(Main->Jobs().size(), 3u);
  struct TExpected {
    const char* File;
    int SourceWidth, SourceHeight;
    const char* Filters;
  };
  const TExpected expected[] = {
      {"av_640x480_25.mp4", 640, 480, " -vf \"scale=364:272,pad=480:272:58:0:black\""},
      {"av_wide_2s.mkv", 640, 360, " -vf \"scale=480:270,pad=480:272:0:1:black\""},
      {"av_6s.mkv", 320, 240, " -vf \"scale=364:272,pad=480:272:58:0:black\""},
  };
  for (size_t i = 0; i < 3; ++i) {
    const zv::TOutFileData& job = *Main->Jobs()[i];
    const TExpected& e = expected[i];
    EXPECT_EQ(job.InputOptions.FileName, Fixture(e.File));
    EXPECT_TRUE(job.OutputOptions.Options.ends_with(e.Filters)) << e.File << ": " << job.OutputOptions.Options;
    EXPECT_EQ(job.SourceWidth, e.SourceWidth) << e.File;
    EXPECT_EQ(job.SourceHeight, e.SourceHeight) << e.File;
    EXPECT_DOUBLE_EQ(job.SourceAspect, static_cast<double>(e.SourceWidth) / e.SourceHeight) << e.File;
    EXPECT_TRUE(job.KeepAspect);
    EXPECT_EQ(job.Width, 480);
    EXPECT_EQ(job.Height, 272);
  }
}

TEST_F(QueueTest, ADVDAddIsOneJoinedJobWithTheTitlesFacts) {
  Create();
  View.OptionsAction = zvtest::ChooseProfile("MPEG-4 Movie (*.mp4)");
  zv::TPassData& pass = Main->PassData;
  zv::ResetPassData(pass);
  // Files stand in for the titles: what matters is what the queue keeps.
  pass.Sources = {Fixture("av_6s.mkv"), Fixture("av_3s.mkv"), Fixture("av_6s.mkv")};
  pass.Duration = 15'000'000;
  pass.Size = 3 * 1048576;
  pass.IsDVD = true;
  pass.DVDSourceName = "/media/dvd (DVD drive)";
  pass.DVDVolumeName = "MY_DISC";
  Main->AddSources(pass, true);
  ASSERT_EQ(Main->Jobs().size(), 1u);
  const zv::TOutFileData& job = *Main->Jobs()[0];
  EXPECT_TRUE(job.Joined);
  EXPECT_EQ(job.Sources, pass.Sources);
  EXPECT_EQ(job.Duration, 15'000'000);
  EXPECT_EQ(View.Text(0, zv::clFileIcon), "2");
  EXPECT_EQ(View.Text(0, zv::ColFile), " /media/dvd (DVD drive)");
  EXPECT_EQ(View.Text(0, zv::ColTotalTime), "00:00:15");
  EXPECT_EQ(View.Text(0, zv::ColFileSize), "3 MB");
}

TEST_F(QueueTest, EditingChangesTheSettingsButNotTheSourceOrTheDVDFacts) {
  Create();
  View.OptionsAction = zvtest::ChooseProfile("MPEG-4 Movie (*.mp4)");
  zv::TPassData& pass = Main->PassData;
  zv::ResetPassData(pass);
  pass.Sources = {Fixture("av_6s.mkv"), Fixture("av_3s.mkv")};
  pass.Duration = 9'000'000;
  pass.Size = 2048;
  pass.IsDVD = true;
  pass.DVDSourceName = "/media/dvd";
  pass.DVDVolumeName = "DISC";
  Main->AddSources(pass, true);
  ASSERT_EQ(Main->Jobs().size(), 1u);
  const zv::TOutFileData before = *Main->Jobs()[0];
  const auto cellsBefore = View.Rows[0];

  View.Selected = {0};
  std::string shownSize;
  View.OptionsAction = [&](zv::TfrmOption& ADialog, zv::TOptionsViewState&) {
    shownSize = ADialog.Text(zv::TOptionControl::cmbFrameSize);  // what the job held
    ADialog.ListTextChanged(zv::TOptionControl::cmbQuality, ADialog.Items(zv::TOptionControl::cmbQuality).front());
    ADialog.TrackBarChanged(zv::TOptionControl::trcBitRate, 333);
  };
  Main->mnuEdit1Click();
  EXPECT_EQ(View.OptionsShown, 2);
  EXPECT_EQ(shownSize, before.FrameSize);
  const zv::TOutFileData& after = *Main->Jobs()[0];
  EXPECT_EQ(after.VideoBitrate, 333);
  EXPECT_NE(after.OutputOptions.Options, before.OutputOptions.Options);
  EXPECT_EQ(after.InputOptions.FileName, before.InputOptions.FileName);
  EXPECT_EQ(after.Sources, before.Sources);
  EXPECT_TRUE(after.Joined);
  EXPECT_EQ(after.Duration, before.Duration);
  EXPECT_EQ(after.Size, before.Size);
  EXPECT_EQ(after.DVDVolumeName, "DISC");
  EXPECT_EQ(after.SourceWidth, before.SourceWidth);
  EXPECT_EQ(View.Rows[0], cellsBefore);
}

TEST_F(QueueTest, RemovingTheOnlyJobAndClearing) {
  Create();
  Main->bRemoveClick();
  EXPECT_EQ(View.Messages, std::vector<std::string>{"Select the video."});
  Add({Fixture("audio.mp3")});
  View.Selected = {0};
  Main->bRemoveClick();
  EXPECT_TRUE(Main->Jobs().empty());
  EXPECT_TRUE(View.Rows.empty());
  for (TMainCommand command : {TMainCommand::bRemove, TMainCommand::mnuRemove, TMainCommand::bRemoveAll,
                               TMainCommand::mnuClear, TMainCommand::bStart})
    EXPECT_FALSE(View.Enabled[command]);
  EXPECT_TRUE(Main->CommandEnabled(TMainCommand::bAdd));

  Add({Fixture("audio.mp3"), Fixture("av_3s.mkv")});
  Main->bRemoveAllClick();
  EXPECT_TRUE(Main->Jobs().empty());
  EXPECT_TRUE(View.Rows.empty());
  EXPECT_FALSE(View.Enabled[TMainCommand::bStart]);
  EXPECT_EQ(View.OverallPosition, 0);
}

TEST_F(QueueTest, PopupMenuStates) {
  Create();
  Main->PopupMenuPopup();
  EXPECT_TRUE(View.Enabled[TMainCommand::mnuAdd]);
  EXPECT_FALSE(View.Enabled[TMainCommand::mnuRemove]);
  EXPECT_FALSE(View.Enabled[TMainCommand::mnuEdit1]);
  EXPECT_FALSE(View.Enabled[TMainCommand::mnuOpenFolder]);
  EXPECT_FALSE(View.Enabled[TMainCommand::mnuPlay]);
  Add({Fixture("audio.mp3")});
  View.Selected = {0};
  Main->PopupMenuPopup();
  EXPECT_TRUE(View.Enabled[TMainCommand::mnuRemove]);
  EXPECT_TRUE(View.Enabled[TMainCommand::mnuEdit1]);
  EXPECT_TRUE(View.Enabled[TMainCommand::mnuOpenFolder]);
  EXPECT_FALSE(View.Enabled[TMainCommand::mnuPlay]);  // no output yet
}

}  // namespace
