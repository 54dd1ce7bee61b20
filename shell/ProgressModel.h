// A progress bar's model: range, position (kept inside the range), state and
// marquee style, with observers that hear of every change and of its end.
// The overall progress bar of the main window is one; the taskbar progress
// follows it.
#pragma once

#include <vector>

namespace zv::shell {

enum class ProgressState { Normal, Error, Paused };

class ProgressModel;

class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  virtual void ProgressBarChanged(ProgressModel& bar) = 0;
  // The bar is going away; forget it.
  virtual void ProgressBarDestroyed(ProgressModel& bar) = 0;
};

class ProgressModel {
 public:
  ProgressModel() = default;
  ~ProgressModel();
  ProgressModel(const ProgressModel&) = delete;
  ProgressModel& operator=(const ProgressModel&) = delete;

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  ProgressState State() const { return state_; }
  bool Marquee() const { return marquee_; }

  void SetRange(int min, int max);
  void SetMin(int min) { SetRange(min, max_); }
  void SetMax(int max) { SetRange(min_, max); }
  void SetPosition(int position);
  void SetState(ProgressState state);
  void SetMarquee(bool marquee);

  void AddObserver(ProgressObserver* observer);
  void RemoveObserver(ProgressObserver* observer);

 private:
  void Changed();
  int min_ = 0, max_ = 100, position_ = 0;
  ProgressState state_ = ProgressState::Normal;
  bool marquee_ = false;
  std::vector<ProgressObserver*> observers_;
};

}  // namespace zv::shell
