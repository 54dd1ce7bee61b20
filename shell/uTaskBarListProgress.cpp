/*
 * Turns bar notices and setter calls into deferred taskbar calls. UpdateTaskbar first copies a
 * linked bar's values over the fields, so values set by hand last only while no bar is linked. Bar
 * and component refer to each other, so the link is undone when either is destroyed.
 */
#include "uTaskBarListProgress.h"

#include <algorithm>

namespace zv {

TTaskbarListProgress::TTaskbarListProgress(TPostMessage APost, std::unique_ptr<TTaskbarList3> ATaskbar)
    : TTaskBarListComponent(std::move(APost), std::move(ATaskbar)) {
  // RequestUpdate posts nothing before this.
  SetInitialized();
}

TTaskbarListProgress::~TTaskbarListProgress() { SetProgressBar(nullptr); }

void TTaskbarListProgress::SetMin(uint64_t AValue) {
  FMin = AValue;
  RequestUpdate();
}

void TTaskbarListProgress::SetMax(uint64_t AValue) {
  FMax = AValue;
  RequestUpdate();
}

void TTaskbarListProgress::SetPosition(uint64_t AValue) {
  FPosition = AValue;
  RequestUpdate();
}

void TTaskbarListProgress::SetProgressBar(TProgressBar* ABar) {
  // Leaving the old bar first keeps a relinked bar from holding this observer twice.
  if (FBar) FBar->RemoveObserver(this);
  FBar = ABar;
  if (!FBar) return;
  FBar->AddObserver(this);
  RequestUpdate();
}

void TTaskbarListProgress::ProgressBarChanged(TProgressBar&) { RequestUpdate(); }

void TTaskbarListProgress::ProgressBarDestroyed(TProgressBar& ABar) {
  if (FBar == &ABar) FBar = nullptr;
}

void TTaskbarListProgress::UpdateTaskbar() {
  if (FBar) {
    // Negative values become 0, since the cast would make them huge.
    FMin = static_cast<uint64_t>(std::max(FBar->Min(), 0));
    FMax = static_cast<uint64_t>(std::max(FBar->Max(), 0));
    FPosition = static_cast<uint64_t>(std::max(FBar->Position(), 0));
    FState = FBar->State();
    FMarquee = FBar->Marquee();
  }
  TTaskbarList3* taskbar = TaskbarList3();
  if (!taskbar) return;
  // The inner min stops unsigned wraparound: range 10 to 110 at 35 sends 25 of 100, at 5 it sends
  // 0.
  if (!FMarquee) taskbar->SetProgressValue(FPosition - std::min(FPosition, FMin), FMax - std::min(FMax, FMin));
  TTaskbarProgressFlags flags = TBPF_NOPROGRESS;
  if (FPosition != FMin || FMarquee)
    flags = FState == TProgressBarState::Error ? TBPF_ERROR : FState == TProgressBarState::Paused ? TBPF_PAUSED : TBPF_NORMAL;
  taskbar->SetProgressState(flags);
  if (FMarquee) taskbar->SetProgressState(TBPF_INDETERMINATE);
}

}  // namespace zv
