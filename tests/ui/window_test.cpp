// The real main window under a virtual display: adding files through a
// drop and the Output Options dialog, a run to its end with the grid, the
// command states, the output files and the taskbar signal; pause and resume;
// adding and removing during a run; stop; failures; an unreadable file;
// settings across two starts; a stored geometry the screen cannot hold; a
// default output folder that cannot be made.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <fstream>
#include <map>

#include "engine/EngineLog.h"
#include "engine/core/Transcoder.h"
#include "shell/Formats.h"
#include "shell/WindowPlacement.h"
#include "tests/support/Probe.h"
#include "tests/ui/GuiFixture.h"
#include "ui/ExceptionGuard.h"
#include "ui/SettingsDialog.h"

namespace zvtest {
namespace {

using M = zv::shell::MainCommand;
using namespace zv;
using namespace zv::engine;
using namespace zv::shell;

// The command states of one phase of a run: enabled, shown.
struct Phase {
  // Printed by the SCOPED_TRACE in ExpectPhase, so a failed check says which phase was expected.
  const char* name;
  // The constants below fill these flags by position, and as all of them are bool, a flag added or
  // moved here shifts their meaning without a compile error. clear stands for two commands, the
  // Clear All command and its menu twin. pauseEnabled is read only where pauseShown is true.
  bool add, remove, clear, convert, stop, pauseEnabled, pauseShown, resumeShown;
};
// Adding is always possible: what is added during a run follows it.
constexpr Phase NoJob{"no job", true, false, false, false, false, false, true, false};
// Also the state expected when a new row joins a list that was converted to its end: one waiting
// row is enough to enable Convert.
constexpr Phase JobsWaiting{"jobs waiting", true, true, true, true, false, false, true, false};
// Remove stays enabled during a run, while Clear All and Convert do not.
constexpr Phase Running{"running", true, true, false, false, true, true, true, false};
// Resume takes the place of Pause. The true given for pauseEnabled has no effect, since
// ExpectPhase skips that check while Pause is hidden.
constexpr Phase Paused{"paused", true, true, false, false, true, true, false, true};
// The time between the press on Stop and the end of the run: Stop cannot be pressed twice, Pause
// is shown but disabled, and Convert has to wait for the end.
constexpr Phase StopPressed{"stop pressed", true, true, false, false, false, false, true, false};
// The same flags as JobsWaiting; only the name in the trace differs. It fits a failed job too, as
// that one may also be converted again.
constexpr Phase RunEndedAfterStop{"run ended", true, true, true, true, false, false, true, false};
// Differs from JobsWaiting in Convert alone: the rows can still be removed or cleared.
constexpr Phase AllConverted{"all converted", true, true, true, false, false, false, true, false};

// "section/key" -> value of an INI file, blanks around the "=" trimmed.
std::map<std::string, std::string> ReadIni(const std::string& givenFile) {
  // A file that cannot be opened gives an empty map, and a key that comes twice in a section keeps
  // its last value. The tests read the map with [], so a missing key shows up as an empty string
  // in the failed comparison.
  std::map<std::string, std::string> values;
  std::ifstream file(givenFile);
  std::string line, section;
  // Text of blanks alone becomes empty: the first erase takes everything, then find_last_not_of
  // gives npos, and npos + 1 wraps to 0, which is a valid place to erase from.
  auto trim = [](std::string text) {
    text.erase(0, text.find_first_not_of(" \t\r"));
    text.erase(text.find_last_not_of(" \t\r") + 1);
    return text;
  };
  while (std::getline(file, line)) {
    line = trim(line);
    // Tested before the "=", so a section name may contain one. After "[Ortolane\Options]", the
    // line "LogLevel_ItemIndex=7" is stored as "Ortolane\Options/LogLevel_ItemIndex" -> "7". A
    // line that is neither a section nor has a "=" is skipped.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']')
      section = line.substr(1, line.size() - 2);
    else if (const size_t eq = line.find('='); eq != std::string::npos)
      values[section + "/" + trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return values;
}

// Brings the command states of a whole phase into one call, so that each test can walk through a
// run as a series of phases. The rows are read through the grid's raw values, where the tests
// expect status 0 for waiting, 1 converting, 2 converted, 3 failed and 4 stopped.
class WindowTest : public GuiTest {
 protected:
  // The commands are compared at once, the tool bar only afterwards and with a wait, because its
  // buttons follow in a later layout pass. That wait runs the event loop, so a run in progress may
  // move on before this returns.
  void ExpectPhase(const Phase& phase) {
    SCOPED_TRACE(phase.name);
    EXPECT_EQ(Command(M::AddVideos).isEnabled(), phase.add);
    // Phase has no flag for this command: it has to be enabled in each phase.
    EXPECT_TRUE(Command(M::AddDvd).isEnabled());
    EXPECT_EQ(Command(M::Remove).isEnabled(), phase.remove);
    EXPECT_EQ(Command(M::ClearAll).isEnabled(), phase.clear);
    EXPECT_EQ(Command(M::MenuClearAll).isEnabled(), phase.clear);
    EXPECT_EQ(Command(M::Convert).isEnabled(), phase.convert);
    EXPECT_EQ(Command(M::Stop).isEnabled(), phase.stop);
    EXPECT_EQ(Command(M::Pause).isVisible(), phase.pauseShown);
    // A hidden action is disabled as well in Qt: only a shown one tells.
    if (phase.pauseShown) {
      EXPECT_EQ(Command(M::Pause).isEnabled(), phase.pauseEnabled);
    }
    EXPECT_EQ(Command(M::Resume).isVisible(), phase.resumeShown);
    // What the tool bar shows is what the commands say, once laid out.
    QWidget* pause = Window().ToolBar().widgetForAction(&Command(M::Pause));
    // Both actions must be on the tool bar: widgetForAction gives null for one that is not, and
    // the wait below uses the two pointers unchecked.
    QWidget* resume = Window().ToolBar().widgetForAction(&Command(M::Resume));
    EXPECT_TRUE(WaitFor(
        [&] { return pause->isVisible() == phase.pauseShown && resume->isVisible() == phase.resumeShown; }, 2000));
  }
  bool Converting(int row) { return Cell(row, GridColumn::Status) == "1"; }
};

// Follows one run from the empty window to the written files: the rows as added, the command
// states before, during and after the run, the row's pop-up menu and double click, the outputs as
// a probe reads them, and last the progress sent over the session bus.
TEST_F(WindowTest, RunOfTwoDroppedFilesToTheEnd) {
  Start();
  ExpectPhase(NoJob);
  EXPECT_EQ(Window().windowTitle(), "Zentravo v3.5");

  const std::vector<std::string> files{Fixture("av_6s.mkv"), Fixture("av_3s.mkv")};
  AddWithDialog(files, [](QWidget& dialog) {
    // A new add opens on the first category with its profile.
    EXPECT_TRUE(Child<QAbstractButton>(dialog, "categoryPsp").isChecked());
    EXPECT_EQ(Child<QComboBox>(dialog, "profile").currentText(), "Sony PSP MPEG-4 H264 Movie (*.mp4)");
  });
  // Stops the test if a row is missing, as the cells of both are read from here on.
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 10000));
  struct RowFacts {
    const char* file;
    const char* totalTime;
  };
  // In the order of the drop, not by name or length. The blank before each name is part of the
  // cell's text.
  const RowFacts rows[] = {{" av_6s.mkv", "00:00:06"}, {" av_3s.mkv", "00:00:03"}};
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(row, GridColumn::File), rows[row].file);
    EXPECT_EQ(Cell(row, GridColumn::TotalTime), rows[row].totalTime);
    // The expected text comes from FormatSize as well, so this checks that each row has the size
    // of its own file, not how a size is written.
    EXPECT_EQ(Cell(row, GridColumn::FileSize),
              FormatSize(static_cast<int64_t>(std::filesystem::file_size(files[row]))));
    EXPECT_EQ(Cell(row, GridColumn::Time), "00:00:00");
    EXPECT_EQ(Cell(row, GridColumn::Status), "0");
    EXPECT_EQ(Cell(row, GridColumn::FileIcon), "0");
    EXPECT_EQ(Cell(row, GridColumn::FullPath), files[row]);
  }
  // Hidden columns are still filled: the FullPath cells were read just above.
  EXPECT_TRUE(Window().Grid().isColumnHidden(Index(GridColumn::Output)));
  EXPECT_TRUE(Window().Grid().isColumnHidden(Index(GridColumn::FullPath)));
  EXPECT_EQ(Window().Grid().rowHeight(0), 30);
  ExpectPhase(JobsWaiting);

