#include "WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace zv {
namespace {

// In 64 bits: a stored left of 2147483647 plus a width overflows an int.
int64_t Overlap(int64_t AStart1, int64_t ALength1, int64_t AStart2, int64_t ALength2) {
  return std::max<int64_t>(0, std::min(AStart1 + ALength1, AStart2 + ALength2) - std::max(AStart1, AStart2));
}

// AStart moved so that ALength from it lies within the area (from its start
// when it cannot).
int Fit(int AStart, int ALength, int AAreaStart, int AAreaLength) {
  const int64_t last = std::max<int64_t>(AAreaStart, int64_t{AAreaStart} + AAreaLength - ALength);
  return static_cast<int>(std::clamp<int64_t>(AStart, AAreaStart, last));
}

bool Contains(const TScreenArea& AArea, int ALeft, int ATop) {
  return Overlap(ALeft, 1, AArea.Left, AArea.Width) > 0 && Overlap(ATop, 1, AArea.Top, AArea.Height) > 0;
}

// The screen with the window's top left corner, else the one it overlaps
// most, else the first. Not the centre or the overlap first: a damaged
// width would move the window to another screen.
const TScreenArea* ScreenOf(const TWindowPlacement& APlacement, const std::vector<TScreenArea>& AScreens) {
  for (const TScreenArea& area : AScreens)
    if (Contains(area, APlacement.Left, APlacement.Top)) return &area;
  const TScreenArea* screen = &AScreens.front();
  int64_t most = 0;
  for (const TScreenArea& area : AScreens) {
    const int64_t overlap = Overlap(APlacement.Left, APlacement.Width, area.Left, area.Width) *
                            Overlap(APlacement.Top, APlacement.Height, area.Top, area.Height);
    if (overlap > most) {
      most = overlap;
      screen = &area;
    }
  }
  return screen;
}

}  // namespace

TWindowPlacement FitOnScreen(const TWindowPlacement& ASaved, const TWindowPlacement& ADefault,
                             const std::vector<TScreenArea>& AScreens) {
  TWindowPlacement placement = ASaved;
  if (placement.Width < MinimumWindowWidth) placement.Width = ADefault.Width;
  if (placement.Height < MinimumWindowHeight) placement.Height = ADefault.Height;
  if (AScreens.empty()) return placement;

  const TScreenArea* screen = ScreenOf(placement, AScreens);
  placement.Width = std::clamp(placement.Width, 1, std::max(1, screen->Width));
  placement.Height = std::clamp(placement.Height, 1, std::max(1, screen->Height));
  placement.Left = Fit(placement.Left, placement.Width, screen->Left, screen->Width);
  placement.Top = Fit(placement.Top, placement.Height, screen->Top, screen->Height);
  return placement;
}

}  // namespace zv
