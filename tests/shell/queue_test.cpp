// The job queue over the real engine and real fixtures: adds through the
// Output Options dialog, the rows' cells, failures while probing, drops,
// editing, removing, and the pop-up menu.
#include <fstream>

#include "shell/Formats.h"
#include "tests/shell/ShellFixture.h"

namespace {

using zv::shell::MainCommand;
using zvtest::Fixture;

class QueueTest : public zvtest::MainTest {
 protected:
  // Has the extension of a video but plain text inside, so it is the probe that refuses it and not
  // a look at the name.
  std::string Broken() {
    const std::string path = scratch / "broken.mp4";
    std::ofstream(path) << "this is no media file";
    return path;
  }
};

TEST_F(QueueTest, ThreeFilesWithTheSecondUnreadableGiveOneDialogTwoJobsAndOneReport) {
  Create();
  Add({Fixture("audio.mp3"), Broken(), Fixture("av_640x480_25.mp4")}, "MP3 Audio (*.mp3)");
  // The dialog is shown once for the whole add, and the unreadable file in the middle does not
  // stop the one after it.
  EXPECT_EQ(view.optionsShown, 1);
  ASSERT_EQ(main->Jobs().size(), 2u);
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.Count("***File load error: "), 1);
  const auto& log = view.logLines;
  // Finds the report by its beginning, as the rest of the text depends on the error. It has to
  // stand between two empty log lines.
  const auto error = std::find_if(log.begin(), log.end(), [](auto& l) { return l.rfind("***File load", 0) == 0; });
  ASSERT_NE(error, log.end());
  EXPECT_EQ(*(error - 1), "");
  EXPECT_EQ(*(error + 1), "");
  EXPECT_EQ(view.Count("***File \"audio.mp3\" has been added to convert list."), 1);
  EXPECT_EQ(view.Count("***File \"av_640x480_25.mp4\" has been added to convert list."), 1);
  // All jobs of one add share the settings chosen once.
  EXPECT_EQ(main->Jobs()[0]->outputOptions.options, main->Jobs()[1]->outputOptions.options);
  EXPECT_EQ(main->Jobs()[1]->inputOptions.fileName, Fixture("av_640x480_25.mp4"));
  EXPECT_EQ(main->Jobs()[1]->profileTitle, "MP3 Audio (*.mp3)");
  EXPECT_EQ(main->Jobs()[1]->extension, ".mp3");
}

// With no file left to convert there is nothing to set options for, so the dialog must not open.
TEST_F(QueueTest, AProbeThatFailsShowsNoDialogAndAddsNothing) {
  Create();
  Add({Broken()});
  EXPECT_EQ(view.optionsShown, 0);
  EXPECT_TRUE(main->Jobs().empty());
  EXPECT_EQ(view.Count("***File load error: "), 1);
  EXPECT_FALSE(main->CommandEnabled(MainCommand::Convert));
}

// The add's probing decoder is closed before a run can start: its file, its
// video decoder and its preview picture's memory do not live into the run.
// The window's dialog decoded and drew a picture; the console's made none.
TEST_F(QueueTest, AnAddLeavesTheDecoderClosedWithoutPictureMemory) {
  // Each round adds the same file twice: once with a profile, then with an action that only looks
  // at the decoder while the dialog is open.
  Create();
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "a window's dialog" : "a dialog without a window");
    view.optionsShowPreview = window;
    bool pictureMade = false;
    Add({Fixture("av_640x480_25.mp4")}, "MPEG-4 Movie (*.mp4)");
    view.optionsAction = [&](zv::profiles::OutputOptionsController& dialog, zv::profiles::HeadlessOutputOptionsView&) {
      // Asked from inside the dialog, the only time the decoder should be holding a picture. A
      // width of 640 shows that the frame is the source's and not an empty one.
      pictureMade = main->Runner().Decoder().HoldsPictureMemory() && dialog.Preview().FrameBitmap().Width() == 640;
    };
    view.openAnswer = {Fixture("av_640x480_25.mp4")};
    main->AddVideos();
    // Without this the checks below could pass simply because no picture had ever been decoded.
    EXPECT_EQ(pictureMade, window);
    EXPECT_EQ(main->Runner().Decoder().FormatContext(), nullptr);
    EXPECT_FALSE(main->Runner().Decoder().HoldsPictureMemory());
  }
  // Two rounds of two adds, so looking at the decoder did not keep a job from being queued.
  EXPECT_EQ(main->Jobs().size(), 4u);
}