  Press(M::Convert);
  // Waiting for some progress, not just for the status, puts the next check in the middle of the
  // first job.
  ASSERT_TRUE(WaitFor([&] { return Converting(0) && Cell(0, GridColumn::Progress) != "0"; }, 60000));
  ExpectPhase(Running);

  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(row, GridColumn::Progress), "100");
    EXPECT_EQ(Cell(row, GridColumn::Status), "2");
  }
  // The run ended with everything converted: Convert has nothing left to do.
  ExpectPhase(AllConverted);
  EXPECT_EQ(Window().statusBar()->currentMessage(), "2 converted");
  EXPECT_EQ(Window().OverallBar().value(), Window().OverallBar().maximum());
  // The bar counts the seconds of the whole list: 6 + 3 = 9.
  EXPECT_EQ(Window().OverallBar().maximum(), 9);
  EXPECT_TRUE(LogLines().contains("***File \"av_3s.mkv\" has been added to convert list."));

  // The row pop-up menu offers the converted file; a double click plays it.
  QWidget* grid = Window().Grid().viewport();
  // visualRect gives viewport coordinates, which is why the events below go to the viewport and
  // not to the grid itself.
  const QPoint row0 = Window().Grid().visualRect(Window().Grid().model()->index(0, Index(GridColumn::File))).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, row0, grid->mapToGlobal(row0));
  QApplication::sendEvent(grid, &menu);
  ASSERT_TRUE(WaitFor([&] { return Window().PopupMenu().isVisible(); }, 2000));
  EXPECT_TRUE(Command(M::JobMenuPlay).isEnabled());
  EXPECT_TRUE(Command(M::JobMenuOpenFolder).isEnabled());
  EXPECT_TRUE(Command(M::JobMenuAddVideos).isEnabled());
  Window().PopupMenu().close();
  ASSERT_TRUE(WaitFor([&] { return !Window().PopupMenu().isVisible(); }, 2000));
  // Qt's item views accept a double click only on the item that was last pressed, so a plain click
  // comes first.
  QTest::mouseClick(grid, Qt::LeftButton, {}, row0);
  QTest::mouseDClick(grid, Qt::LeftButton, {}, row0);
  // Comparing the whole list of calls also shows that nothing else was opened during the run. The
  // path is that of the output, an .mp4, not of the .mkv source.
  EXPECT_EQ(desktop->calls, std::vector<std::string>{"OpenPath " + OutFolder() + "av_6s.mp4"});

  // In the same order as the names below; both arrays are read with one index.
  const double durations[] = {6, 3};
  const char* names[] = {"av_6s.mp4", "av_3s.mp4"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    ProbeResult probe = Probe(OutFolder() + names[i]);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.Stream("video")["codec_name"], "h264");
    // 480x272 is the frame size of the profile the dialog opened with, which this test left as it
    // was.
    EXPECT_EQ(probe.Stream("video")["width"], "480");
    EXPECT_EQ(probe.Stream("video")["height"], "272");
    EXPECT_EQ(probe.Stream("audio")["codec_name"], "aac");
    EXPECT_NEAR(probe.Duration(), durations[i], 0.2);
  }

  // The taskbar button followed the overall bar: a monitor on the session
  // bus saw part-way and full progress, shown.
  const char* monitorLog = std::getenv("ZV_DBUS_MONITOR_LOG");
  // The checks above have already run by now, and a failure among them still counts; only the
  // check of the bus is left out.
  if (!monitorLog) GTEST_SKIP() << "not run under run_gui_tests.sh";
  std::vector<double> values;
  bool shown = false;
  // The log grows while the test waits, so each try reads it again from the start and collects the
  // values anew.
  ASSERT_TRUE(WaitFor(
      [&] {
        std::ifstream log(monitorLog);
        std::string line, property;
        values.clear();
        while (std::getline(log, line)) {
          // The name of a property and its value stand on separate lines, so the name is kept
          // until the value's line comes. The closing quote in the pattern keeps
          // "progress-visible" from being taken for "progress".
          if (line.find("string \"progress\"") != std::string::npos)
            property = "progress";
          else if (line.find("string \"progress-visible\"") != std::string::npos)
            property = "visible";
          else if (line.find("variant") != std::string::npos) {
            // For a line with "variant double 0.5", the 6 skips the word "double", and stod passes
            // over the blank and reads 0.5.
            if (property == "progress" && line.find("double") != std::string::npos)
              values.push_back(std::stod(line.substr(line.find("double") + 6)));
            if (property == "visible" && line.find("boolean true") != std::string::npos) shown = true;
            // Forgotten after one value, so that the variant of some other property is not taken
            // for progress.
            property.clear();
          }
        }
        // The last value has to be the full bar; an earlier 1.0 followed by something else does
        // not end the wait.
        return shown && !values.empty() && values.back() == 1.0;
      },
      5000))
      << "no LauncherEntry progress seen";
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v > 0 && v < 1; }));
}

