// The DVD dialog's logic over a fake view and a plug-in stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DialogFakes.h"
#include "Drives.h"

namespace {

using zvtest::TFakeDVDSource;
using zvtest::TFakeDVDView;

// A folder holding VIDEO_TS, so that the dialog lists and accepts it.
class DVDDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoot = std::filesystem::path(ZV_TEST_BINARY_DIR) / "scratch" / ("dialog-" + std::to_string(::getpid()));
    std::filesystem::remove_all(FRoot);
    std::filesystem::create_directories(FRoot / "VIDEO_TS");
    FSource = std::make_shared<TFakeDVDSource>();
  }
  void TearDown() override { std::filesystem::remove_all(FRoot); }

  // The dialog with the folder source chosen.
  std::unique_ptr<zv::TfrmDVD> Open(const std::string& AFolder = {}) {
    auto dialog = std::make_unique<zv::TfrmDVD>(FView, FSource, "/plugins");
    FView.Folder = true;
    FView.FolderPath = AFolder.empty() ? FRoot.string() : AFolder;
    dialog->SourceChoice();
    return dialog;
  }
  void Select(zv::TfrmDVD& ADialog, int ARow) {
    FView.SelectTitle(ARow);
    ADialog.TitleSelected();
  }

  std::filesystem::path FRoot;
  TFakeDVDView FView;
  std::shared_ptr<TFakeDVDSource> FSource;
};

