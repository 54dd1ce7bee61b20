/*
 * Carries the settings between the dialog's controls and the settings file, driven by the
 * SettingsControls table, whose isCheckBox picks the bool or the integer path. The constructor
 * only puts defaults into the view; stored values arrive with a separate Restore, and Execute
 * saves after "OK". View and storage are held by reference and must outlive the controller.
 */
#include "shell/SettingsController.h"

#include <iterator>
#include <stdexcept>

namespace zv::shell {
namespace {

// The bound for stored indexes in Restore: with seven thread priorities, 0 to 6 pass and 7 is
// ignored.
int ItemCount(SettingsControl radioGroup) { return static_cast<int>(RadioItems(radioGroup).size()); }

}  // namespace

std::span<const char* const> RadioItems(SettingsControl radioGroup) {
  switch (radioGroup) {
    case SettingsControl::LogLevel:
      return LogLevelItems;
    case SettingsControl::ThreadPriority:
      return ThreadPriorityItems;
    case SettingsControl::SimultaneousJobs:
      return SimultaneousJobsItems;
    // No items means a count of 0, so Restore would refuse an index for such a control.
    default:
      return {};
  }
}

const SettingsControlInfo& InfoOf(SettingsControl control) {
  for (const SettingsControlInfo& info : SettingsControls)
    if (info.control == control) return info;
  // Reached when a control has no row in the table, so a new enum value needs one.
  throw std::invalid_argument("not a settings control");
}

std::string SettingsPath(SettingsControl control) { return InfoOf(control).key; }

SettingsController::SettingsController(SettingsView& view, SettingsFile& storage) : view_(view), storage_(storage) {
  for (const SettingsControlInfo& info : SettingsControls) {
    if (info.isCheckBox)
      view_.SetChecked(info.control, info.defaultValue != 0);
    else
      view_.SetItemIndex(info.control, info.defaultValue);
  }
}

bool SettingsController::Execute() {
  if (!view_.ShowModal()) return false;
  // Reads the controls after the dialog has closed, so the view must keep their states.
  Save();
  return true;
}

void SettingsController::Restore() {
  for (const SettingsControlInfo& info : SettingsControls) {
    if (info.isCheckBox) {
      if (const std::optional<bool> value = storage_.ReadBool(SettingsPath(info.control)))
        view_.SetChecked(info.control, *value);
    } else if (const std::optional<int> value = storage_.ReadInteger(SettingsPath(info.control))) {
      // An index the radio group does not have would leave it without a choice.
      if (*value >= 0 && *value < ItemCount(info.control)) view_.SetItemIndex(info.control, *value);
    }
  }
}

void SettingsController::Save() {
  for (const SettingsControlInfo& info : SettingsControls) {
    if (info.isCheckBox)
      storage_.WriteBool(SettingsPath(info.control), view_.Checked(info.control));
    else
      storage_.WriteInteger(SettingsPath(info.control), view_.ItemIndex(info.control));
  }
}

}  // namespace zv::shell
