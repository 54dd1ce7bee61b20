// The main window's stored place and size made to fit the screens it opens
// on: a settings file may hold any numbers, and a window larger than its
// screen, or off every screen, cannot be used (or is not even drawn).
#pragma once

#include <vector>

#include "shell/MainView.h"

namespace zv::shell {

// Below this a window is no use; a smaller stored size counts as damaged.
inline constexpr int MinimumWindowWidth = 320;
inline constexpr int MinimumWindowHeight = 240;

// saved moved and shrunk to lie wholly on the screen that holds its top left
// corner (else the one it overlaps most, else the first). A width or height under the minimum
// takes fallback's instead; one larger than the screen takes the screen's.
// Without screens only the size rule holds.
WindowPlacement FitOnScreen(const WindowPlacement& saved, const WindowPlacement& fallback,
                            const std::vector<ScreenArea>& screens);

}  // namespace zv::shell
