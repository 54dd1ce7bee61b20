#include "shell/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace zv::shell {
namespace {

// In 64 bits: a stored left of 2147483647 plus a width overflows an int.
int64_t Overlap(int64_t start1, int64_t length1, int64_t start2, int64_t length2) {
  return std::max<int64_t>(0, std::min(start1 + length1, start2 + length2) - std::max(start1, start2));
}

// start moved so that length from it lies within the area (from its start
// when it cannot).
int Fit(int start, int length, int areaStart, int areaLength) {
  const int64_t last = std::max<int64_t>(areaStart, int64_t{areaStart} + areaLength - length);
  return static_cast<int>(std::clamp<int64_t>(start, areaStart, last));
}

bool Contains(const ScreenArea& area, int left, int top) {
  return Overlap(left, 1, area.left, area.width) > 0 && Overlap(top, 1, area.top, area.height) > 0;
}

// The screen with the window's top left corner, else the one it overlaps
// most, else the first. Not the centre or the overlap first: a damaged
// width would move the window to another screen.
const ScreenArea* ScreenOf(const WindowPlacement& placement, const std::vector<ScreenArea>& screens) {
  for (const ScreenArea& area : screens)
    if (Contains(area, placement.left, placement.top)) return &area;
  const ScreenArea* screen = &screens.front();
  int64_t most = 0;
  for (const ScreenArea& area : screens) {
    const int64_t overlap = Overlap(placement.left, placement.width, area.left, area.width) *
                            Overlap(placement.top, placement.height, area.top, area.height);
    if (overlap > most) {
      most = overlap;
      screen = &area;
    }
  }
  return screen;
}

}  // namespace

WindowPlacement FitOnScreen(const WindowPlacement& saved, const WindowPlacement& fallback,
                            const std::vector<ScreenArea>& screens) {
  WindowPlacement placement = saved;
  if (placement.width < MinimumWindowWidth) placement.width = fallback.width;
  if (placement.height < MinimumWindowHeight) placement.height = fallback.height;
  if (screens.empty()) return placement;

  const ScreenArea* screen = ScreenOf(placement, screens);
  placement.width = std::clamp(placement.width, 1, std::max(1, screen->width));
  placement.height = std::clamp(placement.height, 1, std::max(1, screen->height));
  placement.left = Fit(placement.left, placement.width, screen->left, screen->width);
  placement.top = Fit(placement.top, placement.height, screen->top, screen->height);
  return placement;
}

}  // namespace zv::shell