TEST_F(WindowTest, PauseHoldsTheRunAndResumeFinishesIt) {
  Start();
  AddWithDialog({Fixture("av_640x480_25.mp4")});
  Press(M::Convert);
  // The preview shows the running task, so there has to be one before the command is pressed.
  ASSERT_TRUE(WaitFor([&] { return Converting(0); }, 60000));

  // "Preview" opens the realtime preview of the running task.
  Press(M::Preview);
  QWidget* preview = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The preview is a window of its own and not a child of the main window, so it is looked
        // for among the top-level widgets.
        for (QWidget* window : QApplication::topLevelWidgets())
          if (window->objectName() == "previewWindow" && window->isVisible()) preview = window;
        return preview != nullptr;
      },
      20000));
  // The title is the time of the picture shown, such as "00:00:00.040".
  EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d\d\d$)").match(preview->windowTitle()).hasMatch())
      << preview->windowTitle().toStdString();
  EXPECT_FALSE(preview->size().isEmpty());

  Press(M::Pause);
  ExpectPhase(Paused);
  // Nothing moves while paused: the row's time and size stay.
  QTest::qWait(300);
  // Read only after the wait above, which gives updates already under way when Pause was pressed
  // time to reach the grid.
  const std::string time = Cell(0, GridColumn::Time), size = Cell(0, GridColumn::Size);
  // The time cell counts whole seconds, so the wait has to be longer than one for a run that goes
  // on to show.
  QTest::qWait(1500);
  EXPECT_EQ(Cell(0, GridColumn::Time), time);
  EXPECT_EQ(Cell(0, GridColumn::Size), size);
  // A paused run still counts as running.
  EXPECT_TRUE(program->Main().Running());

  Click(*Window().ToolBar().widgetForAction(&Command(M::Resume)));
  ExpectPhase(Running);
  // The README's picture: a run well under way (the frame rate shows once a
  // second has passed, which the pause saw to), in a folder any user has
  // (the job's output was named when the run started).
  ASSERT_TRUE(WaitFor([&] { return !Cell(0, GridColumn::Fps).empty() || RunEnded(); }));
  // A fast run may end before a frame rate shows; then the picture is left out and the test goes
  // on.
  if (!RunEnded()) {
    program->Main().SetOutputFolder("/home/user/Videos/VideoOutput/");
    Screenshot(Window(), "main_window_run");
  }
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  EXPECT_EQ(Cell(0, GridColumn::Progress), "100");
  EXPECT_EQ(Cell(0, GridColumn::Status), "2");
  EXPECT_NEAR(Probe(OutFolder() + "av_640x480_25.mp4").Duration(), 10, 0.2);
}

