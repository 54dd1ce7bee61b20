// SettingsController: the program settings dialog without a toolkit. It is created
// at start-up and lives as long as the program; its view keeps the controls'
// states between showings. "OK" saves the ten values to settings.ini,
// Escape saves nothing (the controls keep what the user changed).
#pragma once

#include <span>
#include <string>

#include "i18n/Translate.h"
#include "shell/StoredKeys.h"

#include "shell/SettingsFile.h"

namespace zv::shell {

enum class SettingsControl {
  // Check boxes of the page "Program".
  OpenOutputFolder,
  PlayVideoAfter,
  OverwriteFiles,
  KeepAspect,
  ErrorMessages,
  NotifyWhenDone,  // a desktop notification when a run ends and the window is not active
  JoinFiles,       // never shown, no effect
  // Radio groups.
  LogLevel,
  ThreadPriority,
  SimultaneousJobs,  // how many jobs of a run convert at once
};
inline constexpr int SettingsControlCount = 10;

struct SettingsControlInfo {
  SettingsControl control;
  const char* name;  // the control's object name
  const char* key;   // where settings.ini keeps it
  const char* page;
  const char* caption;
  bool isCheckBox;
  int defaultValue;  // checked (1/0) or item index
};
// Page titles and captions are shown through Translate("Settings", ...).
inline constexpr SettingsControlInfo SettingsControls[SettingsControlCount] = {
    {SettingsControl::OpenOutputFolder, "OpenOutputFolder", keys::OpenOutputFolder,
     ZV_TRANSLATE_NOOP("Settings", "Program"), ZV_TRANSLATE_NOOP("Settings", "Open Output folder after conversion"),
     true, 0},
    {SettingsControl::PlayVideoAfter, "PlayVideoAfter", keys::PlayVideoAfter, ZV_TRANSLATE_NOOP("Settings", "Program"),
     ZV_TRANSLATE_NOOP("Settings", "Play Video after conversion"), true, 0},
    {SettingsControl::OverwriteFiles, "OverwriteFiles", keys::OverwriteFiles, ZV_TRANSLATE_NOOP("Settings", "Program"),
     ZV_TRANSLATE_NOOP("Settings", "Overwrite Files"), true, 0},
    {SettingsControl::KeepAspect, "KeepAspect", keys::KeepAspect, ZV_TRANSLATE_NOOP("Settings", "Program"),
     ZV_TRANSLATE_NOOP("Settings", "Keep Aspect by Default"), true, 0},
    {SettingsControl::ErrorMessages, "ErrorMessages", keys::ErrorMessages, ZV_TRANSLATE_NOOP("Settings", "Program"),
     ZV_TRANSLATE_NOOP("Settings", "Don't show error messages in dialogs"), true, 1},
    {SettingsControl::NotifyWhenDone, "NotifyWhenDone", keys::NotifyWhenDone, ZV_TRANSLATE_NOOP("Settings", "Program"),
     ZV_TRANSLATE_NOOP("Settings", "Notify me when a conversion run ends"), true, 1},
    {SettingsControl::JoinFiles, "JoinFiles", keys::JoinFiles, ZV_TRANSLATE_NOOP("Settings", "Program"),
     ZV_TRANSLATE_NOOP("Settings", "Join Multiple Files"), true, 0},
    {SettingsControl::LogLevel, "LogLevel", keys::LogLevel, ZV_TRANSLATE_NOOP("Settings", "Log Level"),
     ZV_TRANSLATE_NOOP("Settings", " Logging Level  "), false, 5},
    {SettingsControl::ThreadPriority, "ThreadPriority", keys::ThreadPriority,
     ZV_TRANSLATE_NOOP("Settings", "Thread Priority"), ZV_TRANSLATE_NOOP("Settings", "Thread Priority "), false, 3},
    {SettingsControl::SimultaneousJobs, "SimultaneousJobs", keys::SimultaneousJobs,
     ZV_TRANSLATE_NOOP("Settings", "Conversions"), ZV_TRANSLATE_NOOP("Settings", "Simultaneous conversions"), false, 0},
};
inline constexpr const char* LogLevelItems[] = {
    ZV_TRANSLATE_NOOP("Settings", "Quiet"),   ZV_TRANSLATE_NOOP("Settings", "Panic"),
    ZV_TRANSLATE_NOOP("Settings", "Fatal"),   ZV_TRANSLATE_NOOP("Settings", "Error"),
    ZV_TRANSLATE_NOOP("Settings", "Warning"), ZV_TRANSLATE_NOOP("Settings", "Info"),
    ZV_TRANSLATE_NOOP("Settings", "Verbose"), ZV_TRANSLATE_NOOP("Settings", "Debug")};
inline constexpr const char* ThreadPriorityItems[] = {
    ZV_TRANSLATE_NOOP("Settings", "Idle"),         ZV_TRANSLATE_NOOP("Settings", "Lowest"),
    ZV_TRANSLATE_NOOP("Settings", "Lower"),        ZV_TRANSLATE_NOOP("Settings", "Normal"),
    ZV_TRANSLATE_NOOP("Settings", "Higher"),       ZV_TRANSLATE_NOOP("Settings", "Highest"),
    ZV_TRANSLATE_NOOP("Settings", "Time Critical")};
// "Automatic" lets each run choose from the cores and its jobs (shell/BatchPlan.h).
inline constexpr const char* SimultaneousJobsItems[] = {
    ZV_TRANSLATE_NOOP("Settings", "Automatic"), "1", "2", "3", "4", "6", "8"};
// The jobs at once of each item; 0: automatic.
inline constexpr int SimultaneousJobsCounts[] = {0, 1, 2, 3, 4, 6, 8};
inline constexpr const char* SettingsCaption = ZV_TRANSLATE_NOOP("Settings", "Settings");

const SettingsControlInfo& InfoOf(SettingsControl control);
// The items of a radio group, in order.
std::span<const char* const> RadioItems(SettingsControl radioGroup);

// The dialog's controls. Check boxes and radio groups hold their own state.
class SettingsView {
 public:
  virtual ~SettingsView() = default;
  virtual bool Checked(SettingsControl checkBox) = 0;
  virtual void SetChecked(SettingsControl checkBox, bool checked) = 0;
  virtual int ItemIndex(SettingsControl radioGroup) = 0;
  virtual void SetItemIndex(SettingsControl radioGroup, int index) = 0;
  // A line in the dialog telling of a problem the user should know of
  // (a default output folder that could not be made); empty: none.
  virtual void SetNotice(const std::string& text) = 0;
  // Modal; true when closed with "OK", false with Escape or the close box.
  virtual bool ShowModal() = 0;
};

class SettingsController {
 public:
  // Puts the defaults into the view.
  SettingsController(SettingsView& view, SettingsFile& storage);

  // Shows the dialog; on OK saves the ten values and returns true.
  bool Execute();
  // The stored values into the controls; missing or unreadable ones keep
  // what the controls hold.
  void Restore();
  void Save();
  void SetNotice(const std::string& text) { view_.SetNotice(text); }

  bool Checked(SettingsControl checkBox) { return view_.Checked(checkBox); }
  int ItemIndex(SettingsControl radioGroup) { return view_.ItemIndex(radioGroup); }

 private:
  SettingsView& view_;
  SettingsFile& storage_;
};

// The stored key of a control.
std::string SettingsPath(SettingsControl control);

}  // namespace zv::shell
