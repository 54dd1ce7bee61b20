// Taskbar progress: the component follows the progress bar through posted
// updates, and on Linux its calls become LauncherEntry signals on the session
// bus (checked on a private bus with a monitor, see dbus_monitor_test.sh).
#include <cstdlib>
#include <deque>

#include "ShellFixture.h"
#include "uTaskBarListProgress.h"

namespace {

struct TaskbarTest : ::testing::Test {
  std::vector<std::string> Calls;
  std::deque<std::function<void()>> Posted;
  zv::TPostMessage Post = [this](std::function<void()> ACall) { Posted.push_back(std::move(ACall)); };
  int Process() {
    int n = 0;
    for (; !Posted.empty(); ++n) {
      auto call = std::move(Posted.front());
      Posted.pop_front();
      call();
    }
    return n;
  }
};

TEST_F(TaskbarTest, FollowsTheBarOneUpdatePerMessageWithTheLatestValues) {
  zv::TProgressBar bar;
  zv::TTaskbarListProgress progress(Post, std::make_unique<zvtest::TFakeTaskbar>(Calls));
  progress.SetProgressBar(&bar);
  Process();
  Calls.clear();
  bar.SetMax(90);
  bar.SetPosition(45);
  EXPECT_TRUE(Calls.empty());  // nothing happens before the loop runs the updates
  EXPECT_EQ(Process(), 2);
  EXPECT_EQ(Calls, (std::vector<std::string>{"Value 45/90", "State 2", "Value 45/90", "State 2"}));
  Calls.clear();
  bar.SetPosition(0);  // back at the minimum: no progress on the button
  Process();
  EXPECT_EQ(Calls, (std::vector<std::string>{"Value 0/90", "State 0"}));
  Calls.clear();
  bar.SetState(zv::TProgressBarState::Paused);
  bar.SetPosition(30);
  bar.SetMarquee(true);
  Process();
  EXPECT_EQ(Calls.back(), "State 1");
  EXPECT_EQ(progress.State(), zv::TProgressBarState::Paused);
}

TEST_F(TaskbarTest, ABarDestroyedFirstLeavesNoLinkAndTheComponentsOwnValuesCount) {
  zv::TTaskbarListProgress progress(Post, std::make_unique<zvtest::TFakeTaskbar>(Calls));
  {
    zv::TProgressBar bar;
    progress.SetProgressBar(&bar);
    bar.SetMax(10);
  }
  EXPECT_EQ(progress.ProgressBar(), nullptr);
  Process();
  Calls.clear();
  progress.SetMax(200);
  progress.SetPosition(50);
  Process();
  EXPECT_EQ(Calls.back(), "State 2");
  EXPECT_EQ(Calls[Calls.size() - 2], "Value 50/200");
}

TEST_F(TaskbarTest, WithoutATaskbarAndAfterTheComponentUpdatesDoNothing) {
  {
    zv::TProgressBar bar;
    zv::TTaskbarListProgress progress(Post, nullptr);
    progress.SetProgressBar(&bar);
    bar.SetPosition(50);
    Process();
  }
  {
    zv::TProgressBar bar;
    auto progress = std::make_unique<zv::TTaskbarListProgress>(Post, std::make_unique<zvtest::TFakeTaskbar>(Calls));
    progress->SetProgressBar(&bar);
    bar.SetPosition(50);
    progress.reset();  // posted updates outlive the component
    EXPECT_GT(Process(), 0);
  }
  EXPECT_TRUE(Calls.empty());
}

// Runs inside dbus-run-session: the real LauncherEntry on the session bus.
TEST(LauncherEntry, SendsUpdateSignalsOnTheSessionBus) {
  if (!std::getenv("ZV_DBUS_TEST")) GTEST_SKIP() << "runs under the session-bus wrapper";
  std::unique_ptr<zv::TTaskbarList3> entry = zv::CreateLauncherEntry("zentravo.desktop");
  ASSERT_NE(entry, nullptr);
  std::deque<std::function<void()>> posted;
  zv::TProgressBar bar;
  zv::TTaskbarListProgress progress([&](std::function<void()> A) { posted.push_back(std::move(A)); }, std::move(entry));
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
  bar.SetPosition(0);
  process();
}

}  // namespace
