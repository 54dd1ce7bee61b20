// Texts of the job grid and of the open-file dialog, and the process's fixed
// number formats: "." as decimal point and ":" between time fields whatever
// the user's regional settings.
#pragma once

#include <cstdint>
#include <string>

#include "i18n/Translate.h"

namespace zv::shell {

// Fixes the C library's number and time formats; call first, and again
// after a toolkit has applied the user's locale.
void SetFormatSettings();

// "#.## GB", "#.## MB", "#.## KB" or "#.## b": at most two decimals, no
// leading zero, so 0 bytes give " b" and 1536 bytes "1.5 KB".
std::string FormatSize(int64_t bytes);

// "hh:mm:ss", each field at least two digits (3723 gives 01:02:03).
std::string FormatDuration(int32_t seconds);

// The open-file dialog's filter: "name|patterns|name|patterns|...".
std::string OpenFileFilter();
inline constexpr const char* OpenFileTitle = ZV_TRANSLATE_NOOP("Formats", "Select files to convert");

// Whether the open-file dialog's first entry (video, audio and picture
// files) takes the file name; the case of the extension does not matter.
bool IsMediaFileName(const std::string& name);

}  // namespace zv::shell
