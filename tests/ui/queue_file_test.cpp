// A window killed during a run: a second process of this binary queues two
// files, starts the run and holds it, and is sent SIGKILL; the next start
// offers the unfinished jobs, restores them as waiting rows, and a Convert
// writes their outputs under the names they were given, with no partial
// file left.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/QueueFile.h"
#include "tests/ui/GuiFixture.h"

extern char** environ;

namespace zvtest {
namespace {

using M = zv::shell::MainCommand;
using zv::shell::GridColumn;

constexpr const char* ChildFolder = "ZV_QUEUE_CHILD_FOLDER";

// The files in folder whose names end in suffix.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().ends_with(suffix)) found.push_back(entry.path().string());
  return found;
}

std::optional<zv::shell::StoredQueue> ReadQueue(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::string fault;
  return zv::shell::ParseQueueText(text.str(), fault);
}

class QueueFileWindowTest : public GuiTest {};

// The window that is killed; run by the test below in a process of its own.
TEST_F(QueueFileWindowTest, DISABLED_WindowThatIsKilled) {
  const char* folder = std::getenv(ChildFolder);
  ASSERT_NE(folder, nullptr);
  documents = std::string(folder) + "/docs";
  queueFile = std::string(folder) + "/state/zentravo/queue.json";
  Start(false);
  program->Main().SetOutputFolder(std::string(folder) + "/out/");
  AddWithDialog({Fixture("av_640x480_25.mp4"), Fixture("av_6s.mkv")});
  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return Cell(0, GridColumn::Status) == "1"; }, 60000));
  Press(M::Pause);
  WaitFor([] { return false; }, 600000);
}

TEST_F(QueueFileWindowTest, AWindowKilledDuringARunOffersItsUnfinishedJobsAtTheNextStart) {
  queueFile = scratch / "state/zentravo/queue.json";
  const std::string out = OutFolder();
  setenv(ChildFolder, scratch.Path().c_str(), 1);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args{self, "--gtest_filter=QueueFileWindowTest.DISABLED_WindowThatIsKilled",
                                "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  unsetenv(ChildFolder);

  // Killed once it writes: the queue file says converting, the partial file is there.
  const bool converting = WaitFor(
      [&] {
        const auto queue = ReadQueue(queueFile);
        return queue && queue->jobs.size() == 2 && queue->jobs[0].job.state == zv::shell::JobState::Converting &&
               !FilesEndingIn(out, ".zvpart").empty();
      },
      90000);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(converting) << "the killed window never converted";
  ASSERT_TRUE(WIFSIGNALED(status));
  std::filesystem::remove_all(std::filesystem::path(ZV_TEST_BINARY_DIR) / "scratch" /
                              ("DISABLED_WindowThatIsKilled-" + std::to_string(child)));
  const zv::shell::StoredQueue left = ReadQueue(queueFile).value();
  EXPECT_FALSE(left.endedNormally);
  ASSERT_FALSE(FilesEndingIn(out, ".zvpart").empty());

  std::string question;
  AnswerNextModal([&question](QWidget& box) {
    if (auto* message = qobject_cast<QMessageBox*>(&box)) question = message->text().toStdString();
    Screenshot(box, "queue-restore-offer");
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
      if (button->text() == "Restore") Click(*button);
  });
  Start(false);
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 10000)) << "nothing restored";
  EXPECT_EQ(question, "The last session ended before its list was converted. Restore 2 unfinished jobs?");
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Cell(row, GridColumn::Status), "0") << row;
    EXPECT_EQ(Cell(row, GridColumn::FullPath), left.jobs[row].job.inputOptions.fileName);
  }
  EXPECT_EQ(Cell(0, GridColumn::File), " av_640x480_25.mp4");
  EXPECT_EQ(Cell(1, GridColumn::TotalTime), "00:00:06");
  EXPECT_TRUE(FilesEndingIn(out, ".zvpart").empty()) << "the killed run's partial file stayed";
  EXPECT_TRUE(Command(M::Convert).isEnabled());
  Screenshot(Window(), "queue-restored");

  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, 120000));
  for (int row = 0; row < 2; ++row) {
    const zv::shell::ConversionJob& job = *program->Main().Jobs()[row];
    EXPECT_EQ(Cell(row, GridColumn::Status), "2") << job.statusReason;
    EXPECT_TRUE(std::filesystem::exists(job.outputPath)) << job.outputPath;
    EXPECT_EQ(job.outputPath.find("_(1)"), std::string::npos) << job.outputPath;
  }
  // The name the killed run was writing, not a new one.
  EXPECT_EQ(program->Main().Jobs()[0]->outputPath, left.jobs[0].job.outputPath);
  EXPECT_TRUE(FilesEndingIn(out, ".zvpart").empty());
  Stop();
  // A normal close: the next start offers nothing.
  bool asked = false;
  AnswerNextModal([&asked](QWidget& box) {
    asked = true;
    box.close();
  });
  Start(false);
  QTest::qWait(500);
  EXPECT_FALSE(asked);
  EXPECT_EQ(RowCount(), 0);
}

}  // namespace
}  // namespace zvtest