// The longest file comes first, which leaves time to press Stop while it is still being converted.
TEST_F(WindowTest, StopDuringTheFirstOfThreeJobs) {
  Start();
  AddWithDialog({Fixture("av_640x480_25.mp4"), Fixture("av_6s.mkv"), Fixture("av_3s.mkv")});
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 3; }, 10000));
  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return Converting(0); }, 60000));
  Press(M::Stop);
  ExpectPhase(StopPressed);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  ExpectPhase(RunEndedAfterStop);
  // The stopped row says so; the rows that never ran still wait; the bar
  // shows the work done, far from full.
  const char* statuses[] = {"4", "0", "0"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(row, GridColumn::Status), statuses[row]);
  }
  EXPECT_LT(std::stoi(Cell(0, GridColumn::Progress)), 100);
  EXPECT_EQ(Cell(1, GridColumn::Progress), "0");
  EXPECT_EQ(Cell(2, GridColumn::Progress), "0");
  // The files last 10, 6 and 3 s, so the first job alone would be 10 of 19 and pass the half. The
  // check holds because Stop is pressed as soon as that job starts.
  EXPECT_LT(Window().OverallBar().value(), Window().OverallBar().maximum() / 2);
  // Only the job that was stopped is counted; the two still waiting are not mentioned.
  EXPECT_EQ(Window().statusBar()->currentMessage(), "1 stopped");
  Screenshot(Window(), "main_window_stopped");
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_6s.mp4"));
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_3s.mp4"));
}

