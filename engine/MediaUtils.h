// Small engine helpers: printf-style formatting, error-code texts, media time
// and time-zone texts, frame durations, UTF-8 conversion of names.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/rational.h>
}

namespace zv::engine {

std::string Fmt(const char* givenFormat, ...) __attribute__((format(printf, 1, 2)));
std::string VFmt(const char* format, va_list args);

// prefix + ": " + the text of a library error code.
std::string ErrorText(const std::string& prefix, int code);

// "hh:mm:ss.mmm" of microseconds (hours not limited); "N/A" for no time.
std::string FormatTime(int64_t time);

// "UTC", or "UTC+hh:mm" / "UTC-hh:mm": the local offset of this moment.
std::string TimeZoneText();

// A date-time value: days since 30 December 1899, fraction = time of day,
// shifted by the current local offset.
double UnixTimeToLocal(int64_t seconds);

// Microseconds of one frame; 40000 (25 fps) when the rate is unknown.
int64_t FrameDuration(AVRational frameRate);

// The engine's texts are UTF-8 already; these convert from and to wide text
// for callers that hold one. Nothing is ever cut.
std::string ToUTF8(std::wstring_view text);
std::wstring FromUTF8(const char* text);

}  // namespace zv::engine