TEST_F(QueueTest, CellsOfANewRow) {
  Create();
  Add({Fixture("audio.mp3")});
  Add({Fixture("av_640x480_25.mp4")}, "MPEG-4 Movie (*.mp4)");
  ASSERT_EQ(view.rows.size(), 2u);
  // The expected size is read from the file itself, so the fixture may change without the test.
  const auto size = std::filesystem::file_size(Fixture("av_640x480_25.mp4"));
  struct Cell {
    int row;
    zv::shell::GridColumn column;
    std::string text;
  };
  // The cells about the source are filled at the add. Those about the conversion start at zero or
  // empty until a run writes them.
  const Cell cells[] = {
      {0, zv::shell::GridColumn::FileIcon, "1"},  // audio only
      {0, zv::shell::GridColumn::File, " audio.mp3"},
      {0, zv::shell::GridColumn::TotalTime, "00:00:05"},
      {1, zv::shell::GridColumn::FileIcon, "0"},
      {1, zv::shell::GridColumn::TotalTime, "00:00:10"},
      {1, zv::shell::GridColumn::FileSize, zv::shell::FormatSize(static_cast<int64_t>(size))},
      {1, zv::shell::GridColumn::Time, "00:00:00"},
      {1, zv::shell::GridColumn::Size, ""},
      {1, zv::shell::GridColumn::Fps, ""},
      {1, zv::shell::GridColumn::Progress, "0"},
      {1, zv::shell::GridColumn::Status, "0"},
      {1, zv::shell::GridColumn::FullPath, Fixture("av_640x480_25.mp4")},
  };
  for (const Cell& cell : cells)
    EXPECT_EQ(view.Text(cell.row, cell.column), cell.text) << cell.row << "," << zv::shell::Index(cell.column);
  const zv::shell::ConversionJob& job = *main->Jobs()[1];
  EXPECT_EQ(job.sourceWidth, 640);
  EXPECT_EQ(job.sourceHeight, 480);
  // "Original" takes the size the dialog keeps for the profile.
  EXPECT_EQ(job.frameSize, "Original");
  EXPECT_EQ(job.width, 640);
  EXPECT_EQ(job.height, 480);
  // An empty queue keeps these commands off; the first job has to switch them on in the view as
  // well.
  for (MainCommand command :
       {MainCommand::Remove, MainCommand::ClearAll, MainCommand::MenuClearAll, MainCommand::Convert})
    EXPECT_TRUE(view.enabled[command]);
}

TEST_F(QueueTest, CancellingTheDialogAddsNothing) {
  Create();
  // The dialog is still shown and then left by Cancel, so the probe has succeeded and only the
  // answer keeps the job out.
  view.optionsOK = false;
  view.openAnswer = {Fixture("audio.mp3")};
  main->AddVideos();
  EXPECT_EQ(view.optionsShown, 1);
  EXPECT_TRUE(main->Jobs().empty());
}

