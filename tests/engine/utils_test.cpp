// Engine helpers: error texts, times, time zones, frame durations, UTF-8.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "engine/MediaUtils.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

using namespace zv;
using namespace zv::engine;

TEST(ErrorText, TableCodesAndUnknownCodes) {
  const std::pair<int, const char*> cases[] = {
      {-2, "in.avi: No such file or directory"},
      {AVERROR_EOF, "in.avi: End of file"},
      {AVERROR_INVALIDDATA, "in.avi: Invalid data found when processing input"},
      {AVERROR_DEMUXER_NOT_FOUND, "in.avi: Demuxer not found"},
      {AVERROR_EXIT, "in.avi: Immediate exit requested"},
      {-10054, "in.avi: Connection reset by peer"},
      {-104, "in.avi: Connection reset by peer"},
      {-11004, "in.avi: WSANO_DATA"},
      {AVERROR(EAGAIN), "in.avi: Resource temporarily unavailable / Try again"},
      {-131, "in.avi: State not recoverable"},
      {-9999, "in.avi: Error number -9999 occurred"},
      {0, "in.avi: Error number 0 occurred"},
  };
  for (auto [code, text] : cases) EXPECT_EQ(ErrorText("in.avi", code), text) << code;
}

// Times are in microseconds and are cut, not rounded: 3723456789 is 1 h 2 min 3.456789 s and
// prints .456, while 999 still prints .000. Hours do not wrap at 24, hence 90:00:00.000.
TEST(FormatTime, MediaTimes) {
  const std::pair<int64_t, const char*> cases[] = {
      {3723456789, "01:02:03.456"}, {AV_NOPTS_VALUE, "N/A"}, {int64_t{90} * 3600 * 1000000, "90:00:00.000"},
      {0, "00:00:00.000"},          {999, "00:00:00.000"},   {1000, "00:00:00.001"},
  };
  for (auto [time, text] : cases) EXPECT_EQ(FormatTime(time), text) << time;
}

TEST(TimeZone, OffsetsAndLocalDates) {
  const char* saved = std::getenv("TZ");
  // POSIX zone texts count hours west of UTC, so their sign is the reverse of the printed one:
  // EST5 gives -05:00 and IST-5:30 gives +05:30.
  const std::pair<const char*, const char*> zones[] = {
      {"EST5", "UTC-05:00"}, {"IST-5:30", "UTC+05:30"}, {"UTC0", "UTC"}};
  for (auto [zone, text] : zones) {
    setenv("TZ", zone, 1);
    // The C library takes over a changed TZ here, so it must follow setenv and precede the
    // conversion.
    tzset();
    EXPECT_EQ(TimeZoneText(), text) << zone;
  }
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_DOUBLE_EQ(UnixTimeToLocal(0), 25569.0);
  // The result counts days: 86400 + 43200 seconds are 1.5 days, added to 25569 for the start of
  // 1970.
  EXPECT_DOUBLE_EQ(UnixTimeToLocal(86400 + 43200), 25570.5);
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_DOUBLE_EQ(UnixTimeToLocal(0), 25569.0 - 5.0 / 24.0);
  if (saved)
    setenv("TZ", saved, 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(FrameDuration, RatesAndUnknownRates) {
  // 1001 * 1000000 / 30000 is 33366.67 microseconds, cut to 33366.
  EXPECT_EQ(FrameDuration({30000, 1001}), 33366);
  EXPECT_EQ(FrameDuration({25, 1}), 40000);
  // A zero in the rate cannot be divided by; the result falls back to 40000, the duration at 25
  // frames per second.
  EXPECT_EQ(FrameDuration({0, 0}), 40000);
  EXPECT_EQ(FrameDuration({25, 0}), 40000);
}

TEST(UTF8, RoundTripAndNothingIsCut) {
  const std::wstring name = L"Film \u00e9t\u00e9 \u65e5\u672c \U0001F3AC.mp4";
  const std::string utf8 = ToUTF8(name);
  EXPECT_EQ(utf8, "Film \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac.mp4");
  EXPECT_EQ(FromUTF8(utf8.c_str()), name);
  // Each of these characters takes two bytes in UTF-8, so a result held to a fixed smaller buffer
  // would miss the 10000.
  const std::wstring longName(5000, L'\u00e9');
  EXPECT_EQ(ToUTF8(longName).size(), 10000u);
  EXPECT_EQ(FromUTF8("bad \xc3"), L"bad \ufffd");
  // The broken lead byte alone is replaced; the bracket after it survives.
  EXPECT_EQ(FromUTF8("x\xc3(y"), L"x\ufffd(y");
}
