// The window as a desktop program: keyboard shortcuts shown in the menus,
// the open dialog starting where the user last was, a folder dropped
// anywhere on the window, the time left of a run, and one notification
// at the end of a run the user did not watch.
#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <fstream>

#include "tests/ui/GuiFixture.h"

namespace zvtest {
namespace {

using M = zv::shell::MainCommand;
using zv::shell::GridColumn;

class DesktopTest : public GuiTest {};

TEST_F(DesktopTest, ShortcutsStandInTheMenusAndWork) {
  Start();
  const std::pair<M, const char*> keys[] = {{M::AddVideos, "Ctrl+O"},    {M::AddDvd, "Ctrl+D"},  {M::Remove, "Del"},
                                            {M::Convert, "Ctrl+Return"}, {M::Pause, "Ctrl+P"},   {M::Resume, "Ctrl+P"},
                                            {M::Stop, "Ctrl+."},         {M::Settings, "Ctrl+,"}};
  for (const auto& [command, key] : keys)
    EXPECT_EQ(Command(command).shortcut().toString().toStdString(), key) << Command(command).text().toStdString();
  EXPECT_EQ(Child<QAction>(Window(), "exitAction").shortcut().toString(), "Ctrl+Q");
  const QList<QAction*> actions = Window().findChildren<QAction*>();
  EXPECT_TRUE(std::any_of(actions.begin(), actions.end(),
                          [](QAction* action) { return action->shortcut() == QKeySequence(Qt::Key_F1); }));

  // Delete removes the selected row; Ctrl+Return converts what is left.
  AddWithDialog({Fixture("av_6s.mkv"), Fixture("av_3s.mkv")});
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 5000));
  // Shortcuts reach the active window only.
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  Window().Grid().selectRow(0);
  QTest::keyClick(&Window().Grid(), Qt::Key_Delete);
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 1; }, 5000));
  QTest::keyClick(&Window().Grid(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return RunEnded() && Cell(0, GridColumn::Status) == "2"; }));
}

// The dialog opens in the folder of the files last added, across starts.
TEST_F(DesktopTest, TheOpenDialogStartsInTheLastFolderUsed) {
  const std::filesystem::path folder = scratch / "videos";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(Fixture("av_3s.mkv"), folder / "clip.mkv");
  for (int start = 0; start < 2; ++start) {
    Start();
    QString opened;
    bool added = false;
    AnswerNextModal([&](QWidget& modal) {
      auto& dialog = dynamic_cast<QFileDialog&>(modal);
      opened = dialog.directory().absolutePath();
      // Typed, as the list is filled later.
      Child<QLineEdit>(dialog, "fileNameEdit").setText(QString::fromStdString((folder / "clip.mkv").string()));
      AnswerNextModal([&](QWidget& options) {
        Click(Child<QAbstractButton>(options, "okButton"));
        added = true;
      });
      QMetaObject::invokeMethod(&dialog, "accept");
    });
    Command(M::AddVideos).trigger();
    ASSERT_TRUE(WaitFor([&] { return added && RowCount() == 1; }, 30000));
    if (start == 1) {
      EXPECT_EQ(opened.toStdString(), folder.string());
    }
    Stop();
  }
}

TEST_F(DesktopTest, AFolderDroppedAnywhereOnTheWindowAddsItsMediaFiles) {
  Start();
  const std::filesystem::path folder = scratch / "season";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(Fixture("av_3s.mkv"), folder / "e2.mkv");
  std::filesystem::copy_file(Fixture("av_6s.mkv"), folder / "e1.mkv");
  std::ofstream(folder / "cover.txt") << "not a video";
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
  // The output folder's label: the drag travels up to the window.
  QWidget* target = Window().OutputFolderBox().parentWidget();
  const QPoint at = target->rect().center();
  bool answered = false;
  AnswerNextModal([&](QWidget& dialog) {
    Click(Child<QAbstractButton>(dialog, "okButton"));
    answered = true;
  });
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  delete data;
  ASSERT_TRUE(WaitFor([&] { return answered && RowCount() == 2; }, 30000));
  EXPECT_EQ(Cell(0, GridColumn::FullPath), (folder / "e1.mkv").string());
  EXPECT_EQ(Cell(1, GridColumn::FullPath), (folder / "e2.mkv").string());
}

