// The problems the checks before a run found, each beside its file, with the
// choice between converting the other jobs and cancelling the run.
#pragma once

#include <vector>

#include "shell/Preflight.h"

class QWidget;

namespace zv::ui {

// Modal. True for "Convert the others"; when no other job is left only
// "Cancel" is offered.
bool AskAboutPreflight(QWidget* parent, const std::vector<shell::PreflightProblem>& problems, bool othersLeft);

}  // namespace zv::ui
