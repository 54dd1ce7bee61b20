// A progress bar's model: range, position (kept inside the range), state and
// marquee style, with observers that hear of every change and of its end.
// The overall progress bar of the main window is one; the taskbar progress
// follows it.
#pragma once

#include <vector>

namespace zv {

enum class TProgressBarState { Normal, Error, Paused };

class TProgressBar;

class TProgressBarObserver {
 public:
  virtual ~TProgressBarObserver() = default;
  virtual void ProgressBarChanged(TProgressBar& ABar) = 0;
  // The bar is going away; forget it.
  virtual void ProgressBarDestroyed(TProgressBar& ABar) = 0;
};

class TProgressBar {
 public:
  TProgressBar() = default;
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  TProgressBarState State() const { return FState; }
  bool Marquee() const { return FMarquee; }

  void SetRange(int AMin, int AMax);
  void SetMin(int AMin) { SetRange(AMin, FMax); }
  void SetMax(int AMax) { SetRange(FMin, AMax); }
  void SetPosition(int APosition);
  void SetState(TProgressBarState AState);
  void SetMarquee(bool AMarquee);

  void AddObserver(TProgressBarObserver* AObserver);
  void RemoveObserver(TProgressBarObserver* AObserver);

 private:
  void Changed();
  int FMin = 0, FMax = 100, FPosition = 0;
  TProgressBarState FState = TProgressBarState::Normal;
  bool FMarquee = false;
  std::vector<TProgressBarObserver*> FObservers;
};

}  // namespace zv
