/*
 * Holds a range, a position clamped to it and display flags; the setters end in Changed, which
 * calls the observers in the order they were added, even when the value stayed the same.
 */
#include "shell/ProgressModel.h"

#include <algorithm>

namespace zv::shell {

ProgressModel::~ProgressModel() {
  const std::vector<ProgressObserver*> observers = observers_;
  for (ProgressObserver* observer : observers) observer->ProgressBarDestroyed(*this);
}

void ProgressModel::SetRange(int min, int max) {
  min_ = min;
  // std::clamp needs min <= max: SetRange(50, 20) becomes 50 to 50 and moves position 10 to 50.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  Changed();
}

void ProgressModel::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  Changed();
}

void ProgressModel::SetState(ProgressState state) {
  state_ = state;
  Changed();
}

void ProgressModel::SetMarquee(bool marquee) {
  marquee_ = marquee;
  Changed();
}

void ProgressModel::AddObserver(ProgressObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void ProgressModel::RemoveObserver(ProgressObserver* observer) { std::erase(observers_, observer); }

void ProgressModel::Changed() {
  // Walks a copy, so an observer may add or remove observers during its call.
  const std::vector<ProgressObserver*> observers = observers_;
  for (ProgressObserver* observer : observers) observer->ProgressBarChanged(*this);
}

}  // namespace zv::shell
