// The plug-in through its binding: loading, the title table against the
// independent reader lsdvd, the record's layout, bad sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/dvd/DvdTestSupport.h"

namespace {

using zvtest::DvdFixture;

// Every test runs in a process of its own: this one before any load.
TEST(DVDPlugin, QueriesBeforeLoadingRaise) {
  EXPECT_FALSE(zv::dvd::DVDPluginLoaded());
  zv::dvd::DvdTitleRecord record;
  // The unary plus turns each captureless lambda into a plain function pointer. Both then have one
  // type, which the braced list needs.
  for (auto query : {+[] { zv::dvd::EnumDVDTitles("/"); },
                     +[] {
                       zv::dvd::DvdTitleRecord r;
                       zv::dvd::GetDVDTitle(0, r);
                     }}) {
    try {
      query();
      // Records the failure without leaving the test, so the second query is still tried when the
      // first one does not throw.
      ADD_FAILURE() << "no assertion failure";
    } catch (const zv::dvd::DvdPluginNotLoaded& e) {
      EXPECT_STREQ(e.what(), "DVD plug-in library is not loaded.");
      EXPECT_STREQ(e.Unit(), "DVDPlugIn");
    }
  }
  (void)record;
}

TEST(DVDPlugin, MissingLibraryIsReportedAndLoadingTwiceIsKept) {
  zvtest::LoadMediaLibraries();
  EXPECT_FALSE(zv::dvd::LoadDVDPlugin("/nonexistent"));
  // rfind with position 0 matches only at the start, so this checks the prefix. The loader's own
  // words after it differ between systems and are left open.
  EXPECT_EQ(zv::dvd::DVDPluginError().rfind("Load library /nonexistent/libdvddec.so error: ", 0), 0u)
      << zv::dvd::DVDPluginError();
  EXPECT_FALSE(zv::dvd::DVDPluginLoaded());
  // An earlier failure must not block a later load from the right folder.
  ASSERT_TRUE(zv::dvd::LoadDVDPlugin(ZV_PLUGIN_DIR)) << zv::dvd::DVDPluginError();
  // Once the library is bound, another call succeeds without using its path, so even a folder that
  // does not exist gives true.
  EXPECT_TRUE(zv::dvd::LoadDVDPlugin("/nonexistent"));
  EXPECT_TRUE(zv::dvd::DVDPluginLoaded());
}

// One title as printed by lsdvd, with the length in seconds and the tracks in printed order, which
// the comparison relies on.
struct LsdvdTitle {
  double length = 0;
  int chapters = 0;
  std::vector<std::pair<int, int>> audio;  // stream id, format code
  std::vector<int> subtitles;
};

// The titles as lsdvd reads them.
std::vector<LsdvdTitle> Lsdvd(const std::string& path) {
  std::vector<LsdvdTitle> titles;
  // The quotes keep a path with blanks in one piece. If the program cannot be run, the list stays
  // empty and the caller's check for that stops the test.
  FILE* pipe = popen(("lsdvd -a -s -c '" + path + "' 2>/dev/null").c_str(), "r");
  char buffer[1024];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
    int number = 0, hours = 0, minutes = 0, chapters = 0, id = 0;
    double seconds = 0;
    char format[16] = {};
    const char* idText = std::strstr(buffer, "Stream id: 0x");
    // Only a line on which all five fields match starts a new title. Audio and subtitle lines
    // belong to the title printed before them, hence back() below.
    if (std::sscanf(buffer, "Title: %d, Length: %d:%d:%lf Chapters: %d", &number, &hours, &minutes, &seconds,
                    &chapters) == 5) {
      // A length of 00:01:02.500 becomes 60 + 2.5 = 62.5 seconds.
      titles.push_back({hours * 3600 + minutes * 60 + seconds, chapters, {}, {}});
    } else if (titles.empty() || !idText || std::sscanf(idText, "Stream id: 0x%x", &id) != 1) {
      // Skips lines that carry no stream id and those that come before the first title, when
      // back() would have nothing to refer to.
      continue;
    } else if (std::strstr(buffer, "\tAudio: ")) {
      // At most 15 characters are read, leaving room for the closing zero in the 16 bytes.
      std::sscanf(std::strstr(buffer, "Format: "), "Format: %15[a-z0-9]", format);
      const std::string f = format;
      // Translates the printed name into the number the plug-in's record uses for the format. The
      // prefix test takes in each name beginning with "mpeg", and an unknown name becomes 8.
      const int code = f == "ac3" ? 4 : f == "dts" ? 5 : f == "lpcm" ? 6 : f.rfind("mpeg", 0) == 0 ? 3 : 8;
      titles.back().audio.push_back({id, code});
    } else if (std::strstr(buffer, "\tSubtitle: ")) {
      titles.back().subtitles.push_back(id);
    }
  }
  if (pipe) pclose(pipe);
  return titles;
}

