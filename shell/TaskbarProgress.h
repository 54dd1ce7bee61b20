// TaskbarProgress: repeats a progress bar's range, position, state and
// marquee style on the program's taskbar button. Linked to a bar it follows
// every change of the bar; each change posts one update, which reads the
// bar's latest values when it runs.
#pragma once

#include <cstdint>

#include "shell/ProgressModel.h"
#include "shell/TaskbarButton.h"

namespace zv::shell {

class TaskbarProgress : public TaskbarComponent, private ProgressObserver {
 public:
  TaskbarProgress(PostCall post, std::unique_ptr<TaskbarButton> taskbar);
  ~TaskbarProgress() override;

  uint64_t Min() const { return min_; }
  uint64_t Max() const { return max_; }
  uint64_t Position() const { return position_; }
  ProgressState State() const { return state_; }
  bool Marquee() const { return marquee_; }
  void SetMin(uint64_t value);
  void SetMax(uint64_t value);
  void SetPosition(uint64_t value);
  void SetState(ProgressState value) { state_ = value; }
  void SetMarquee(bool value) { marquee_ = value; }
  // Shown while a run goes on; hidden, the button shows no progress.
  void SetShown(bool value);
  void SetCount(int64_t value);
  void SetUrgent(bool value);

  ProgressModel* ProgressBar() const { return bar_; }
  // Links to bar (nullptr only unlinks).
  void SetProgressBar(ProgressModel* bar);

 protected:
  void UpdateTaskbar() override;

 private:
  void ProgressBarChanged(ProgressModel& bar) override;
  void ProgressBarDestroyed(ProgressModel& bar) override;

  uint64_t min_ = 0, max_ = 100, position_ = 0;
  ProgressState state_ = ProgressState::Normal;
  bool marquee_ = false;
  bool shown_ = true;
  int64_t count_ = 0;
  bool urgent_ = false;
  // What the button was last told, so that an unchanged value is not sent again.
  int64_t sentCount_ = 0;
  bool sentUrgent_ = false;
  ProgressModel* bar_ = nullptr;
};

}  // namespace zv::shell
