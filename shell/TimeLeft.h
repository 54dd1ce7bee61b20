// TimeLeft: how long the rest of a run (or of one job) will take, from the
// media time converted over the last seconds of work. Paused time counts as
// no work, so a pause neither slows nor speeds the estimate. No estimate is
// given until enough work has been seen for it to mean something.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace zv::shell {

class TimeLeft {
 public:
  using Clock = std::chrono::steady_clock;

  // settle: work time before a first estimate; window: the span the speed is
  // measured over.
  explicit TimeLeft(Clock::duration settle = std::chrono::seconds(3),
                    Clock::duration window = std::chrono::seconds(10));

  void Start(Clock::time_point now);
  void Pause(Clock::time_point now);
  void Resume(Clock::time_point now);
  // done: media microseconds converted so far.
  void Sample(Clock::time_point now, int64_t done);
  // Seconds to convert `remaining` media microseconds at the measured speed.
  std::optional<int64_t> SecondsLeft(int64_t remaining) const;

 private:
  // Work time: wall time since Start less the pauses.
  Clock::duration Worked(Clock::time_point now) const;
  struct Point {
    Clock::duration worked;
    int64_t done;
  };
  Clock::duration settle_, window_;
  Clock::time_point start_{};
  Clock::duration paused_{};
  std::optional<Clock::time_point> pausedAt_;
  std::deque<Point> points_;
};

// "35 s", "4 min 10 s", "1 h 05 min".
std::string FormatTimeLeft(int64_t seconds);

}  // namespace zv::shell