TEST_F(DVDDialog, InvalidTitleIsListedAndGivesNoAddress) {
  FSource->Count = 5;
  for (int i : {0, 2, 3, 4}) FSource->Titles[i] = TFakeDVDSource::Record(50 + i, 1, 0, 12, false);
  auto dialog = Open();
  ASSERT_EQ(FView.Rows.size(), 5u);
  EXPECT_EQ(FView.Rows[0].Caption, "Title 1");
  EXPECT_EQ(FView.Rows[1].Caption, "Title #2 is invalid");
  EXPECT_EQ(FView.Rows[2].Caption, "Title 3");
  EXPECT_EQ(FView.Rows[2].Cells, (std::array<std::string, 4>{"52.00 sec", "Audio 1", "N/A", "No"}));
  EXPECT_EQ(dialog->SourcePath, FRoot.string());
  EXPECT_EQ(FView.Volume, "DVD");

  FView.Modal = [&] {
    FView.Rows[1].Checked = true;  // invalid: no address
    FView.Rows[2].Checked = true;
    return dialog->OKClicked();
  };
  std::vector<std::string> list;
  ASSERT_TRUE(dialog->SelectDVDTitles(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "opendvd:" + FRoot.string() +
                         "|Title=3,FromChapter=1,ToChapter=12,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0,"
                         "DisableVideo=0");
  EXPECT_EQ(dialog->DVDTotalDuration, 52000000);
}

TEST_F(DVDDialog, PreselectsLongTitlesThePluginMarks) {
  FSource->Count = 4;
  FSource->Titles[0] = TFakeDVDSource::Record(100.0, 1, 0, 1, true);   // not more than 100 s
  FSource->Titles[1] = TFakeDVDSource::Record(100.5, 1, 0, 1, true);
  FSource->Titles[2] = TFakeDVDSource::Record(3000, 1, 0, 1, false);   // not marked
  FSource->Titles[3] = TFakeDVDSource::Record(150, 1, 0, 1, true);
  Open();
  EXPECT_FALSE(FView.Rows[0].Checked);
  EXPECT_TRUE(FView.Rows[1].Checked);
  EXPECT_FALSE(FView.Rows[2].Checked);
  EXPECT_TRUE(FView.Rows[3].Checked);
  EXPECT_EQ(FView.Focused, 3);
  EXPECT_TRUE(FView.OK);
}

TEST_F(DVDDialog, OKFollowsTheTicks) {
  FSource->Count = 1;
  FSource->Titles[0] = TFakeDVDSource::Record(20, 1, 0, 1, true);
  auto dialog = Open();
  EXPECT_FALSE(FView.OK);
  FView.Rows[0].Checked = true;
  dialog->TitleCheckChanged();
  EXPECT_TRUE(FView.OK);
  // Another source without titles empties the list: nothing to confirm.
  FSource->Count = 0;
  dialog->SourceChoice();
  EXPECT_TRUE(FView.Rows.empty());
  EXPECT_FALSE(FView.OK);
  EXPECT_TRUE(FView.AudioItems.empty());
  EXPECT_FALSE(FView.AudioEnabled);
}

TEST_F(DVDDialog, DisableAndDisableVideoExcludeEachOther) {
  FSource->Count = 1;
  FSource->Titles[0] = TFakeDVDSource::Record(20, 2, 1, 3, false);
  auto dialog = Open();
  Select(*dialog, 0);
  EXPECT_EQ(FView.AudioItems, (std::vector<std::string>{"Audio 1", "Audio 2", "Disable"}));
  EXPECT_EQ(FView.Audio, 0);
  EXPECT_TRUE(FView.DisableVideoEnabled);

  FView.DisableVideo = true;
  dialog->DisableVideoClicked();
  FView.Audio = 2;  // "Disable"
  dialog->AudioChanged();
  EXPECT_EQ(dialog->Title(0)->Choice.AudioID, 0);
  EXPECT_EQ(FView.Rows[0].Cells[1], "Disable");
  EXPECT_FALSE(FView.DisableVideo);
  EXPECT_EQ(dialog->Title(0)->Choice.DisableVideo, 0);

  FView.DisableVideo = true;
  dialog->DisableVideoClicked();
  EXPECT_EQ(FView.Audio, 0);
  EXPECT_EQ(dialog->Title(0)->Choice.AudioID, 0x80);
  EXPECT_EQ(dialog->Title(0)->Choice.DisableVideo, 1);
  EXPECT_EQ(FView.Rows[0].Cells[1], "Audio 1");

  FView.Subtitle = 1;  // "Disable"
  dialog->SubtitleChanged();
  EXPECT_EQ(FView.Rows[0].Cells[2], "Disable");
  EXPECT_EQ(dialog->Title(0)->Choice.SubtitleID, 0);
  FView.Deinterlace = true;
  dialog->DeinterlaceClicked();
  EXPECT_EQ(FView.Rows[0].Cells[3], "Yes");
  EXPECT_EQ(dialog->Address(0).substr(dialog->Address(0).find('|')),
            "|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=1,DisableVideo=1");
}

TEST_F(DVDDialog, TitleWithoutAudioKeepsItsVideo) {
  FSource->Count = 1;
  FSource->Titles[0] = TFakeDVDSource::Record(20, 0, 0, 1, false);
  auto dialog = Open();
  EXPECT_EQ(FView.Rows[0].Cells[1], "N/A");
  Select(*dialog, 0);
  EXPECT_EQ(FView.AudioItems, (std::vector<std::string>{"N/A"}));
  EXPECT_FALSE(FView.DisableVideoEnabled);
  EXPECT_FALSE(FView.DisableVideo);
  EXPECT_EQ(dialog->Title(0)->Choice.AudioID, 0);
}

TEST_F(DVDDialog, HandlersWaitWhileGuarded) {
  FSource->Count = 1;
  FSource->Titles[0] = TFakeDVDSource::Record(20, 2, 0, 1, false);
  auto dialog = Open();
  Select(*dialog, 0);
  ++dialog->SelectionGuard;
  FView.Audio = 1;
  dialog->AudioChanged();
  EXPECT_EQ(dialog->Title(0)->Choice.AudioID, 0x80);
  --dialog->SelectionGuard;
  dialog->AudioChanged();
  EXPECT_EQ(dialog->Title(0)->Choice.AudioID, 0x81);
}

TEST_F(DVDDialog, TotalsOfTwoTitles) {
  FSource->Count = 2;
  FSource->Titles[0] = TFakeDVDSource::Record(60.5, 1, 0, 1, false);
  FSource->Titles[1] = TFakeDVDSource::Record(30.25, 1, 0, 1, false);
  FSource->Titles[0].TitleSet = 1;
  FSource->Titles[1].TitleSet = 1;  // both in one set: its files count for each
  std::ofstream(FRoot / "VIDEO_TS" / "VTS_01_1.VOB") << std::string(3000, 'x');
  // The folder that holds VIDEO_TS and the VIDEO_TS folder itself are one disc.
  for (const std::string& folder : {FRoot.string(), (FRoot / "VIDEO_TS").string()}) {
    SCOPED_TRACE(folder);
    auto dialog = Open(folder);
    FView.Volume = "My disc";
    FView.Modal = [&] {
      FView.Rows[0].Checked = FView.Rows[1].Checked = true;
      return dialog->OKClicked();
    };
    std::vector<std::string> list;
    ASSERT_TRUE(dialog->SelectDVDTitles(list));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(dialog->DVDTotalDuration, 90750000);
    EXPECT_EQ(dialog->DVDTotalSize, 6000);
    EXPECT_EQ(dialog->DVDSourceName, folder);
    EXPECT_EQ(dialog->DVDVolumeName, "My disc");
  }
}

TEST_F(DVDDialog, CancelGivesNothing) {
  FSource->Count = 1;
  FSource->Titles[0] = TFakeDVDSource::Record(200, 1, 0, 1, true);
  auto dialog = Open();
  FView.Modal = [] { return false; };
  std::vector<std::string> list{"kept"};
  EXPECT_FALSE(dialog->SelectDVDTitles(list));
  EXPECT_EQ(list, std::vector<std::string>{"kept"});
  EXPECT_EQ(dialog->DVDTotalDuration, 0);
}

TEST_F(DVDDialog, NoTitlesAndNoVideoTsAreReported) {
  FSource->Count = 0;
  auto dialog = Open();
  EXPECT_EQ(FView.Messages, std::vector<std::string>{"info:Message:No DVD title(s) found. Maybe not a valid DVD."});
  EXPECT_FALSE(FView.Busy);
  // A damaged disc: the plug-in's reason follows.
  FSource->ProblemText = "/media/disc: VIDEO_TS.IFO is empty; VIDEO_TS.BUP is empty";
  dialog->SourceChoice();
  EXPECT_EQ(FView.Messages.back(),
            "info:Message:No DVD title(s) found. Maybe not a valid DVD.\n/media/disc: VIDEO_TS.IFO is empty; "
            "VIDEO_TS.BUP is empty");
  std::filesystem::remove_all(FRoot / "VIDEO_TS");
  EXPECT_FALSE(dialog->OKClicked());
  EXPECT_EQ(FView.Messages.back(), "warning:Not found valid dvd source.");
}

TEST_F(DVDDialog, UnboundPluginRaisesAndListsNothing) {
  FSource->IsLoaded = false;
  zv::TfrmDVD dialog(FView, FSource, "/plugins");
  EXPECT_EQ(FSource->Loads, 1);
  FView.Folder = true;
  FView.FolderPath = FRoot.string();
  try {
    dialog.SourceChoice();
    FAIL() << "no assertion failure";
  } catch (const zv::EDVDPluginNotLoaded& e) {
    EXPECT_STREQ(e.what(), "DVD plug-in library is not loaded.");
  }
  EXPECT_TRUE(FView.Rows.empty());
  EXPECT_FALSE(FView.Busy);
}

TEST_F(DVDDialog, DriveSourceTakesPathAndVolumeName) {
  FSource->Count = 1;
  FSource->Titles[0] = TFakeDVDSource::Record(20, 1, 0, 1, false);
  zv::TfrmDVD dialog(FView, FSource, "");
  FView.DVD = true;
  FView.DriveList = {{"DVD RW Drive (E:) MY_DISC", FRoot.string()}, {"BD-ROM (/dev/sr1) OTHER  ", "/nowhere"}};
  FView.Drive = 0;
  dialog.SourceChoice();
  EXPECT_EQ(FView.Volume, "MY_DISC");
  EXPECT_EQ(FView.Rows.size(), 1u);
  EXPECT_EQ(dialog.SourcePath, FRoot.string());
  FView.Drive = 1;
  dialog.SourceChoice();
  EXPECT_EQ(FView.Volume, "OTHER");
  EXPECT_TRUE(FView.Rows.empty());  // nothing there to list
}

TEST_F(DVDDialog, TitleSetSizeSumsTheSetsVideoFiles) {
  FSource->Count = 0;
  auto dialog = Open();
  const std::filesystem::path folder = FRoot / "VIDEO_TS";
  std::ofstream(folder / "VTS_02_0.VOB") << std::string(7, 'm');  // menus: not counted
  std::ofstream(folder / "VTS_02_1.VOB") << std::string(100, 'a');
  std::ofstream(folder / "VTS_02_3.VOB") << std::string(20, 'b');  // a gap is skipped
  std::ofstream(folder / "VTS_03_1.VOB") << std::string(5, 'c');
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
  for (const char* block : {"sda", "sr1", "sr0"}) std::filesystem::create_directories(root / "sys/block" / block);
  std::filesystem::create_directories(root / "proc");
  std::filesystem::create_directories(root / "dev/disk/by-label");
  std::ofstream(root / "proc/mounts") << "/dev/sda1 / ext4 rw 0 0\n/dev/sr1 /media/user/MY\\040DISC udf ro 0 0\n";
  std::filesystem::create_symlink("../../sr1", root / "dev/disk/by-label/MY\\x20DISC");
  std::filesystem::create_symlink("../../sda1", root / "dev/disk/by-label/ROOT");

  const std::vector<zv::TDVDDrive> drives = zv::OpticalDrives(root.string());
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].DisplayName, "DVD drive (/dev/sr0)");
  EXPECT_EQ(drives[0].Path, "/dev/sr0");  // not mounted: the device
  EXPECT_EQ(drives[1].DisplayName, "DVD drive (/dev/sr1) MY DISC");
  EXPECT_EQ(drives[1].Path, "/media/user/MY DISC");
  std::filesystem::remove_all(root);
}

}  // namespace
