// The time left of a run: from the speed of the last seconds of work, with
// pauses left out, and none before it means something.
#include <gtest/gtest.h>

#include "shell/Formats.h"
#include "shell/TimeLeft.h"

namespace {

using std::chrono::seconds;
using zv::shell::TimeLeft;

constexpr int64_t Second = 1000000;

TEST(TimeLeft, FromTheSpeedOfTheLastSecondsWithPausesLeftOut) {
  const TimeLeft::Clock::time_point t0{};
  TimeLeft left(seconds(3), seconds(10));
  left.Start(t0);
  // Two media seconds a second: nothing said before three seconds of work.
  left.Sample(t0 + seconds(1), 2 * Second);
  left.Sample(t0 + seconds(2), 4 * Second);
  EXPECT_FALSE(left.SecondsLeft(100 * Second));
  left.Sample(t0 + seconds(3), 6 * Second);
  EXPECT_EQ(left.SecondsLeft(100 * Second), 50);
  // A minute's pause is no work: the speed stays.
  left.Pause(t0 + seconds(3));
  left.Resume(t0 + seconds(63));
  left.Sample(t0 + seconds(64), 8 * Second);
  EXPECT_EQ(left.SecondsLeft(100 * Second), 50);
  // Ten seconds at half the speed and the estimate follows them alone.
  for (int s = 1; s <= 10; ++s) left.Sample(t0 + seconds(64 + s), 8 * Second + s * Second);
  EXPECT_EQ(left.SecondsLeft(100 * Second), 100);
  EXPECT_EQ(left.SecondsLeft(0), 0);
}

TEST(TimeLeft, NoEstimateWithoutProgressOrBeforeStart) {
  const TimeLeft::Clock::time_point t0{};
  TimeLeft notStarted;
  notStarted.Sample(t0 + seconds(5), Second);
  EXPECT_FALSE(notStarted.SecondsLeft(Second));
  TimeLeft stuck(seconds(1));
  stuck.Start(t0);
  for (int s = 1; s <= 5; ++s) stuck.Sample(t0 + seconds(s), 0);
  EXPECT_FALSE(stuck.SecondsLeft(Second));
}

TEST(TimeLeft, Texts) {
  const std::pair<int64_t, const char*> cases[] = {{0, "0 s"},          {59, "59 s"},         {60, "1 min 00 s"},
                                                   {250, "4 min 10 s"}, {3600, "1 h 00 min"}, {3900, "1 h 05 min"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(zv::shell::FormatTimeLeft(value), text);
}

TEST(MediaFileNames, TheOpenDialogsPatternsInAnyCase) {
  for (const char* name : {"a.mp4", "b.MKV", "dir.x/c.Mp3", "d.dvr-ms", "e.png"})
    EXPECT_TRUE(zv::shell::IsMediaFileName(name)) << name;
  for (const char* name : {"notes.txt", "mp4", "dir.mp4/file", "x.mp", "x.p4", ".", "a.4"})
    EXPECT_FALSE(zv::shell::IsMediaFileName(name)) << name;
}

}  // namespace
