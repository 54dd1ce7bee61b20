// The taskbar button's progress through QtDBus: the LauncherEntry Update
// signal that docks and task managers read, sent on the session bus for the
// program's desktop-file id.
#pragma once

#include <memory>
#include <string>

#include "shell/TaskbarButton.h"

namespace zv::ui {

// nullptr without a session bus: the taskbar then shows nothing.
std::unique_ptr<TaskbarButton> CreateQtLauncherEntry(const std::string& desktopId);

}  // namespace zv::ui
