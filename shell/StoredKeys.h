// Every key the program keeps in settings.ini. These texts are a file
// format: files written by earlier builds must keep loading, so a key is
// written out here in full and never made from a name in the code.
#pragma once

namespace zv::shell::keys {

// The main window.
inline constexpr const char* OutputFolder = "Ortolane\\Options\\edtOutPath_Text";
inline constexpr const char* ShowLog = "Ortolane\\Options\\ShowLog1_Checked";
inline constexpr const char* WindowState = "Ortolane\\frmMain_WindowState";  // 2: maximised
inline constexpr const char* WindowLeft = "Ortolane\\frmMain_Left";
inline constexpr const char* WindowTop = "Ortolane\\frmMain_Top";
inline constexpr const char* WindowWidth = "Ortolane\\frmMain_Width";
inline constexpr const char* WindowHeight = "Ortolane\\frmMain_Height";
inline constexpr const char* FormVersion = "Ortolane\\FormVersion";
inline constexpr const char* OpenDialogFolder = "Ortolane\\Options\\OpenDialog_Folder";  // the last one used

// The Settings dialog: check boxes (TRUE/FALSE) and radio groups (item index).
inline constexpr const char* OpenOutputFolder = "Ortolane\\Options\\OpenOutputFolder_Checked";
inline constexpr const char* PlayVideoAfter = "Ortolane\\Options\\PlayVideoAfter_Checked";
inline constexpr const char* OverwriteFiles = "Ortolane\\Options\\OverwriteFiles_Checked";
inline constexpr const char* KeepAspect = "Ortolane\\Options\\KeepAspect_Checked";
inline constexpr const char* ErrorMessages = "Ortolane\\Options\\ErrorMessages_Checked";
inline constexpr const char* NotifyWhenDone = "Ortolane\\Options\\NotifyWhenDone_Checked";
inline constexpr const char* JoinFiles = "Ortolane\\Options\\JoinFiles_Checked";
inline constexpr const char* LogLevel = "Ortolane\\Options\\LogLevel_ItemIndex";
inline constexpr const char* ThreadPriority = "Ortolane\\Options\\ThreadPriority_ItemIndex";
inline constexpr const char* SimultaneousJobs = "Ortolane\\Options\\SimultaneousJobs_ItemIndex";

}  // namespace zv::shell::keys
