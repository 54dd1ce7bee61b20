// TfrmSettings: the program settings dialog without a toolkit. It is created
// at start-up and lives as long as the program; its view keeps the controls'
// states between showings. "OK" saves the eight values to settings.ini,
// Escape saves nothing (the controls keep what the user changed).
#pragma once

#include <string>

#include "IniFile.h"

namespace zv {

enum class TSettingsControl {
  // Check boxes of the page "Program".
  OpenOutputFolder,
  PlayVideoAfter,
  OverwriteFiles,
  KeepAspect,
  ErrorMessages,
  JoinFiles,  // never shown, no effect
  // Radio groups.
  LogLevel,
  ThreadPriority,
};
inline constexpr int SettingsControlCount = 8;

struct TSettingsControlInfo {
  TSettingsControl Control;
  const char* Name;     // the component name, and so the stored key's start
  const char* Page;
  const char* Caption;
  bool IsCheckBox;
  int Default;          // checked (1/0) or item index
};
inline constexpr TSettingsControlInfo SettingsControls[SettingsControlCount] = {
    {TSettingsControl::OpenOutputFolder, "OpenOutputFolder", "Program", "Open Output folder after conversion", true, 0},
    {TSettingsControl::PlayVideoAfter, "PlayVideoAfter", "Program", "Play Video after conversion", true, 0},
    {TSettingsControl::OverwriteFiles, "OverwriteFiles", "Program", "Overwrite Files", true, 0},
    {TSettingsControl::KeepAspect, "KeepAspect", "Program", "Keep Aspect by Default", true, 0},
    {TSettingsControl::ErrorMessages, "ErrorMessages", "Program", "Don't show error messages in dialogs", true, 1},
    {TSettingsControl::JoinFiles, "JoinFiles", "Program", "Join Multiple Files", true, 0},
    {TSettingsControl::LogLevel, "LogLevel", "Log Level", " Logging Level  ", false, 5},
    {TSettingsControl::ThreadPriority, "ThreadPriority", "Thread Priority", "Thread Priority ", false, 3},
};
inline constexpr const char* LogLevelItems[] = {"Quiet", "Panic", "Fatal", "Error", "Warning", "Info", "Verbose", "Debug"};
inline constexpr const char* ThreadPriorityItems[] = {"Idle",   "Lowest",  "Lower",        "Normal",
                                                      "Higher", "Highest", "Time Critical"};
inline constexpr const char* SettingsCaption = "Settings";
inline constexpr const char* OptionsSection = "Ortolane\\Options";

const TSettingsControlInfo& SettingsControlInfo(TSettingsControl AControl);

// The dialog's controls. Check boxes and radio groups hold their own state.
class TSettingsView {
 public:
  virtual ~TSettingsView() = default;
  virtual bool Checked(TSettingsControl ACheckBox) = 0;
  virtual void SetChecked(TSettingsControl ACheckBox, bool AChecked) = 0;
  virtual int ItemIndex(TSettingsControl ARadioGroup) = 0;
  virtual void SetItemIndex(TSettingsControl ARadioGroup, int AIndex) = 0;
  // A line in the dialog telling of a problem the user should know of
  // (a default output folder that could not be made); empty: none.
  virtual void SetNotice(const std::string& AText) = 0;
  // Modal; true when closed with "OK", false with Escape or the close box.
  virtual bool ShowModal() = 0;
};

class TfrmSettings {
 public:
  // Puts the defaults into the view.
  TfrmSettings(TSettingsView& AView, TIniFile& AStorage);

  // Shows the dialog; on OK saves the eight values and returns true.
  bool Execute();
  // The stored values into the controls; missing or unreadable ones keep
  // what the controls hold.
  void Restore();
  void Save();
  void SetNotice(const std::string& AText) { FView.SetNotice(AText); }

  bool Checked(TSettingsControl ACheckBox) { return FView.Checked(ACheckBox); }
  int ItemIndex(TSettingsControl ARadioGroup) { return FView.ItemIndex(ARadioGroup); }

 private:
  TSettingsView& FView;
  TIniFile& FStorage;
};

// The stored key of a control: section Ortolane\Options, "Name_Checked" or
// "Name_ItemIndex".
std::string SettingsPath(TSettingsControl AControl);

}  // namespace zv