TEST_F(WindowTest, WhatIsAddedDuringAPauseFollowsTheRunAndConvertAgainTakesOnlyNewRows) {
  Start();
  AddWithDialog({Fixture("av_640x480_25.mp4")});
  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return Converting(0); }, 60000));
  Press(M::Pause);
  ExpectPhase(Paused);
  AddWithDialog({Fixture("av_3s.mkv")});
  EXPECT_EQ(Cell(1, GridColumn::Status), "0");
  // Adding a row must not enable Convert or bring Pause back while the run is held.
  ExpectPhase(Paused);
  Click(*Window().ToolBar().widgetForAction(&Command(M::Resume)));
  // One run takes both rows: Convert is not pressed again for the file added during the pause.
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  EXPECT_EQ(Cell(0, GridColumn::Status), "2");
  EXPECT_EQ(Cell(1, GridColumn::Status), "2");
  ExpectPhase(AllConverted);

  AddWithDialog({Fixture("av_6s.mkv")});
  ExpectPhase(JobsWaiting);
  Press(M::Convert);
  // The new row's status is asked for as well, so the wait cannot be met by the first run, which
  // has already ended.
  ASSERT_TRUE(WaitFor([&] { return RunEnded() && Cell(2, GridColumn::Status) == "2"; }));
  // The message counts the last run, not the three converted rows in the list.
  EXPECT_EQ(Window().statusBar()->currentMessage(), "1 converted");
  // Every row marked converted has its file, and nothing was converted twice.
  for (const char* name : {"av_640x480_25.mp4", "av_3s.mp4", "av_6s.mp4"})
    EXPECT_TRUE(Probe(OutFolder() + name).ok) << name;
  // The name a second output of the same source would get beside the first.
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_640x480_25_(1).mp4"));
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "av_3s_(1).mp4"));
}

TEST_F(WindowTest, AFailedJobKeepsItsRowWithTheReasonAndTheBarShowsIt) {
  // The checks before the run pass, as when a folder goes after them.
  class AnyFolderWritable : public zv::shell::PreflightFileSystem {
   public:
    // No error for whatever folder is asked about. With the real checks, a folder under /proc
    // brings up the dialog of problems and no job starts.
    int MakeFileIn(const std::string&) const override { return 0; }
    // 2^40 free, far more than the job needs, so the check for space does not hold the run back
    // either.
    std::optional<zv::shell::FreeRoom> FreeSpace(const std::string&) const override {
      return zv::shell::FreeRoom{1, int64_t{1} << 40};
    }
  };
  // Set before Start, which is when the program gets its services.
  adjustServices = [](MainServices& services) { services.fileSystem = std::make_shared<AnyFolderWritable>(); };
  Start();
  AddWithDialog({Fixture("av_3s.mkv")});
  // No folder can be made under /proc, not even by root, so the job fails wherever the tests run.
  program->Main().SetOutputFolder("/proc/zv-gone/");
  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Cell(0, GridColumn::Status), "3");
  // The display text, where Cell gives the bare status number.
  const QString status = Window().Grid().model()->index(0, Index(GridColumn::Status)).data(Qt::DisplayRole).toString();
  EXPECT_TRUE(status.startsWith("Failed: ")) << status.toStdString();
  EXPECT_TRUE(status.contains("No such file or directory")) << status.toStdString();
  EXPECT_EQ(Window().Grid().model()->index(0, Index(GridColumn::Status)).data(Qt::ToolTipRole).toString(), status);
  EXPECT_EQ(Window().OverallBar().property("runState").toInt(), static_cast<int>(ProgressState::Error));
  EXPECT_EQ(Window().statusBar()->currentMessage(), "1 failed");
  EXPECT_TRUE(LogLines().join('\n').contains("ERROR: ")) << "the log keeps its error line";
  ExpectPhase(RunEndedAfterStop);  // the failed job may be converted again
}

