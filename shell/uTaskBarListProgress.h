// TTaskbarListProgress: repeats a progress bar's range, position, state and
// marquee style on the program's taskbar button. Linked to a bar it follows
// every change of the bar; each change posts one update, which reads the
// bar's latest values when it runs.
#pragma once

#include <cstdint>

#include "ProgressBar.h"
#include "uTaskBarList.h"

namespace zv {

class TTaskbarListProgress : public TTaskBarListComponent, private TProgressBarObserver {
 public:
  TTaskbarListProgress(TPostMessage APost, std::unique_ptr<TTaskbarList3> ATaskbar);
  ~TTaskbarListProgress() override;

  uint64_t Min() const { return FMin; }
  uint64_t Max() const { return FMax; }
  uint64_t Position() const { return FPosition; }
  TProgressBarState State() const { return FState; }
  bool Marquee() const { return FMarquee; }
  void SetMin(uint64_t AValue);
  void SetMax(uint64_t AValue);
  void SetPosition(uint64_t AValue);
  void SetState(TProgressBarState AValue) { FState = AValue; }
  void SetMarquee(bool AValue) { FMarquee = AValue; }

  TProgressBar* ProgressBar() const { return FBar; }
  // Links to ABar (nullptr only unlinks).
  void SetProgressBar(TProgressBar* ABar);

 protected:
  void UpdateTaskbar() override;

 private:
  void ProgressBarChanged(TProgressBar& ABar) override;
  void ProgressBarDestroyed(TProgressBar& ABar) override;

  uint64_t FMin = 0, FMax = 100, FPosition = 0;
  TProgressBarState FState = TProgressBarState::Normal;
  bool FMarquee = false;
  TProgressBar* FBar = nullptr;
};

}  // namespace zv