// The status bar's time left for the queue appears once the run has a speed
// and goes down; each converting row says its own.
TEST_F(DesktopTest, TheTimeLeftAppearsAndGoesDown) {
  adjustServices = [](zv::shell::MainServices& services) { services.timeLeftSettle = std::chrono::milliseconds(300); };
  Start();
  AddWithDialog({Fixture("av_640x480_25.mp4"), Fixture("av_640x480_25.mp4"), Fixture("av_6s.mkv")},
                [](QWidget& dialog) {
                  (void)dialog;  // the default profile re-encodes the video
                });
  Press(M::Convert);
  const QRegularExpression left("^Converting\\.\\.\\. (?:(\\d+) min )?(\\d+) s left$");
  std::vector<int> seen;
  bool rowSaid = false;
  ASSERT_TRUE(WaitFor(
      [&] {
        const QRegularExpressionMatch match = left.match(Window().statusBar()->currentMessage());
        if (match.hasMatch()) {
          const int seconds = match.captured(1).toInt() * 60 + match.captured(2).toInt();
          if (seen.empty() || seen.back() != seconds) seen.push_back(seconds);
        }
        for (int row = 0; row < RowCount(); ++row)
          rowSaid = rowSaid || Window()
                                   .Grid()
                                   .model()
                                   ->index(row, zv::shell::Index(GridColumn::Status))
                                   .data(Qt::DisplayRole)
                                   .toString()
                                   .endsWith(" left");
        if (seen.size() == 2) Screenshot(Window(), "main_window_time_left");
        return RunEnded();
      },
      120000));
  ASSERT_GE(seen.size(), 2u) << "the time left was not shown, or never changed";
  EXPECT_LT(seen.back(), seen.front());
  EXPECT_TRUE(rowSaid);
  EXPECT_EQ(Window().statusBar()->currentMessage(), "3 converted");
}

// Watched on the private session bus: exactly one Notify with the counts
// when the run ends while another window is the active one.
TEST_F(DesktopTest, ARunEndingUnseenSendsOneNotification) {
  const char* monitorLog = std::getenv("ZV_DBUS_MONITOR_LOG");
  if (!monitorLog) GTEST_SKIP() << "not run under run_gui_tests.sh";
  // The log holds the whole binary's calls: this test's come after its size now.
  const auto before = std::filesystem::file_size(monitorLog);
  Start();
  AddWithDialog({Fixture("av_3s.mkv")});
  const std::string gone = scratch / "gone.mkv";
  std::filesystem::copy_file(Fixture("av_3s.mkv"), gone);
  AddWithDialog({gone});
  std::filesystem::remove(gone);
  QLabel other("another program");
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return !Window().isActiveWindow(); }, 5000));
  // The checks before the run find the gone source; the other job runs.
  AnswerNextModal([](QWidget& dialog) { Click(Child<QAbstractButton>(dialog, "okButton")); });
  program->Main().Convert();
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  auto notifyCalls = [&] {
    std::ifstream log(monitorLog);
    log.seekg(static_cast<std::streamoff>(before));
    std::string line, text;
    int calls = 0;
    while (std::getline(log, line)) {
      if (line.find("member=Notify") != std::string::npos) ++calls;
      if (calls) text += line + "\n";
    }
    return std::make_pair(calls, text);
  };
  ASSERT_TRUE(WaitFor([&] { return notifyCalls().first > 0; }, 5000)) << "no Notify call on the bus";
  QTest::qWait(300);  // a second one would be there by now
  const auto [calls, text] = notifyCalls();
  EXPECT_EQ(calls, 1);
  EXPECT_NE(text.find("string \"1 converted, 1 failed\""), std::string::npos) << text;
  EXPECT_NE(text.find("string \"Open Folder\""), std::string::npos) << text;
}

}  // namespace
}  // namespace zvtest
