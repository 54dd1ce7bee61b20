// The texts the shell makes: grid sizes and durations, the string splitter,
// the open-file filter, exception texts, output names, and settings.ini.
#include <fstream>

#include "shell/Formats.h"
#include "shell/MainController.h"
#include "shell/SettingsFile.h"
#include "shell/StringUtil.h"
#include "tests/support/TestSupport.h"

namespace {

using zvtest::ScratchDir;

// Checks text helpers mostly through tables of input and expected text; the input is streamed into
// each table check so a failure names its row. The formatting, splitting and filter checks are
// pure calls, while the output name and settings checks work on real files in a scratch folder. In
// those two, the order of statements matters, because each file written changes what later calls
// must return.
TEST(GridTexts, SizesAndDurations) {
  // The unit is picked before rounding to two decimals: 1048575 is one byte short of a megabyte,
  // so it stays in KB and 1023.999 rounds up to "1024 KB". Trailing zeros are dropped, 1152 / 1024
  // = 1.125 becomes 1.13, zero has no digit, and a negative size stays in bytes.
  const std::pair<int64_t, const char*> sizes[] = {
      {0, " b"},           {1023, "1023 b"},     {1024, "1 KB"},       {1536, "1.5 KB"},
      {1152, "1.13 KB"},   {1048576, "1 MB"},    {1073741824, "1 GB"}, {5368709120, "5 GB"},
      {1572864, "1.5 MB"}, {1048575, "1024 KB"}, {-5, "-5 b"},         {123456789, "117.74 MB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(zv::shell::FormatSize(bytes), text) << bytes;
  // Hours do not wrap into days and may outgrow two digits: 360000 / 3600 gives "100:00:00".
  const std::pair<int32_t, const char*> durations[] = {
      {0, "00:00:00"}, {3723, "01:02:03"}, {3725, "01:02:05"}, {59, "00:00:59"}, {360000, "100:00:00"},
  };
  for (const auto& [seconds, text] : durations) EXPECT_EQ(zv::shell::FormatDuration(seconds), text) << seconds;
}

TEST(GridTexts, SplitAndReplace) {
  // Empty pieces count, so n separators give n + 1 pieces: ";" alone yields two empty strings.
  const std::pair<const char*, std::vector<std::string>> splits[] = {
      {"a;b;c", {"a", "b", "c"}}, {"a;b;", {"a", "b", ""}}, {"abc", {"abc"}}, {";", {"", ""}}};
  for (const auto& [text, pieces] : splits) {
    // The entry already in the list shows that Split appends and does not clear what the caller
    // holds.
    std::vector<std::string> list{"kept"};
    zv::shell::Split(';', text, list);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), pieces.begin(), pieces.end());
    EXPECT_EQ(list, expected) << text;
  }
  EXPECT_EQ(zv::shell::ReplaceAll("*.DVR-MS", ".", ""), "*DVR-MS");
  EXPECT_EQ(zv::shell::ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // replaced text is not scanned again
  // Matching is case-sensitive, so "Abc" stays.
  EXPECT_EQ(zv::shell::ReplaceAll("Abc abc", "abc", "x"), "Abc x");
}

TEST(GridTexts, OpenFileFilter) {
  const std::string filter = zv::shell::OpenFileFilter();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(filter.rfind("Video and Audio Files|*.AVI;*.MPG;", 0), 0u);
  EXPECT_NE(filter.find("*.MID;*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;|Video Files|*.AVI;"), std::string::npos);
  EXPECT_NE(filter.find("|DVR-MS Files |*.DVR-MS|"), std::string::npos);
  // Audio entries have a space after the bar and video entries have none; that space is what tells
  // the two ASF entries apart.
  EXPECT_NE(filter.find("|MP3 Files | *.MP3|"), std::string::npos);
  // ASF is in both lists, once each way.
  EXPECT_NE(filter.find("|ASF Files |*.ASF|"), std::string::npos);
  EXPECT_NE(filter.find("|ASF Files | *.ASF|"), std::string::npos);
  const std::string end = "|MID Files | *.MID|All Files|*.*";
  // Compares the tail, so nothing, not even a closing bar, may follow the last pattern.
  EXPECT_EQ(filter.substr(filter.size() - end.size()), end);
}

TEST(GridTexts, ExceptionTextGetsAFullStopAfterLettersOnly) {
  // A closing digit gets the full stop as well, as in "value 5."; closing punctuation and an empty
  // message are left alone.
  const std::pair<const char*, const char*> cases[] = {{"Cannot open file", "Cannot open file."},
                                                       {"Done!", "Done!"},
                                                       {"(code 5)", "(code 5)"},
                                                       {"Already.", "Already."},
                                                       {"", ""},
                                                       {"value 5", "value 5."}};
  for (const auto& [message, text] : cases) EXPECT_EQ(zv::shell::ExceptionText(message), text) << message;
}

TEST(OutputNames, ExistingFilesAndNamesOfTheRun) {
  ScratchDir dir("OutputNames");
  const std::string folder = dir.Path().string() + "/";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // next name is asked for.
  auto make = [&](const std::string& name) { std::ofstream(folder + name) << "x"; };
  auto name = [&](const std::string& source, bool overwrite, const std::set<std::string>& taken = {}) {
    return zv::shell::MakeOutputFileName(folder, source, ".mp4", "0", "mp4", overwrite, taken);
  };
  EXPECT_EQ(name("/videos/movie.avi", false), folder + "movie.mp4");
  make("movie.mp4");
  EXPECT_EQ(name("/videos/movie.avi", false), folder + "movie_(1).mp4");
  EXPECT_EQ(name("/videos/movie.avi", true), folder + "movie.mp4");
  // This also steers the overwrite case below: with movie.mp4 taken, numbered names still skip
  // files on disk, hence _(2).
  make("movie_(1).mp4");
  EXPECT_EQ(name("/videos/movie.avi", false), folder + "movie_(2).mp4");
  // A name an earlier job of the run took is never reused, not even to overwrite.
  EXPECT_EQ(name("/other/movie.mkv", true, {folder + "movie.mp4"}), folder + "movie_(2).mp4");
  // Only the last extension is replaced; a source without a dot is kept whole.
  EXPECT_EQ(name("/videos/my.holiday.avi", false), folder + "my.holiday.mp4");
  EXPECT_EQ(name("MY_DISC", false), folder + "MY_DISC.mp4");
  // The suffix appears for "vcd" and "dvd" and follows the "0" or "1" argument; "mpeg" gets none.
  EXPECT_EQ(zv::shell::MakeOutputFileName(folder, "/v/clip.avi", ".mpg", "0", "vcd", false), folder + "clip_pal.mpg");
  EXPECT_EQ(zv::shell::MakeOutputFileName(folder, "/v/clip.avi", ".mpg", "1", "dvd", false), folder + "clip_ntsc.mpg");
  EXPECT_EQ(zv::shell::MakeOutputFileName(folder, "/v/clip.avi", ".mpg", "1", "mpeg", false), folder + "clip.mpg");
}

TEST(SettingsFile, SectionsKeysAndBooleans) {
  ScratchDir dir("SettingsFile");
  zv::shell::SettingsFile ini(dir / "settings.ini");
  // No settings file exists yet, so this read must cope with that.
  EXPECT_FALSE(ini.ReadBool("Ortolane\\Options\\ErrorMessages_Checked"));
  ASSERT_TRUE(ini.WriteBool("Ortolane\\Options\\ErrorMessages_Checked", false));
  ASSERT_TRUE(ini.WriteInteger("Ortolane\\Options\\LogLevel_ItemIndex", 7));
  ASSERT_TRUE(ini.WriteString("Ortolane\\Options\\edtOutPath_Text", "/home/me/Video Output/"));
  // A key without a backslash has no section of its own and lands under [Software].
  ASSERT_TRUE(ini.WriteString("NoSection", "x"));
  // Read while ini is still alive, so each write must have reached the disk already.
  std::ifstream file(dir / "settings.ini");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Ortolane\\Options]"), std::string::npos) << text;
  EXPECT_NE(text.find("ErrorMessages_Checked = FALSE"), std::string::npos) << text;
  EXPECT_NE(text.find("[Software]"), std::string::npos) << text;
  EXPECT_EQ(ini.ReadString("Ortolane\\Options\\edtOutPath_Text"), "/home/me/Video Output/");
  EXPECT_EQ(ini.ReadInteger("Ortolane\\Options\\LogLevel_ItemIndex"), 7);

  // Whole words or single letters count in either case; "1", an empty text and "truth" give no
  // value rather than false.
  const std::pair<const char*, std::optional<bool>> booleans[] = {
      {"TRUE", true}, {"yes", true},       {"Y", true},        {"false", false},       {"No", false},
      {"n", false},   {"1", std::nullopt}, {"", std::nullopt}, {"truth", std::nullopt}};
  for (const auto& [text, value] : booleans) EXPECT_EQ(zv::shell::ParseBoolText(text), value) << text;

  // Another program's edit is seen at the next read.
  std::ofstream(dir / "settings.ini") << "[ortolane\\options]\nLogLevel_ItemIndex=3\ngarbage line\n\x01\x02=\n";
  // Section names match regardless of case, spaces around the equals sign are optional, and
  // unreadable lines do not spoil the rest.
  EXPECT_EQ(ini.ReadInteger("Ortolane\\Options\\LogLevel_ItemIndex"), 3);
  // The rewrite dropped this key, so a value remembered from before must not come back.
  EXPECT_FALSE(ini.ReadBool("Ortolane\\Options\\ErrorMessages_Checked"));
}

}  // namespace
