// "Add DVD" in the real window: the DVD dialog on a fixture folder, two
// ticked titles as one job, its run to one output of their summed length;
// a disc added during a paused run; a folder that holds no DVD, a damaged
// disc.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "tests/support/Probe.h"
#include "tests/ui/GuiFixture.h"

namespace zvtest {
namespace {

using M = zv::shell::MainCommand;

class DVDTest : public GuiTest {
 protected:
  void StartWithPlugin() {
    Start();
    program->dvdPluginFolder = ZV_PLUGIN_DIR;
  }
  // Types folder into the folder box and chooses "Folder".
  static void ChooseFolder(QWidget& dialog, const std::string& folder) {
    auto& box = Child<QLineEdit>(dialog, "folderEdit");
    box.clear();
    QTest::keyClicks(&box, QString::fromStdString(folder));
    Click(Child<QAbstractButton>(dialog, "folderSource"));
  }
  QString MessageForFolder(const std::string& folder);
  // A click on the tick box of a row.
  static void Tick(QTreeWidget& list, int row) {
    QTreeWidgetItem* item = list.topLevelItem(row);
    list.setCurrentItem(item);
    QTest::keyClick(&list, Qt::Key_Space);
  }
};

TEST_F(DVDTest, TwoTickedTitlesBecomeOneJobAndOneOutputOfTheirSummedLength) {
  StartWithPlugin();
  bool optionsSeen = false;
  AnswerNextModal([&](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Select a DVD device or a DVD folder");
    auto& titles = Child<QTreeWidget>(dialog, "titleList");
    auto& ok = Child<QPushButton>(dialog, "okButton");
    ChooseFolder(dialog, Fixture("dvd_ntsc"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "outputNameEdit").text(), "DVD");
    ASSERT_EQ(titles.topLevelItemCount(), 3);
    EXPECT_EQ(titles.topLevelItem(0)->text(0), "Title 1");
    EXPECT_EQ(titles.headerItem()->text(4), "Deinterlace");
    // Titles shorter than 100 s are not ticked for the user.
    EXPECT_FALSE(ok.isEnabled());

    // The second sound track of title 1, chosen in the list beside.
    auto& audio = Child<QComboBox>(dialog, "audioTrack");
    ASSERT_TRUE(WaitFor([&] { return audio.count() == 3; }, 2000));
    EXPECT_EQ(audio.itemText(2), "Disable");
    audio.setFocus();
    QTest::keyClick(&audio, Qt::Key_Down);
    EXPECT_EQ(titles.topLevelItem(0)->text(2), audio.itemText(1));

    Tick(titles, 0);
    Tick(titles, 1);
    EXPECT_EQ(titles.topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(titles.topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(ok.isEnabled());
    Screenshot(dialog, "dvd_dialog");
    AnswerNextModal([&](QWidget& options) {
      optionsSeen = true;
      Click(Child<QAbstractButton>(options, "okButton"));
    });
    Click(ok);
  });
  Press(M::AddDvd);
  ASSERT_TRUE(WaitFor([&] { return optionsSeen && RowCount() == 1; }, 30000));
  EXPECT_EQ(Cell(0, zv::shell::GridColumn::TotalTime), "00:00:09");

  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  EXPECT_EQ(Cell(0, zv::shell::GridColumn::Status), "2");
  const ProbeResult probe = Probe(OutFolder() + "DVD.mp4");
  ASSERT_TRUE(probe.ok);
  EXPECT_NEAR(probe.Duration(), 9.0, 0.2);
}

// A disc added while a run is paused waits, follows the run and gets its own
// output; nothing is marked converted without its file.
TEST_F(DVDTest, ADiscAddedDuringAPausedRunFollowsIt) {
  StartWithPlugin();
  AddWithDialog({Fixture("av_640x480_25.mp4")});
  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return Cell(0, zv::shell::GridColumn::Status) == "1"; }, 60000));
  Press(M::Pause);
  bool optionsSeen = false;
  AnswerNextModal([&](QWidget& dialog) {
    ChooseFolder(dialog, Fixture("dvd_ntsc"));
    auto& titles = Child<QTreeWidget>(dialog, "titleList");
    ASSERT_EQ(titles.topLevelItemCount(), 3);
    Tick(titles, 0);
    AnswerNextModal([&](QWidget& options) {
      optionsSeen = true;
      Click(Child<QAbstractButton>(options, "okButton"));
    });
    Click(Child<QPushButton>(dialog, "okButton"));
  });
  Press(M::AddDvd);
  ASSERT_TRUE(WaitFor([&] { return optionsSeen && RowCount() == 2; }, 30000));
  EXPECT_EQ(Cell(1, zv::shell::GridColumn::Status), "0");
  EXPECT_FALSE(Command(M::Convert).isEnabled());
  Click(*Window().ToolBar().widgetForAction(&Command(M::Resume)));
  ASSERT_TRUE(WaitFor([&] { return RunEnded() && Cell(1, zv::shell::GridColumn::Status) == "2"; }));
  EXPECT_EQ(Cell(0, zv::shell::GridColumn::Status), "2");
  EXPECT_TRUE(Probe(OutFolder() + "av_640x480_25.mp4").ok);
  const ProbeResult disc = Probe(OutFolder() + "DVD.mp4");
  ASSERT_TRUE(disc.ok);
  EXPECT_GT(disc.Duration(), 1.0);
  EXPECT_EQ(Window().statusBar()->currentMessage(), "2 converted");
}

// The dialog on folder: what its message box says; cancelled, nothing is added.
QString DVDTest::MessageForFolder(const std::string& folder) {
  QString message;
  bool closed = false;
  AnswerNextModal([&](QWidget& dialog) {
    AnswerNextModal([&](QWidget& box) {
      message = static_cast<QMessageBox&>(box).text();
      static_cast<QMessageBox&>(box).accept();
    });
    ChooseFolder(dialog, folder);
    EXPECT_EQ(Child<QTreeWidget>(dialog, "titleList").topLevelItemCount(), 0);
    EXPECT_FALSE(Child<QPushButton>(dialog, "okButton").isEnabled());
    Click(Child<QAbstractButton>(dialog, "cancelButton"));
    closed = true;
  });
  Press(M::AddDvd);
  EXPECT_TRUE(WaitFor([&] { return closed; }, 10000));
  EXPECT_EQ(RowCount(), 0);
  return message;
}

TEST_F(DVDTest, AFolderWithoutADVDIsToldAndAddsNothing) {
  StartWithPlugin();
  EXPECT_EQ(MessageForFolder(scratch.Path().string()), "No DVD title(s) found. Maybe not a valid DVD.");
}

// The cut VIDEO_TS.IFO that took the program down, its backup cut too.
TEST_F(DVDTest, ADamagedDiscIsToldWithItsReasonAndTheProgramGoesOn) {
  StartWithPlugin();
  const std::filesystem::path disc = scratch.Path() / "damaged";
  std::filesystem::copy(Fixture("dvd_ntsc"), disc, std::filesystem::copy_options::recursive);
  for (const char* file : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
    std::filesystem::resize_file(disc / "VIDEO_TS" / file, 2048);
  EXPECT_EQ(MessageForFolder(disc.string()).toStdString(),
            "No DVD title(s) found. Maybe not a valid DVD.\n" + disc.string() +
                ": VIDEO_TS.IFO is cut short: 2048 bytes, its header declares 6144; VIDEO_TS.BUP is cut short: 2048 "
                "bytes, its header declares 6144");
  // The window still answers: an intact disc is listed afterwards.
  std::filesystem::resize_file(disc / "VIDEO_TS" / "VIDEO_TS.IFO", 0);
  std::filesystem::copy_file(Fixture("dvd_ntsc") + "/VIDEO_TS/VIDEO_TS.BUP", disc / "VIDEO_TS" / "VIDEO_TS.BUP",
                             std::filesystem::copy_options::overwrite_existing);
  bool listed = false;
  AnswerNextModal([&](QWidget& dialog) {
    ChooseFolder(dialog, disc.string());
    listed = Child<QTreeWidget>(dialog, "titleList").topLevelItemCount() == 3;
    Click(Child<QAbstractButton>(dialog, "cancelButton"));
  });
  Press(M::AddDvd);
  EXPECT_TRUE(WaitFor([&] { return listed; }, 10000));
}

}  // namespace
}  // namespace zvtest