// A dropped folder adds the media files it holds, in name order, not those
// of its subfolders; a folder without any is said.
TEST_F(QueueTest, ADropAddsFilesAndTheMediaFilesOfFoldersAndSkipsMissingNames) {
  Create();
  EXPECT_TRUE(view.dropsAccepted);
  view.optionsAction = zvtest::ChooseProfile("MP3 Audio (*.mp3)");
  main->FilesDropped({Fixture("audio.mp3"), scratch / "gone.mp4", Fixture("av_6s.mkv")});
  // The missing name is dropped without a question, and the two real files share one dialog.
  EXPECT_EQ(view.optionsShown, 1);
  EXPECT_EQ(main->Jobs().size(), 2u);
  // A folder without media files, alone or with a missing name: nothing is
  // asked or added, and the user is told.
  const std::filesystem::path empty = scratch / "docs";
  std::ofstream(empty / "notes.txt") << "not a video";
  main->FilesDropped({empty.string()});
  main->FilesDropped({empty.string(), scratch / "gone.mp4"});
  EXPECT_EQ(view.optionsShown, 1);
  EXPECT_EQ(main->Jobs().size(), 2u);
  // One notice for each of the two drops. The missing name in the second one neither adds a notice
  // nor hides the one about the folder.
  ASSERT_EQ(view.notices.size(), 2u);
  EXPECT_NE(view.notices[0].find(empty.string()), std::string::npos) << view.notices[0];

  const std::filesystem::path folder = scratch / "season";
  std::filesystem::create_directories(folder / "extras");
  std::filesystem::copy_file(Fixture("av_3s.mkv"), folder / "b.mkv");
  // The extension in capitals must count as a media file too.
  std::filesystem::copy_file(Fixture("audio.mp3"), folder / "a.MP3");
  std::filesystem::copy_file(Fixture("audio.mp3"), folder / "extras" / "c.mp3");
  std::ofstream(folder / "notes.txt") << "not a video";
  main->FilesDropped({folder.string()});
  EXPECT_EQ(view.optionsShown, 2);
  ASSERT_EQ(main->Jobs().size(), 4u);
  // "a.MP3" comes first although "b.mkv" was created before it: the order is by name, not as the
  // file system lists the files. "c.mp3" in the subfolder is left out.
  EXPECT_EQ(main->Jobs()[2]->inputOptions.fileName, (folder / "a.MP3").string());
  EXPECT_EQ(main->Jobs()[3]->inputOptions.fileName, (folder / "b.mkv").string());
}

// Keep Aspect is the rule of the add; each file is padded by its own shape.
TEST_F(QueueTest, KeepAspectPadsEachFileOfOneAddByItsOwnShape) {
  Create();
  const auto choose = zvtest::ChooseProfile("Sony PSP MPEG-4 H264 Movie (*.mp4)");
  // The profile is chosen first and the box ticked after it, so the choice of profile cannot undo
  // the tick. The inner action is captured by copy, as this lambda outlives the statement.
  view.optionsAction = [choose](zv::profiles::OutputOptionsController& dialog,
                                zv::profiles::HeadlessOutputOptionsView& view) {
    choose(dialog, view);
    view.SetChecked(zv::profiles::OptionControl::KeepAspect, true);
  };
  main->FilesDropped({Fixture("av_640x480_25.mp4"), Fixture("av_wide_2s.mkv"), Fixture("av_6s.mkv")});
  EXPECT_EQ(view.optionsShown, 1);
  ASSERT_EQ(main->Jobs().size(), 3u);
  struct Expected {
    const char* file;
    int sourceWidth, sourceHeight;
    const char* filters;
  };
  // The target is 480x272. A 4:3 picture at full height becomes 364 wide, leaving (480 - 364) / 2
  // = 58 on each side. A 16:9 picture at full width becomes 270 high, leaving 1 above and below.
  // The last file has other sizes but the first one's shape, so its filter is the same.
  const Expected expected[] = {
      {"av_640x480_25.mp4", 640, 480, " -vf \"scale=364:272,pad=480:272:58:0:black\""},
      {"av_wide_2s.mkv", 640, 360, " -vf \"scale=480:270,pad=480:272:0:1:black\""},
      {"av_6s.mkv", 320, 240, " -vf \"scale=364:272,pad=480:272:58:0:black\""},
  };
  for (size_t i = 0; i < 3; ++i) {
    const zv::shell::ConversionJob& job = *main->Jobs()[i];
    const Expected& e = expected[i];
    EXPECT_EQ(job.inputOptions.fileName, Fixture(e.file));
    // The padding must be the last thing in the options. It differs from file to file, while the
    // settings before it come from the one dialog.
    EXPECT_TRUE(job.outputOptions.options.ends_with(e.filters)) << e.file << ": " << job.outputOptions.options;
    EXPECT_EQ(job.sourceWidth, e.sourceWidth) << e.file;
    EXPECT_EQ(job.sourceHeight, e.sourceHeight) << e.file;
    EXPECT_DOUBLE_EQ(job.sourceAspect, static_cast<double>(e.sourceWidth) / e.sourceHeight) << e.file;
    EXPECT_TRUE(job.keepAspect);
    EXPECT_EQ(job.width, 480);
    EXPECT_EQ(job.height, 272);
  }
}