TEST(DVDPlugin, TitlesMatchLsdvd) {
  zvtest::LoadPlugin();
  for (const char* fixture : {"dvd_ntsc", "dvd_pal"}) {
    SCOPED_TRACE(fixture);
    const std::string path = DvdFixture(fixture);
    const std::vector<LsdvdTitle> expected = Lsdvd(path);
    // Two empty lists would agree and prove nothing.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(zv::dvd::EnumDVDTitles(path), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i + 1);
      zv::dvd::DvdTitleRecord record;
      ASSERT_TRUE(zv::dvd::GetDVDTitle(static_cast<int>(i), record));
      EXPECT_NEAR(record.Length, expected[i].length, 0.1);
      EXPECT_EQ(record.ChapterCount, expected[i].chapters);
      // Stops on a mismatch, because the loop below indexes the expected tracks by the record's
      // count.
      ASSERT_EQ(record.AudioCount, static_cast<int>(expected[i].audio.size()));
      for (int a = 0; a < record.AudioCount; ++a) {
        EXPECT_EQ(record.Audio[a].StreamID, expected[i].audio[a].first);
        EXPECT_EQ(record.Audio[a].Format, expected[i].audio[a].second);
      }
      ASSERT_EQ(record.SubtitleCount, static_cast<int>(expected[i].subtitles.size()));
      for (int s = 0; s < record.SubtitleCount; ++s) EXPECT_EQ(record.Subtitles[s].StreamID, expected[i].subtitles[s]);
    }
  }
}

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  // Copying the bytes allows a read at any offset, whatever alignment T needs, and without
  // breaking the aliasing rules.
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Read at the offsets the program relies on, not through the structure.
TEST(DVDPlugin, RecordFieldsSitAtTheirOffsets) {
  zvtest::LoadPlugin();
  ASSERT_EQ(zv::dvd::EnumDVDTitles(DvdFixture("dvd_ntsc")), 3);
  zv::dvd::DvdTitleRecord record;
  ASSERT_TRUE(zv::dvd::GetDVDTitle(0, record));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_NEAR(At<double>(bytes, 0), 6.0, 0.1);
  // The audio count is followed by entries of 84 bytes from offset 36, with the stream id at +4
  // and the name at +20. Eight entries end at 36 + 8 * 84 = 708, where the subtitle count sits.
  EXPECT_EQ(At<int32_t>(bytes, 32), 2);
  EXPECT_EQ(At<int32_t>(bytes, 36 + 4), 0x80);
  EXPECT_EQ(At<int32_t>(bytes, 36 + 84 + 4), 0x81);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 36 + 20), "English AC-3 5.1");
  EXPECT_EQ(At<int32_t>(bytes, 708), 1);
  EXPECT_EQ(At<int32_t>(bytes, 712 + 4), 0x20);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 712 + 12), "English");
  EXPECT_EQ(At<int32_t>(bytes, 3144), 3);
  EXPECT_NE(At<int32_t>(bytes, 3952), 0);  // the longest title is marked
  // Title 3 (2 s) is more than a tenth of the longest (6 s): marked too.
  ASSERT_TRUE(zv::dvd::GetDVDTitle(2, record));
  EXPECT_EQ(record.TitleSet, 2);
  EXPECT_NE(record.Preselect, 0);
  EXPECT_EQ(record.SubtitleCount, 0);
  // Beyond the table: false, and the record stays zero.
  EXPECT_FALSE(zv::dvd::GetDVDTitle(3, record));
  const zv::dvd::DvdTitleRecord zero{};
  // Comparing raw bytes also covers the unused track entries.
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
}

TEST(DVDPlugin, BadSourcesListNothing) {
  zvtest::LoadPlugin();
  // 300 characters with the slash, to go past the length the plug-in accepts.
  const std::string longPath = "/" + std::string(299, 'a');
  for (const std::string& path : {DvdFixture("bad_no_video_ts"), DvdFixture("bad_empty"), DvdFixture("bad_zero_ifo"),
                                  DvdFixture("nothing_here"), longPath}) {
    SCOPED_TRACE(path.substr(0, 80));
    // Both zero titles and a negative result count as a refusal.
    EXPECT_LE(zv::dvd::EnumDVDTitles(path), 0);
  }
  // A cut video file does not touch the tables.
  EXPECT_EQ(zv::dvd::EnumDVDTitles(DvdFixture("bad_truncated")), 3);
}

}  // namespace
