/*
 * Estimates the remaining time from the recent speed of work, leaving pauses out. Start sets the
 * first point, Sample adds points of worked time and amount done, and SecondsLeft divides what
 * remains by the speed between the oldest and newest points kept. Before Start there are no
 * points, so Sample does nothing and SecondsLeft gives nothing.
 */
#include "shell/TimeLeft.h"

#include <cstdio>

#include "i18n/Translate.h"

namespace zv::shell {

TimeLeft::TimeLeft(Clock::duration settle, Clock::duration window) : settle_(settle), window_(window) {}

void TimeLeft::Start(Clock::time_point now) {
  start_ = now;
  paused_ = {};
  pausedAt_.reset();
  points_.assign({{Clock::duration::zero(), 0}});
}

void TimeLeft::Pause(Clock::time_point now) {
  // A second Pause keeps the first moment, so the whole pause is left out.
  if (!pausedAt_) pausedAt_ = now;
}

void TimeLeft::Resume(Clock::time_point now) {
  if (!pausedAt_) return;
  paused_ += now - *pausedAt_;
  pausedAt_.reset();
}

TimeLeft::Clock::duration TimeLeft::Worked(Clock::time_point now) const {
  return (pausedAt_ ? *pausedAt_ : now) - start_ - paused_;
}

void TimeLeft::Sample(Clock::time_point now, int64_t done) {
  if (points_.empty()) return;
  const Clock::duration worked = Worked(now);
  // Without worked time since the last point, as in a pause, that point is raised instead; worked
  // thus strictly increases from point to point.
  if (worked <= points_.back().worked) {
    points_.back().done = std::max(points_.back().done, done);
    return;
  }
  // With a 10 s window and points at 0, 4, 9 and 15 s, the one at 0 goes and 4 stays, as 4 <= 5 <
  // 9.
  points_.push_back({worked, done});
  // One point older than the window stays as the measure's start.
  while (points_.size() > 2 && points_[1].worked <= worked - window_) points_.pop_front();
}

std::optional<int64_t> TimeLeft::SecondsLeft(int64_t remaining) const {
  if (points_.size() < 2 || points_.back().worked < settle_) return std::nullopt;
  const Point& first = points_.front();
  const Point& last = points_.back();
  const double seconds = std::chrono::duration<double>(last.worked - first.worked).count();
  const double speed = static_cast<double>(last.done - first.done) / seconds;  // media µs per second
  if (seconds <= 0 || speed <= 0) return std::nullopt;
  // Rounds to the nearest second: 9000000 at a speed of 2000000 is 4.5, given as 5.
  return static_cast<int64_t>(static_cast<double>(std::max<int64_t>(remaining, 0)) / speed + 0.5);
}

std::string FormatTimeLeft(int64_t seconds) {
  auto number = [](int64_t value, const char* format) {
    char text[24];
    std::snprintf(text, sizeof text, format, static_cast<long long>(value));
    return std::string(text);
  };
  if (seconds < 60) return i18n::Fill(i18n::Translate("TimeLeft", "%1 s"), {number(seconds, "%lld")});
  if (seconds < 3600)
    return i18n::Fill(i18n::Translate("TimeLeft", "%1 min %2 s"),
                      {number(seconds / 60, "%lld"), number(seconds % 60, "%02lld")});
  // Seconds are dropped, not rounded: 3725 gives 1 h 02 min.
  return i18n::Fill(i18n::Translate("TimeLeft", "%1 h %2 min"),
                    {number(seconds / 3600, "%lld"), number(seconds % 3600 / 60, "%02lld")});
}

}  // namespace zv::shell