TEST_F(QueueTest, ADVDAddIsOneJoinedJobWithTheTitlesFacts) {
  Create();
  view.optionsAction = zvtest::ChooseProfile("MPEG-4 Movie (*.mp4)");
  zv::shell::SourceBatch& pass = main->sourceBatch;
  // The batch belongs to the window and is filled in place, so whatever an earlier add left in it
  // is cleared first.
  zv::shell::ResetSourceBatch(pass);
  // Files stand in for the titles: what matters is what the queue keeps.
  pass.sources = {Fixture("av_6s.mkv"), Fixture("av_3s.mkv"), Fixture("av_6s.mkv")};
  // The three titles' total, given by hand. The job must take it from the batch and not from the
  // one file that is probed.
  pass.duration = 15'000'000;
  // Exactly 3 * 1,048,576 bytes, which the size cell shows as "3 MB".
  pass.size = 3 * 1048576;
  pass.isDVD = true;
  pass.dvdSourceName = "/media/dvd (DVD drive)";
  pass.dvdVolumeName = "MY_DISC";
  main->AddSources(pass, true);
  ASSERT_EQ(main->Jobs().size(), 1u);
  const zv::shell::ConversionJob& job = *main->Jobs()[0];
  EXPECT_TRUE(job.joined);
  EXPECT_EQ(job.sources, pass.sources);
  EXPECT_EQ(job.duration, 15'000'000);
  // The DVD icon. Audio-only files have 1 and files with a picture 0.
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::FileIcon), "2");
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::File), " /media/dvd (DVD drive)");
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::TotalTime), "00:00:15");
  EXPECT_EQ(view.Text(0, zv::shell::GridColumn::FileSize), "3 MB");
}

TEST_F(QueueTest, EditingChangesTheSettingsButNotTheSourceOrTheDVDFacts) {
  Create();
  view.optionsAction = zvtest::ChooseProfile("MPEG-4 Movie (*.mp4)");
  zv::shell::SourceBatch& pass = main->sourceBatch;
  zv::shell::ResetSourceBatch(pass);
  pass.sources = {Fixture("av_6s.mkv"), Fixture("av_3s.mkv")};
  pass.duration = 9'000'000;
  pass.size = 2048;
  pass.isDVD = true;
  pass.dvdSourceName = "/media/dvd";
  pass.dvdVolumeName = "DISC";
  main->AddSources(pass, true);
  ASSERT_EQ(main->Jobs().size(), 1u);
  // A copy, not a reference: the edit changes the job in place, and a reference would compare the
  // job with itself.
  const zv::shell::ConversionJob before = *main->Jobs()[0];
  const auto cellsBefore = view.rows[0];

  view.selected = {0};
  std::string shownSize;
  view.optionsAction = [&](zv::profiles::OutputOptionsController& dialog, zv::profiles::HeadlessOutputOptionsView&) {
    // Read before anything is changed, to see that the dialog opened with the job's own settings
    // and not with defaults.
    shownSize = dialog.Text(zv::profiles::OptionControl::FrameSize);  // what the job held
    dialog.ListTextChanged(zv::profiles::OptionControl::Quality,
                           dialog.Items(zv::profiles::OptionControl::Quality).front());
    // An odd number, unlikely to be a preset, so finding it in the job proves that it came from
    // this edit.
    dialog.TrackBarChanged(zv::profiles::OptionControl::VideoBitrate, 333);
  };
  main->EditSelectedJob();
  EXPECT_EQ(view.optionsShown, 2);
  EXPECT_EQ(shownSize, before.frameSize);
  const zv::shell::ConversionJob& after = *main->Jobs()[0];
  EXPECT_EQ(after.videoBitrate, 333);
  // The option string has to be built anew from the edited settings; changing the stored bit rate
  // alone would not reach the encoder.
  EXPECT_NE(after.outputOptions.options, before.outputOptions.options);
  EXPECT_EQ(after.inputOptions.fileName, before.inputOptions.fileName);
  EXPECT_EQ(after.sources, before.sources);
  EXPECT_TRUE(after.joined);
  EXPECT_EQ(after.duration, before.duration);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.dvdVolumeName, "DISC");
  EXPECT_EQ(after.sourceWidth, before.sourceWidth);
  // The whole row is compared, so an edit that rewrote the source's name, time or size cell would
  // show here.
  EXPECT_EQ(view.rows[0], cellsBefore);
}