TEST_F(WindowTest, UnreadableFileIsNamedInANoticeAndAddsNoRow) {
  Start();
  const std::string broken = scratch / "broken.mp4";
  // The unnamed stream is closed at the end of this statement, so the file is complete before it
  // is dropped.
  std::ofstream(broken) << "this is not a media file";
  // No modal dialog is expected here. If one comes after all, it is noted and closed, so the test
  // fails instead of hanging.
  bool dialogShown = false;
  AnswerNextModal([&](QWidget& modal) {
    dialogShown = true;
    modal.close();
  });
  Drop({broken});
  // A notice that does not hold the window names the file and the reason.
  QMessageBox* notice = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        notice = Window().findChild<QMessageBox*>("notice");
        return notice && notice->isVisible();
      },
      10000));
  EXPECT_FALSE(notice->isModal());
  EXPECT_TRUE(notice->text().contains("broken.mp4: ")) << notice->text().toStdString();
  notice->close();
  ASSERT_TRUE(WaitFor([&] { return LogLines().join('\n').contains("***File load error: "); }, 10000));
  const QStringList lines = LogLines();
  // indexOf gives -1 if no line matches. The two asserts below rule that out and also make sure
  // that there is a line before and one after, which are then read.
  const int at = static_cast<int>(lines.indexOf(QRegularExpression(R"(^\*\*\*File load error: .+)")));
  ASSERT_GT(at, 0);
  ASSERT_LT(at + 1, lines.size());
  // The error is set apart in the log by an empty line on each side.
  EXPECT_EQ(lines[at - 1], "");
  EXPECT_EQ(lines[at + 1], "");
  QTest::qWait(200);
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(RowCount(), 0);
  ExpectPhase(NoJob);
}

