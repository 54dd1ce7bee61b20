/*
 * Carries control states between the dialog's view and the ini storage, with the SettingsControls
 * table driving each loop. The constructor puts the table's defaults into the view, Restore lays
 * stored values over them, and Execute writes the view's states back after OK. No values are
 * cached here; the view alone holds them, so Restore has to come after construction to have an
 * effect.
 */
#include "settingsU.h"

#include <iterator>
#include <stdexcept>

namespace zv {
namespace {

// Every control but LogLevel gets the ThreadPriority count (7 against 8), so another radio group
// needs its own case here.
int ItemCount(TSettingsControl ARadioGroup) {
  return ARadioGroup == TSettingsControl::LogLevel ? static_cast<int>(std::size(LogLevelItems))
                                                   : static_cast<int>(std::size(ThreadPriorityItems));
}

}  // namespace

const TSettingsControlInfo& SettingsControlInfo(TSettingsControl AControl) {
  for (const TSettingsControlInfo& info : SettingsControls)
    if (info.Control == AControl) return info;
  throw std::invalid_argument("not a settings control");
}

std::string SettingsPath(TSettingsControl AControl) {
  const TSettingsControlInfo& info = SettingsControlInfo(AControl);
  // KeepAspect gives Ortolane\Options\KeepAspect_Checked, LogLevel ends in LogLevel_ItemIndex.
  // Renaming a control in the table loses touch with values already stored.
  return std::string(OptionsSection) + "\\" + info.Name + (info.IsCheckBox ? "_Checked" : "_ItemIndex");
}

TfrmSettings::TfrmSettings(TSettingsView& AView, TIniFile& AStorage) : FView(AView), FStorage(AStorage) {
  for (const TSettingsControlInfo& info : SettingsControls) {
    if (info.IsCheckBox)
      FView.SetChecked(info.Control, info.Default != 0);
    else
      FView.SetItemIndex(info.Control, info.Default);
  }
}

bool TfrmSettings::Execute() {
  if (!FView.ShowModal()) return false;
  Save();
  return true;
}

void TfrmSettings::Restore() {
  for (const TSettingsControlInfo& info : SettingsControls) {
    if (info.IsCheckBox) {
      if (const std::optional<bool> value = FStorage.ReadBool(SettingsPath(info.Control)))
        FView.SetChecked(info.Control, *value);
    } else if (const std::optional<int> value = FStorage.ReadInteger(SettingsPath(info.Control))) {
      // An index the radio group does not have would leave it without a choice.
      if (*value >= 0 && *value < ItemCount(info.Control)) FView.SetItemIndex(info.Control, *value);
    }
  }
}

void TfrmSettings::Save() {
  for (const TSettingsControlInfo& info : SettingsControls) {
    if (info.IsCheckBox)
      FStorage.WriteBool(SettingsPath(info.Control), FView.Checked(info.Control));
    else
      FStorage.WriteInteger(SettingsPath(info.Control), FView.ItemIndex(info.Control));
  }
}

}  // namespace zv