TEST_F(QueueTest, RemovingTheOnlyJobAndClearing) {
  Create();
  // With nothing selected the command tells the user what to do and changes nothing.
  main->RemoveSelectedJob();
  EXPECT_EQ(view.messages, std::vector<std::string>{"Select the video."});
  Add({Fixture("audio.mp3")});
  view.selected = {0};
  main->RemoveSelectedJob();
  EXPECT_TRUE(main->Jobs().empty());
  EXPECT_TRUE(view.rows.empty());
  // Removing the last job has to switch off the commands that need one, including the pop-up
  // menu's own Remove. Adding stays possible.
  for (MainCommand command : {MainCommand::Remove, MainCommand::JobMenuRemove, MainCommand::ClearAll,
                              MainCommand::MenuClearAll, MainCommand::Convert})
    EXPECT_FALSE(view.enabled[command]);
  EXPECT_TRUE(main->CommandEnabled(MainCommand::AddVideos));

  // Two jobs this time, and no row is selected: Clear All does not depend on the selection. It
  // also sets the overall progress back to zero.
  Add({Fixture("audio.mp3"), Fixture("av_3s.mkv")});
  main->ClearAll();
  EXPECT_TRUE(main->Jobs().empty());
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(view.enabled[MainCommand::Convert]);
  EXPECT_EQ(view.overallPosition, 0);
}

TEST_F(QueueTest, PopupMenuStates) {
  Create();
  // The menu's states are worked out when it is about to open, so they are checked after this call
  // and not after the add. On an empty queue only adding is offered.
  main->PrepareJobMenu();
  EXPECT_TRUE(view.enabled[MainCommand::JobMenuAddVideos]);
  EXPECT_FALSE(view.enabled[MainCommand::JobMenuRemove]);
  EXPECT_FALSE(view.enabled[MainCommand::JobMenuSettings]);
  EXPECT_FALSE(view.enabled[MainCommand::JobMenuOpenFolder]);
  EXPECT_FALSE(view.enabled[MainCommand::JobMenuPlay]);
  Add({Fixture("audio.mp3")});
  // The entries that act on a job follow the selected row, so one is selected before the menu is
  // prepared again.
  view.selected = {0};
  main->PrepareJobMenu();
  EXPECT_TRUE(view.enabled[MainCommand::JobMenuRemove]);
  EXPECT_TRUE(view.enabled[MainCommand::JobMenuSettings]);
  EXPECT_TRUE(view.enabled[MainCommand::JobMenuOpenFolder]);
  EXPECT_FALSE(view.enabled[MainCommand::JobMenuPlay]);  // no output yet
}

}  // namespace