// The first start changes settings in the dialog, once with OK and once with Escape, and closes;
// the file is then read directly, and a second start has to show the same values.
TEST_F(WindowTest, SettingsAreSavedAndRestoredAcrossTwoStarts) {
  Start();
  auto& settings = program->SettingsDialog();
  EXPECT_FALSE(settings.isVisible());  // created at start, kept hidden

  // OK saves: log level Debug, overwrite files.
  AnswerNextModal([&](QWidget& dialog) {
    Screenshot(dialog, "settings_dialog");
    EXPECT_EQ(dialog.windowTitle(), "Settings");
    auto& pages = Child<QTabWidget>(dialog, nullptr);
    QStringList titles;
    for (int i = 0; i < pages.count(); ++i) titles << pages.tabText(i);
    // The order matters below, where pages are chosen by number: 1 is "Log Level", 3 is
    // "Conversions".
    EXPECT_EQ(titles, QStringList({"Program", "Log Level", "Thread Priority", "Conversions"}));
    Click(Child<QAbstractButton>(dialog, "OverwriteFiles"));
    pages.setCurrentIndex(1);
    for (QRadioButton* radio : Child<QWidget>(dialog, "LogLevel").findChildren<QRadioButton*>())
      if (radio->text() == "Debug") Click(*radio);
    pages.setCurrentIndex(3);
    QStringList counts;
    for (QRadioButton* radio : Child<QWidget>(dialog, "SimultaneousJobs").findChildren<QRadioButton*>()) {
      counts << radio->text();
      // Each button is looked at before "2" is clicked, and "Automatic" comes first in the list,
      // so the click does not upset the checks of the default.
      EXPECT_EQ(radio->isChecked(), radio->text() == "Automatic") << radio->text().toStdString();
      if (radio->text() == "2") Click(*radio);
    }
    EXPECT_EQ(counts, QStringList({"Automatic", "1", "2", "3", "4", "6", "8"}));
    Click(Child<QAbstractButton>(dialog, "okButton"));
  });
  Command(M::Settings).trigger();
  // Read straight after the trigger, so this relies on the dialog being modal and on OK taking
  // effect before it closes.
  EXPECT_EQ(EngineLogger().LogLevel(), LogLevel::Debug);

  // Escape saves nothing.
  AnswerNextModal([&](QWidget& dialog) {
    // Changed and then left with Escape: the file must still say FALSE further down.
    Click(Child<QAbstractButton>(dialog, "PlayVideoAfter"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  Command(M::Settings).trigger();

  Window().ShowLogItem().trigger();
  EXPECT_TRUE(Window().LogPanel().isVisible());
  // The program is closed before its settings file is read.
  Stop();

  std::map<std::string, std::string> ini = ReadIni(scratch / "settings.ini");
  EXPECT_EQ(ini["Ortolane\\Options/LogLevel_ItemIndex"], "7");
  // The position in the list and not the number on the button: "Automatic" is 0 and "2" is 2. The
  // two agree only up to "4", as "6" is item 5.
  EXPECT_EQ(ini["Ortolane\\Options/SimultaneousJobs_ItemIndex"], "2");
  EXPECT_EQ(ini["Ortolane\\Options/OverwriteFiles_Checked"], "TRUE");
  EXPECT_EQ(ini["Ortolane\\Options/PlayVideoAfter_Checked"], "FALSE");
  EXPECT_EQ(ini["Ortolane\\Options/ShowLog1_Checked"], "TRUE");
  EXPECT_EQ(ini["Ortolane\\Options/edtOutPath_Text"], OutFolder());

  // The logger outlives the window. Without this it would still be at Debug, and the check after
  // the second start would pass even if nothing was restored.
  EngineLogger().SetLogLevel(LogLevel::Info);
  Start(false);
  auto& restored = program->SettingsDialog();
  EXPECT_TRUE(Child<QAbstractButton>(restored, "OverwriteFiles").isChecked());
  EXPECT_FALSE(Child<QAbstractButton>(restored, "PlayVideoAfter").isChecked());
  EXPECT_TRUE(Child<QAbstractButton>(restored, "ErrorMessages").isChecked());
  EXPECT_EQ(restored.ItemIndex(SettingsControl::LogLevel), 7);
  EXPECT_EQ(restored.ItemIndex(SettingsControl::ThreadPriority), 3);
  EXPECT_EQ(restored.ItemIndex(SettingsControl::SimultaneousJobs), 2);
  EXPECT_EQ(EngineLogger().LogLevel(), LogLevel::Debug);
  EXPECT_TRUE(Window().ShowLogItem().isChecked());
  EXPECT_TRUE(Window().LogPanel().isVisible());
  EXPECT_EQ(Window().OutputFolderBox().text().toStdString(), OutFolder());
  // Put back for the tests that follow in the same process.
  EngineLogger().SetLogLevel(LogLevel::Info);
}

// A stored place and size the screen cannot hold (a damaged file, a smaller
// screen, a larger scale) opens a window wholly on the screen, drawn, and the
// fitted geometry is what is saved. Run again at a scale of 1.5 (CTest's
// GuiTestsScaled), where 1000x650 is larger than the screen.
TEST_F(WindowTest, AStoredPlaceTheScreenCannotHoldOpensOnTheScreen) {
  // Left, top, width, height. The first and last use the limits of a 32-bit int, where adding a
  // width to a place could overflow; the last also has a width of zero and a negative height. The
  // second is an ordinary window that becomes too large only at the higher scale.
  const char* cases[][4] = {
      {"-50", "-80", "2147483647", "650"},
      {"0", "0", "1000", "650"},
      {"-2147483648", "99999", "0", "-5"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [left, top, width, height] = cases[i];
    SCOPED_TRACE(std::string(left) + "," + top + " " + width + "x" + height);
    std::ofstream(scratch / "settings.ini") << "[Ortolane]\nfrmMain_Left=" << left << "\nfrmMain_Top=" << top
                                            << "\nfrmMain_Width=" << width << "\nfrmMain_Height=" << height << "\n";
    Start();
    const QRect screen = Window().screen()->availableGeometry();
    // The frame has to fit as well, so that the title bar can be reached, and its size is known
    // only once the window is really shown. Hence the wait.
    EXPECT_TRUE(WaitFor(
        [&] { return Window().windowHandle()->isExposed() && screen.contains(Window().frameGeometry()); }, 5000))
        << "window at " << Window().frameGeometry().x() << "," << Window().frameGeometry().y() << " "
        << Window().frameGeometry().width() << "x" << Window().frameGeometry().height();
    EXPECT_GE(Window().width(), MinimumWindowWidth);
    EXPECT_GE(Window().height(), MinimumWindowHeight);
    if (i == 0)
      Screenshot(Window(), Window().devicePixelRatio() == 1 ? "main_window_fitted" : "main_window_fitted_scaled");
    // Taken before Stop, while the window still exists. This is the geometry without the frame,
    // which is what the file stores.
    const QRect fitted = Window().geometry();
    Stop();
    std::map<std::string, std::string> ini = ReadIni(scratch / "settings.ini");
    EXPECT_EQ(ini["Ortolane/frmMain_Left"], std::to_string(fitted.x()));
    EXPECT_EQ(ini["Ortolane/frmMain_Top"], std::to_string(fitted.y()));
    EXPECT_EQ(ini["Ortolane/frmMain_Width"], std::to_string(fitted.width()));
    EXPECT_EQ(ini["Ortolane/frmMain_Height"], std::to_string(fitted.height()));
  }
}

TEST_F(WindowTest, ADefaultFolderThatCannotBeMadeIsSaidInTheSettingsDialog) {
  // A plain file where a parent folder is needed makes the creation fail with "Not a directory",
  // for root as well.
  std::ofstream(scratch / "file") << "not a folder";
  documents = scratch / "file/Documents";
  Start(false);
  EXPECT_EQ(Window().OutputFolderBox().text(), "");
  const QString text =
      QString::fromStdString("The output folder " + documents + "/VideoOutput/ could not be created: Not a directory.");
  AnswerNextModal([&](QWidget& dialog) {
    auto& notice = Child<QTextEdit>(dialog, "notice");
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.toPlainText(), text);
    // Wrapped within the dialog, with nothing to scroll.
    EXPECT_TRUE(dialog.rect().contains(notice.geometry()));
    // The text's full height fits the visible part, so no line is hidden.
    EXPECT_LE(notice.document()->size().height(), notice.viewport()->height());
    Screenshot(dialog, "settings_dialog_notice");
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  Command(M::Settings).trigger();
  // The same sentence went to the log.
  EXPECT_TRUE(LogLines().contains(text));
}

TEST_F(WindowTest, EscapingExceptionsReachTheHandlersMessageBox) {
  Start();
  // The check box takes effect at once, even when the dialog is left with
  // Escape.
  auto toggleErrorBoxes = [this] {
    AnswerNextModal([](QWidget& dialog) {
      Click(Child<QAbstractButton>(dialog, "ErrorMessages"));
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    Command(M::Settings).trigger();
  };
  // The check box starts out checked, and checked means that no boxes are shown, so the first
  // click turns them on and the second call below turns them off.
  toggleErrorBoxes();  // boxes on
  struct Case {
    std::function<void()> throwValue;
    QMessageBox::Icon icon;
    QString text;
  };
  // The transcoder's error is shown as a warning and gains a full stop; the other is shown as
  // critical, and its text, which already ends in "!", stays as it is.
  const Case cases[] = {
      {[] { throw TranscodeError("Could not write header"); }, QMessageBox::Warning, "Could not write header."},
      {[] { throw std::runtime_error("Out of luck!"); }, QMessageBox::Critical, "Out of luck!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    bool seen = false;
    AnswerNextModal([&](QWidget& modal) {
      auto& box = static_cast<QMessageBox&>(modal);
      EXPECT_EQ(box.icon(), c.icon);
      EXPECT_EQ(box.text(), c.text);
      EXPECT_EQ(box.windowTitle(), "Zentravo");
      seen = true;
      box.accept();
    });
    // The function runs later, from the event loop, so the exception escapes there and not into
    // the test.
    Window().PostMessage(c.throwValue);
    EXPECT_TRUE(WaitFor([&] { return seen; }, 5000));
  }
  // Checked again, exceptions are dropped without a trace.
  toggleErrorBoxes();
  bool boxShown = false;
  AnswerNextModal([&](QWidget& modal) {
    boxShown = true;
    modal.close();
  });
  Window().PostMessage([] { throw std::runtime_error("quiet"); });
  // That nothing appears can only be seen by giving a box some time to come.
  QTest::qWait(300);
  EXPECT_FALSE(boxShown);
}

TEST_F(WindowTest, AboutBoxShowsTheVersionAndOpensTheSite) {
  Start();
  AnswerNextModal([&](QWidget& dialog) {
    EXPECT_TRUE(Child<QLabel>(dialog, "version").text().startsWith("Version 3.5.0 (Build "));
    auto& link = Child<QLabel>(dialog, "homePage");
    // Emitted by hand in place of a click on the link. The address opened is not this argument, as
    // the check for "http" below shows.
    emit link.linkActivated("link");
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  Command(M::About).trigger();
  ASSERT_EQ(desktop->calls.size(), 1u);
  EXPECT_EQ(desktop->calls[0].rfind("OpenURL http", 0), 0u);
}

}  // namespace
}  // namespace zvtest
