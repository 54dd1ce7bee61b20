// The DVD dialog's logic over a fake view and a plug-in stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dvd/OpticalDrives.h"
#include "tests/dvd/DialogFakes.h"

namespace {

using zvtest::FakeDvdSource;
using zvtest::FakeDvdView;

// A folder holding VIDEO_TS, so that the dialog lists and accepts it.
class DvdDialogTest : public ::testing::Test {
 protected:
  // The folder name carries the process id, so test processes running side by side do not delete
  // each other's discs. It is removed first in case an earlier process with the same id left one
  // behind.
  void SetUp() override {
    root_ = std::filesystem::path(ZV_TEST_BINARY_DIR) / "scratch" / ("dialog-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "VIDEO_TS");
    source_ = std::make_shared<FakeDvdSource>();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The dialog with the folder source chosen.
  std::unique_ptr<zv::dvd::DvdDialogController> Open(const std::string& folder = {}) {
    // The view must hold the source before SourceChoice runs, because the handler takes no
    // arguments and reads the choice from it. An empty folder argument stands for root_.
    auto dialog = std::make_unique<zv::dvd::DvdDialogController>(view_, source_, "/plugins");
    view_.folder = true;
    view_.folderPath = folder.empty() ? root_.string() : folder;
    dialog->SourceChoice();
    return dialog;
  }
  // Moves the selection in the view first and then calls the handler, which is given no row and so
  // depends on the view being up to date.
  void Select(zv::dvd::DvdDialogController& dialog, int row) {
    view_.SelectTitle(row);
    dialog.TitleSelected();
  }

  // The view belongs to the fixture and outlives each dialog a test opens on it. The source is
  // shared, so a test can change its count, titles or problem text after the dialog was made and
  // list again with SourceChoice.
  std::filesystem::path root_;
  FakeDvdView view_;
  std::shared_ptr<FakeDvdSource> source_;
};

TEST_F(DvdDialogTest, InvalidTitleIsListedAndGivesNoAddress) {
  source_->count = 5;
  // Index 1 gets no record although count includes it, which is what makes title 2 invalid. The
  // other lengths follow the index, so row 2 is 50 + 2 = 52 seconds long.
  for (int i : {0, 2, 3, 4}) source_->titles[i] = FakeDvdSource::Record(50 + i, 1, 0, 12, false);
  auto dialog = Open();
  ASSERT_EQ(view_.rows.size(), 5u);
  EXPECT_EQ(view_.rows[0].caption, "Title 1");
  EXPECT_EQ(view_.rows[1].caption, "Title #2 is invalid");
  EXPECT_EQ(view_.rows[2].caption, "Title 3");
  // The cells are length, audio, subtitle and deinterlacing. A title without subtitle tracks shows
  // "N/A" there, not "Disable".
  EXPECT_EQ(view_.rows[2].cells, (std::array<std::string, 4>{"52.00 sec", "Audio 1", "N/A", "No"}));
  EXPECT_EQ(dialog->sourcePath, root_.string());
  EXPECT_EQ(view_.volume, "DVD");

  // Plays the user while SelectDVDTitles has the dialog open: it sets ticks and clicks accept.
  // What it returns decides whether titles are handed out, as CancelGivesNothing shows with false.
  view_.modal = [&] {
    view_.rows[1].checked = true;  // invalid: no address
    view_.rows[2].checked = true;
    return dialog->AcceptClicked();
  };
  std::vector<std::string> list;
  ASSERT_TRUE(dialog->SelectDVDTitles(list));
  ASSERT_EQ(list.size(), 1u);
  // Title numbers in the address count from one, so row 2 becomes Title=3. AudioID 128 is 0x80,
  // the first track, and ToChapter is the title's own chapter count of 12.
  EXPECT_EQ(list[0], "opendvd:" + root_.string() +
                         "|Title=3,FromChapter=1,ToChapter=12,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0,"
                         "DisableVideo=0");
  // The total is in microseconds: 52 s gives 52000000. The ticked invalid row adds nothing.
  EXPECT_EQ(dialog->dvdTotalDuration, 52000000);
}

// A tick needs both the plug-in's mark and a length above 100 s. Row 0 fails on the exact limit,
// row 2 on the missing mark in spite of its 3000 s.
TEST_F(DvdDialogTest, PreselectsLongTitlesThePluginMarks) {
  source_->count = 4;
  source_->titles[0] = FakeDvdSource::Record(100.0, 1, 0, 1, true);  // not more than 100 s
  source_->titles[1] = FakeDvdSource::Record(100.5, 1, 0, 1, true);
  source_->titles[2] = FakeDvdSource::Record(3000, 1, 0, 1, false);  // not marked
  source_->titles[3] = FakeDvdSource::Record(150, 1, 0, 1, true);
  Open();
  EXPECT_FALSE(view_.rows[0].checked);
  EXPECT_TRUE(view_.rows[1].checked);
  EXPECT_FALSE(view_.rows[2].checked);
  EXPECT_TRUE(view_.rows[3].checked);
  // Rows 1 and 3 are both preselected, and the focus ends on the later one.
  EXPECT_EQ(view_.focused, 3);
  EXPECT_TRUE(view_.ok);
}

TEST_F(DvdDialogTest, OKFollowsTheTicks) {
  source_->count = 1;
  // The title is marked but only 20 s long, so it is not preselected and OK starts out disabled.
  source_->titles[0] = FakeDvdSource::Record(20, 1, 0, 1, true);
  auto dialog = Open();
  EXPECT_FALSE(view_.ok);
  view_.rows[0].checked = true;
  // Setting the tick in the view does not reach the controller by itself; this handler counts the
  // ticks again and updates OK.
  dialog->TitleCheckChanged();
  EXPECT_TRUE(view_.ok);
  // Another source without titles empties the list: nothing to confirm.
  source_->count = 0;
  dialog->SourceChoice();
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_FALSE(view_.ok);
  EXPECT_TRUE(view_.audioItems.empty());
  EXPECT_FALSE(view_.audioEnabled);
}

// Dropping both audio and video would leave a title with no stream, so the choice made last wins
// and undoes the other. The record has two audio tracks, one subtitle and three chapters.
TEST_F(DvdDialogTest, DisableAndDisableVideoExcludeEachOther) {
  source_->count = 1;
  source_->titles[0] = FakeDvdSource::Record(20, 2, 1, 3, false);
  auto dialog = Open();
  Select(*dialog, 0);
  EXPECT_EQ(view_.audioItems, (std::vector<std::string>{"Audio 1", "Audio 2", "Disable"}));
  EXPECT_EQ(view_.audio, 0);
  EXPECT_TRUE(view_.disableVideoEnabled);

  view_.disableVideo = true;
  dialog->DisableVideoClicked();
  view_.audio = 2;  // "Disable"
  dialog->AudioChanged();
  // An audioID of 0 means no audio. Choosing it also clears the video tick, in the view and in the
  // stored choice alike.
  EXPECT_EQ(dialog->Title(0)->choice.audioID, 0);
  EXPECT_EQ(view_.rows[0].cells[1], "Disable");
  EXPECT_FALSE(view_.disableVideo);
  EXPECT_EQ(dialog->Title(0)->choice.disableVideo, 0);

  // The opposite direction: disabling video while audio is off brings back the first track, 0x80,
  // and the list cell follows.
  view_.disableVideo = true;
  dialog->DisableVideoClicked();
  EXPECT_EQ(view_.audio, 0);
  EXPECT_EQ(dialog->Title(0)->choice.audioID, 0x80);
  EXPECT_EQ(dialog->Title(0)->choice.disableVideo, 1);
  EXPECT_EQ(view_.rows[0].cells[1], "Audio 1");

  // With a single subtitle track at index 0, "Disable" comes right after it at index 1.
  view_.subtitle = 1;  // "Disable"
  dialog->SubtitleChanged();
  EXPECT_EQ(view_.rows[0].cells[2], "Disable");
  EXPECT_EQ(dialog->Title(0)->choice.subtitleID, 0);
  view_.deinterlace = true;
  dialog->DeinterlaceClicked();
  EXPECT_EQ(view_.rows[0].cells[3], "Yes");
  // Cutting at the first '|' leaves the scratch path out of the comparison, so only the parameters
  // are checked.
  EXPECT_EQ(dialog->Address(0).substr(dialog->Address(0).find('|')),
            "|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=1,DisableVideo=1");
}

TEST_F(DvdDialogTest, TitleWithoutAudioKeepsItsVideo) {
  source_->count = 1;
  source_->titles[0] = FakeDvdSource::Record(20, 0, 0, 1, false);
  auto dialog = Open();
  EXPECT_EQ(view_.rows[0].cells[1], "N/A");
  Select(*dialog, 0);
  EXPECT_EQ(view_.audioItems, (std::vector<std::string>{"N/A"}));
  // Without an audio track the video is all the title has, so the box that would disable it cannot
  // be used.
  EXPECT_FALSE(view_.disableVideoEnabled);
  EXPECT_FALSE(view_.disableVideo);
  EXPECT_EQ(dialog->Title(0)->choice.audioID, 0);
}

TEST_F(DvdDialogTest, HandlersWaitWhileGuarded) {
  source_->count = 1;
  source_->titles[0] = FakeDvdSource::Record(20, 2, 0, 1, false);
  auto dialog = Open();
  Select(*dialog, 0);
  // The guard is a counter, raised and lowered in pairs. While it is above zero AudioChanged
  // leaves the stored choice alone, even though the view already shows the second track.
  ++dialog->selectionGuard;
  view_.audio = 1;
  dialog->AudioChanged();
  EXPECT_EQ(dialog->Title(0)->choice.audioID, 0x80);
  --dialog->selectionGuard;
  // The view has not changed since the ignored call; the same handler now takes over index 1 as
  // 0x81.
  dialog->AudioChanged();
  EXPECT_EQ(dialog->Title(0)->choice.audioID, 0x81);
}

TEST_F(DvdDialogTest, TotalsOfTwoTitles) {
  source_->count = 2;
  source_->titles[0] = FakeDvdSource::Record(60.5, 1, 0, 1, false);
  source_->titles[1] = FakeDvdSource::Record(30.25, 1, 0, 1, false);
  // The set number leads to the files to be measured: set 1 means VTS_01_1.VOB, written below with
  // 3000 bytes. Counted once for each title, it gives 6000.
  source_->titles[0].TitleSet = 1;
  source_->titles[1].TitleSet = 1;  // both in one set: its files count for each
  std::ofstream(root_ / "VIDEO_TS" / "VTS_01_1.VOB") << std::string(3000, 'x');
  // The folder that holds VIDEO_TS and the VIDEO_TS folder itself are one disc.
  for (const std::string& folder : {root_.string(), (root_ / "VIDEO_TS").string()}) {
    SCOPED_TRACE(folder);
    auto dialog = Open(folder);
    // This has to come after Open, since choosing a source writes a volume name of its own. The
    // edited name is the one that must be handed out.
    view_.volume = "My disc";
    view_.modal = [&] {
      view_.rows[0].checked = view_.rows[1].checked = true;
      return dialog->AcceptClicked();
    };
    std::vector<std::string> list;
    ASSERT_TRUE(dialog->SelectDVDTitles(list));
    EXPECT_EQ(list.size(), 2u);
    // 60.5 s and 30.25 s add up to 90.75 s, or 90750000 microseconds.
    EXPECT_EQ(dialog->dvdTotalDuration, 90750000);
    EXPECT_EQ(dialog->dvdTotalSize, 6000);
    EXPECT_EQ(dialog->dvdSourceName, folder);
    EXPECT_EQ(dialog->dvdVolumeName, "My disc");
  }
}

TEST_F(DvdDialogTest, CancelGivesNothing) {
  source_->count = 1;
  // At 200 s and marked, the title is preselected, so the empty result comes from the cancelling
  // and not from a lack of ticks.
  source_->titles[0] = FakeDvdSource::Record(200, 1, 0, 1, true);
  auto dialog = Open();
  view_.modal = [] { return false; };
  std::vector<std::string> list{"kept"};
  EXPECT_FALSE(dialog->SelectDVDTitles(list));
  // The caller's list keeps its old content on cancel; it is not cleared.
  EXPECT_EQ(list, std::vector<std::string>{"kept"});
  EXPECT_EQ(dialog->dvdTotalDuration, 0);
}

TEST_F(DvdDialogTest, NoTitlesAndNoVideoTsAreReported) {
  source_->count = 0;
  auto dialog = Open();
  EXPECT_EQ(view_.messages, std::vector<std::string>{"info:Message:No DVD title(s) found. Maybe not a valid DVD."});
  EXPECT_FALSE(view_.busy);
  // A damaged disc: the plug-in's reason follows.
  source_->problemText = "/media/disc: VIDEO_TS.IFO is empty; VIDEO_TS.BUP is empty";
  dialog->SourceChoice();
  EXPECT_EQ(view_.messages.back(),
            "info:Message:No DVD title(s) found. Maybe not a valid DVD.\n/media/disc: VIDEO_TS.IFO is empty; "
            "VIDEO_TS.BUP is empty");
  // The folder was there when the source was listed. Accepting looks at the disk again, so a disc
  // that has gone since is refused.
  std::filesystem::remove_all(root_ / "VIDEO_TS");
  EXPECT_FALSE(dialog->AcceptClicked());
  EXPECT_EQ(view_.messages.back(), "warning:Not found valid dvd source.");
}

TEST_F(DvdDialogTest, UnboundPluginRaisesAndListsNothing) {
  source_->isLoaded = false;
  zv::dvd::DvdDialogController dialog(view_, source_, "/plugins");
  // The constructor already tries to load the plug-in, once, and does not throw when that fails.
  // The exception comes only when titles are asked for.
  EXPECT_EQ(source_->loads, 1);
  view_.folder = true;
  view_.folderPath = root_.string();
  try {
    dialog.SourceChoice();
    FAIL() << "no assertion failure";
  } catch (const zv::dvd::DvdPluginNotLoaded& e) {
    EXPECT_STREQ(e.what(), "DVD plug-in library is not loaded.");
  }
  EXPECT_TRUE(view_.rows.empty());
  // The exception leaves SourceChoice midway and must not leave the view marked busy.
  EXPECT_FALSE(view_.busy);
}

TEST_F(DvdDialogTest, DriveSourceTakesPathAndVolumeName) {
  source_->count = 1;
  source_->titles[0] = FakeDvdSource::Record(20, 1, 0, 1, false);
  zv::dvd::DvdDialogController dialog(view_, source_, "");
  view_.dvd = true;
  // The volume name is the text after the closing bracket, without trailing blanks: "OTHER  "
  // becomes "OTHER". The second path does not exist, so its list stays empty although the source
  // still counts one title.
  view_.driveList = {{"DVD RW Drive (E:) MY_DISC", root_.string()}, {"BD-ROM (/dev/sr1) OTHER  ", "/nowhere"}};
  view_.drive = 0;
  dialog.SourceChoice();
  EXPECT_EQ(view_.volume, "MY_DISC");
  EXPECT_EQ(view_.rows.size(), 1u);
  EXPECT_EQ(dialog.sourcePath, root_.string());
  view_.drive = 1;
  dialog.SourceChoice();
  EXPECT_EQ(view_.volume, "OTHER");
  EXPECT_TRUE(view_.rows.empty());  // nothing there to list
}

TEST_F(DvdDialogTest, TitleSetSizeSumsTheSetsVideoFiles) {
  source_->count = 0;
  // Listing no titles is enough here, because Open still gives the dialog the source folder in
  // which the sizes are looked up.
  auto dialog = Open();
  const std::filesystem::path folder = root_ / "VIDEO_TS";
  std::ofstream(folder / "VTS_02_0.VOB") << std::string(7, 'm');  // menus: not counted
  std::ofstream(folder / "VTS_02_1.VOB") << std::string(100, 'a');
  std::ofstream(folder / "VTS_02_3.VOB") << std::string(20, 'b');  // a gap is skipped
  std::ofstream(folder / "VTS_03_1.VOB") << std::string(5, 'c');
  // 100 + 20 = 120: the 7 bytes of file 0 and the files of set 3 stay out. A set without files
  // gives 0.
  EXPECT_EQ(dialog->TitleSetSize(2), 120);
  EXPECT_EQ(dialog->TitleSetSize(3), 5);
  EXPECT_EQ(dialog->TitleSetSize(4), 0);
}

}  // namespace

namespace {

TEST(DVDDrives, DevicesWithMountPointsAndLabels) {
  const std::filesystem::path root =
      std::filesystem::path(ZV_TEST_BINARY_DIR) / "scratch" / ("drives-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  // sr1 is created before sr0, yet the result must be in name order. sda is no optical drive and
  // must not show up.
  for (const char* block : {"sda", "sr1", "sr0"}) std::filesystem::create_directories(root / "sys/block" / block);
  std::filesystem::create_directories(root / "proc");
  std::filesystem::create_directories(root / "dev/disk/by-label");
  // The mount table writes a blank as octal \040, while the label links below write it as \x20;
  // both must come out as a plain blank. The temporary stream closes at the end of the statement,
  // so the file is complete before it is read.
  std::ofstream(root / "proc/mounts") << "/dev/sda1 / ext4 rw 0 0\n/dev/sr1 /media/user/MY\\040DISC udf ro 0 0\n";
  // The link's target is never created under the scratch root, so the device has to be found from
  // the link's text.
  std::filesystem::create_symlink("../../sr1", root / "dev/disk/by-label/MY\\x20DISC");
  std::filesystem::create_symlink("../../sda1", root / "dev/disk/by-label/ROOT");

  const std::vector<zv::dvd::DvdDrive> drives = zv::dvd::OpticalDrives(root.string());
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].displayName, "DVD drive (/dev/sr0)");
  EXPECT_EQ(drives[0].path, "/dev/sr0");  // not mounted: the device
  EXPECT_EQ(drives[1].displayName, "DVD drive (/dev/sr1) MY DISC");
  EXPECT_EQ(drives[1].path, "/media/user/MY DISC");
  std::filesystem::remove_all(root);
}

}  // namespace
