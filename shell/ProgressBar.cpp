/*
 * Keeps the position inside the range and tells observers after each setter call, even when the
 * value did not change. Observers are held as plain pointers, so one must be removed before it is
 * destroyed.
 */
#include "ProgressBar.h"

#include <algorithm>

namespace zv {

TProgressBar::~TProgressBar() {
  // Iterates over a copy, so that an observer may remove itself during its call.
  const std::vector<TProgressBarObserver*> observers = FObservers;
  for (TProgressBarObserver* observer : observers) observer->ProgressBarDestroyed(*this);
}

void TProgressBar::SetRange(int AMin, int AMax) {
  FMin = AMin;
  // A maximum below the minimum is raised to it, as clamp needs ordered bounds: SetRange(50, 20)
  // gives 50 to 50.
  FMax = std::max(AMin, AMax);
  FPosition = std::clamp(FPosition, FMin, FMax);
  Changed();
}

void TProgressBar::SetPosition(int APosition) {
  FPosition = std::clamp(APosition, FMin, FMax);
  Changed();
}

void TProgressBar::SetState(TProgressBarState AState) {
  FState = AState;
  Changed();
}

void TProgressBar::SetMarquee(bool AMarquee) {
  FMarquee = AMarquee;
  Changed();
}

void TProgressBar::AddObserver(TProgressBarObserver* AObserver) {
  if (std::find(FObservers.begin(), FObservers.end(), AObserver) == FObservers.end()) FObservers.push_back(AObserver);
}

void TProgressBar::RemoveObserver(TProgressBarObserver* AObserver) { std::erase(FObservers, AObserver); }

void TProgressBar::Changed() {
  const std::vector<TProgressBarObserver*> observers = FObservers;
  for (TProgressBarObserver* observer : observers) observer->ProgressBarChanged(*this);
}

}  // namespace zv
