// The checks before a run in the real window: the dialog that lists each
// problem beside its file, "Cancel" that starts nothing, and "Convert the
// others" that converts the rest. Root writes anywhere but under /proc.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "tests/ui/GuiFixture.h"

namespace zvtest {
namespace {

using zv::shell::GridColumn;
using zv::shell::MainCommand;

class PreflightTest : public GuiTest {
 protected:
  // The dialog's rows as "file | problem".
  static QStringList Problems(QWidget& dialog) {
    QStringList rows;
    auto& list = Child<QTreeWidget>(dialog, "problemList");
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      rows << list.topLevelItem(i)->text(0) + " | " + list.topLevelItem(i)->text(1);
    return rows;
  }
};

TEST_F(PreflightTest, TheDialogListsEachProblemAndConvertsTheOthersOrNothing) {
  Start();
  const std::string gone = scratch / "gone.mkv";
  std::filesystem::copy_file(Fixture("av_3s.mkv"), gone);
  AddWithDialog({Fixture("av_3s.mkv"), gone});
  ASSERT_EQ(RowCount(), 2);
  std::filesystem::remove(gone);
  const QString missing = "gone.mkv | The source file " + QString::fromStdString(gone) + " no longer exists.";
  const QString folder = "The output folder /proc/zentravo-out/ cannot be made: /proc cannot be written to.";

  program->Main().SetOutputFolder("/proc/zentravo-out/");
  bool answered = false;
  AnswerNextModal([&](QWidget& dialog) {
    EXPECT_EQ(dialog.objectName(), "preflightDialog");
    EXPECT_EQ(Problems(dialog), (QStringList{"av_3s.mkv | " + folder, missing, "gone.mkv | " + folder}));
    // No job is left without a problem: nothing to convert.
    EXPECT_EQ(dialog.findChild<QPushButton*>("okButton"), nullptr);
    Screenshot(dialog, "preflight_dialog_nothing_left");
    Click(Child<QPushButton>(dialog, "cancelButton"));
    answered = true;
  });
  Press(MainCommand::Convert);
  ASSERT_TRUE(WaitFor([&] { return answered; }, 10000));
  EXPECT_FALSE(program->Main().Running());
  for (int row : {0, 1}) EXPECT_EQ(Cell(row, GridColumn::Status), "0") << row;

  program->Main().SetOutputFolder(OutFolder());
  answered = false;
  AnswerNextModal([&](QWidget& dialog) {
    EXPECT_EQ(Problems(dialog), QStringList{missing});
    auto& convert = Child<QPushButton>(dialog, "okButton");
    EXPECT_EQ(convert.text(), "Convert the others");
    EXPECT_EQ(Child<QPushButton>(dialog, "cancelButton").text(), "Cancel");
    Screenshot(dialog, "preflight_dialog");
    Click(Child<QPushButton>(dialog, "cancelButton"));
    answered = true;
  });
  Press(MainCommand::Convert);
  ASSERT_TRUE(WaitFor([&] { return answered; }, 10000));
  EXPECT_FALSE(program->Main().Running());
  EXPECT_TRUE(std::filesystem::is_empty(OutFolder()));

  answered = false;
  AnswerNextModal([&](QWidget& dialog) {
    Click(Child<QPushButton>(dialog, "okButton"));
    answered = true;
  });
  Press(MainCommand::Convert);
  ASSERT_TRUE(WaitFor([&] { return answered && RunEnded(); }));
  EXPECT_EQ(Cell(0, GridColumn::Status), "2");
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "av_3s.mp4"));
  // The job with a problem stays in the queue and says why.
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Cell(1, GridColumn::Status), "3");
  EXPECT_EQ(Cell(1, GridColumn::Reason), "The source file " + gone + " no longer exists.");
  EXPECT_EQ(Window().statusBar()->currentMessage(), "1 converted, 1 failed");
}

}  // namespace
}  // namespace zvtest
