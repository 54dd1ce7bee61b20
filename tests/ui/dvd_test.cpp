// "Add DVD" in the real window: the DVD dialog on a fixture folder, two
// ticked titles as one job, its run to one output of their summed length;
// a folder that holds no DVD.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "GuiFixture.h"
#include "Probe.h"

namespace zvtest {
namespace {

using M = zv::TMainCommand;

class DVDTest : public GuiTest {
 protected:
  void StartWithPlugin() {
    Start();
    Program->DVDPluginFolder = ZV_PLUGIN_DIR;
  }
  // Types AFolder into the folder box and chooses "Folder".
  static void ChooseFolder(QWidget& ADialog, const std::string& AFolder) {
    auto& box = Child<QLineEdit>(ADialog, "edFolder");
    box.clear();
    QTest::keyClicks(&box, QString::fromStdString(AFolder));
    Click(Child<QAbstractButton>(ADialog, "rFolder"));
  }
  // A click on the tick box of a row.
  static void Tick(QTreeWidget& AList, int ARow) {
    QTreeWidgetItem* item = AList.topLevelItem(ARow);
    AList.setCurrentItem(item);
    QTest::keyClick(&AList, Qt::Key_Space);
  }
};

TEST_F(DVDTest, TwoTickedTitlesBecomeOneJobAndOneOutputOfTheirSummedLength) {
  StartWithPlugin();
  bool optionsSeen = false;
  AnswerNextModal([&](QWidget& ADialog) {
    EXPECT_EQ(ADialog.windowTitle(), "Select a DVD device or a DVD folder");
    auto& titles = Child<QTreeWidget>(ADialog, "lvTitles");
    auto& ok = Child<QPushButton>(ADialog, "btnOK");
    ChooseFolder(ADialog, Fixture("dvd_ntsc"));
    EXPECT_EQ(Child<QLineEdit>(ADialog, "edDVDVolume").text(), "DVD");
    ASSERT_EQ(titles.topLevelItemCount(), 3);
    EXPECT_EQ(titles.topLevelItem(0)->text(0), "Title 1");
    EXPECT_EQ(titles.headerItem()->text(4), "Deinterlace");
    // Titles shorter than 100 s are not ticked for the user.
    EXPECT_FALSE(ok.isEnabled());

    // The second sound track of title 1, chosen in the list beside.
    auto& audio = Child<QComboBox>(ADialog, "cboAudio");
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
    Screenshot(ADialog, "dvd_dialog");
    AnswerNextModal([&](QWidget& AOptions) {
      optionsSeen = true;
      Click(Child<QAbstractButton>(AOptions, "btnOK"));
    });
    Click(ok);
  });
  Press(M::btnDVD);
  ASSERT_TRUE(WaitFor([&] { return optionsSeen && RowCount() == 1; }, 30000));
  EXPECT_EQ(Cell(0, zv::ColTotalTime), "00:00:09");

  Press(M::bStart);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  EXPECT_EQ(Cell(0, zv::colStatus), "2");
  const TProbe probe = Probe(OutFolder() + "DVD.mp4");
  ASSERT_TRUE(probe.Ok);
  EXPECT_NEAR(probe.Duration(), 9.0, 0.2);
}

TEST_F(DVDTest, AFolderWithoutADVDIsToldAndAddsNothing) {
  StartWithPlugin();
  QString message;
  bool closed = false;
  AnswerNextModal([&](QWidget& ADialog) {
    AnswerNextModal([&](QWidget& ABox) {
      message = static_cast<QMessageBox&>(ABox).text();
      static_cast<QMessageBox&>(ABox).accept();
    });
    ChooseFolder(ADialog, Scratch.Path().string());
    EXPECT_EQ(Child<QTreeWidget>(ADialog, "lvTitles").topLevelItemCount(), 0);
    EXPECT_FALSE(Child<QPushButton>(ADialog, "btnOK").isEnabled());
    Click(Child<QAbstractButton>(ADialog, "btnCancel"));
    closed = true;
  });
  Press(M::btnDVD);
  ASSERT_TRUE(WaitFor([&] { return closed; }, 10000));
  EXPECT_EQ(message, "No DVD title(s) found. Maybe not a valid DVD.");
  EXPECT_EQ(RowCount(), 0);
}

}  // namespace
}  // namespace zvtest
