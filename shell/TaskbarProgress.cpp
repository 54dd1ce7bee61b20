/*
 * Mirrors progress onto the taskbar button through deferred updates. Changed values and bar
 * notifications request an update; UpdateTaskbar later takes the linked bar's values, if there is
 * one, and sends the result. While a bar is linked, its range, position, state and marquee
 * overwrite those set by hand.
 */
#include "shell/TaskbarProgress.h"

#include <algorithm>

namespace zv::shell {

TaskbarProgress::TaskbarProgress(PostCall post, std::unique_ptr<TaskbarButton> taskbar)
    : TaskbarComponent(std::move(post), std::move(taskbar)) {
  // Done at once, since RequestUpdate posts nothing before it.
  SetInitialized();
}

// Unlinks so that the bar keeps no pointer to a destroyed observer.
TaskbarProgress::~TaskbarProgress() { SetProgressBar(nullptr); }

void TaskbarProgress::SetMin(uint64_t value) {
  min_ = value;
  RequestUpdate();
}

void TaskbarProgress::SetMax(uint64_t value) {
  max_ = value;
  RequestUpdate();
}

void TaskbarProgress::SetPosition(uint64_t value) {
  position_ = value;
  RequestUpdate();
}

void TaskbarProgress::SetShown(bool value) {
  shown_ = value;
  RequestUpdate();
}

void TaskbarProgress::SetCount(int64_t value) {
  count_ = std::max<int64_t>(value, 0);
  RequestUpdate();
}

void TaskbarProgress::SetUrgent(bool value) {
  urgent_ = value;
  RequestUpdate();
}

void TaskbarProgress::SetProgressBar(ProgressModel* bar) {
  if (bar_) bar_->RemoveObserver(this);
  bar_ = bar;
  if (!bar_) return;
  bar_->AddObserver(this);
  RequestUpdate();
}

void TaskbarProgress::ProgressBarChanged(ProgressModel&) { RequestUpdate(); }

void TaskbarProgress::ProgressBarDestroyed(ProgressModel& bar) {
  // Forgotten here so that a later unlink does not call RemoveObserver on a destroyed bar.
  if (bar_ == &bar) bar_ = nullptr;
}

void TaskbarProgress::UpdateTaskbar() {
  if (bar_) {
    // Negative values become 0 first; cast directly they would turn into huge unsigned numbers.
    min_ = static_cast<uint64_t>(std::max(bar_->Min(), 0));
    max_ = static_cast<uint64_t>(std::max(bar_->Max(), 0));
    position_ = static_cast<uint64_t>(std::max(bar_->Position(), 0));
    state_ = bar_->State();
    marquee_ = bar_->Marquee();
  }
  TaskbarButton* taskbar = TaskbarList3();
  if (!taskbar) return;
  // Both are measured from min_ and cannot wrap below 0: min 10, max 110 and position 60 send 50
  // of 100, position 5 sends 0.
  if (!marquee_) taskbar->SetProgressValue(position_ - std::min(position_, min_), max_ - std::min(max_, min_));
  TaskbarState flags = TaskbarState::NoProgress;
  // A position still at min_ shows no progress unless the marquee runs.
  if (shown_ && (position_ != min_ || marquee_))
    flags = state_ == ProgressState::Error    ? TaskbarState::Error
            : state_ == ProgressState::Paused ? TaskbarState::Paused
                                              : TaskbarState::Normal;
  taskbar->SetProgressState(flags);
  if (marquee_ && shown_) taskbar->SetProgressState(TaskbarState::Indeterminate);
  if (count_ != sentCount_) taskbar->SetCount(sentCount_ = count_);
  if (urgent_ != sentUrgent_) taskbar->SetUrgent(sentUrgent_ = urgent_);
}

}  // namespace zv::shell
