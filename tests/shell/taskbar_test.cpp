// Taskbar progress: the component follows the progress bar through posted
// updates, and on Linux its calls become LauncherEntry signals on the session
// bus (checked on a private bus with a monitor, see dbus_monitor_test.sh).
#include <cstdlib>
#include <deque>

#include "shell/TaskbarProgress.h"
#include "tests/shell/ShellFixture.h"

namespace {

struct TaskbarTest : ::testing::Test {
  std::vector<std::string> calls;
  std::deque<std::function<void()>> posted;
  zv::shell::PostCall post = [this](std::function<void()> call) { posted.push_back(std::move(call)); };
  int Process() {
    int n = 0;
    for (; !posted.empty(); ++n) {
      auto call = std::move(posted.front());
      posted.pop_front();
      call();
    }
    return n;
  }
};

TEST_F(TaskbarTest, FollowsTheBarOneUpdatePerMessageWithTheLatestValues) {
  zv::shell::ProgressModel bar;
  zv::shell::TaskbarProgress progress(post, std::make_unique<zvtest::FakeTaskbar>(calls));
  progress.SetProgressBar(&bar);
  Process();
  calls.clear();
  bar.SetMax(90);
  bar.SetPosition(45);
  EXPECT_TRUE(calls.empty());  // nothing happens before the loop runs the updates
  EXPECT_EQ(Process(), 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"Value 45/90", "State 2", "Value 45/90", "State 2"}));
  calls.clear();
  bar.SetPosition(0);  // back at the minimum: no progress on the button
  Process();
  EXPECT_EQ(calls, (std::vector<std::string>{"Value 0/90", "State 0"}));
  calls.clear();
  bar.SetState(zv::shell::ProgressState::Paused);
  bar.SetPosition(30);
  bar.SetMarquee(true);
  Process();
  EXPECT_EQ(calls.back(), "State 1");
  EXPECT_EQ(progress.State(), zv::shell::ProgressState::Paused);
}

TEST_F(TaskbarTest, ABarDestroyedFirstLeavesNoLinkAndTheComponentsOwnValuesCount) {
  zv::shell::TaskbarProgress progress(post, std::make_unique<zvtest::FakeTaskbar>(calls));
  {
    zv::shell::ProgressModel bar;
    progress.SetProgressBar(&bar);
    bar.SetMax(10);
  }
  EXPECT_EQ(progress.ProgressBar(), nullptr);
  Process();
  calls.clear();
  progress.SetMax(200);
  progress.SetPosition(50);
  Process();
  EXPECT_EQ(calls.back(), "State 2");
  EXPECT_EQ(calls[calls.size() - 2], "Value 50/200");
}

TEST_F(TaskbarTest, WithoutATaskbarAndAfterTheComponentUpdatesDoNothing) {
  {
    zv::shell::ProgressModel bar;
    zv::shell::TaskbarProgress progress(post, nullptr);
    progress.SetProgressBar(&bar);
    bar.SetPosition(50);
    Process();
  }
  {
    zv::shell::ProgressModel bar;
    auto progress = std::make_unique<zv::shell::TaskbarProgress>(post, std::make_unique<zvtest::FakeTaskbar>(calls));
    progress->SetProgressBar(&bar);
    bar.SetPosition(50);
    progress.reset();  // posted updates outlive the component
    EXPECT_GT(Process(), 0);
  }
  EXPECT_TRUE(calls.empty());
}

// Runs inside dbus-run-session: the real LauncherEntry on the session bus.
TEST(LauncherEntry, SendsUpdateSignalsOnTheSessionBus) {
  if (!std::getenv("ZV_DBUS_TEST")) GTEST_SKIP() << "runs under the session-bus wrapper";
  std::unique_ptr<zv::shell::TaskbarButton> entry = zv::shell::CreateLauncherEntry("org.zentravo.Zentravo.desktop");
  ASSERT_NE(entry, nullptr);
  std::deque<std::function<void()>> posted;
  zv::shell::ProgressModel bar;
  zv::shell::TaskbarProgress progress([&](std::function<void()> a) { posted.push_back(std::move(a)); },
                                      std::move(entry));
  progress.SetProgressBar(&bar);
  auto process = [&] {
    while (!posted.empty()) {
      auto call = std::move(posted.front());
      posted.pop_front();
      call();
    }
  };
  process();
  bar.SetRange(0, 90);
  process();
  bar.SetPosition(45);
  process();
  // Two jobs left, one failed; then the run ends: progress and count go,
  // the call for attention stays until the next run.
  progress.SetCount(2);
  progress.SetUrgent(true);
  process();
  progress.SetShown(false);
  progress.SetCount(0);
  process();
  progress.SetShown(true);
  progress.SetUrgent(false);
  bar.SetPosition(0);
  process();
}

}  // namespace
