// Damaged copies of the NTSC fixture disc, made per case: cut, zeroed and
// corrupted information files must be read around through their .BUP copies,
// leave out a title set whose copies are both damaged, or refuse the disc -
// through the title scan and through the reader, never taking the process
// down; zentravo-cli says so and exits 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Decoder.h"
#include "tests/dvd/DvdTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using zvtest::DvdFixture;

// Changes to a file of the copy's VIDEO_TS folder.
using Change = std::function<void(const fs::path& videoTs)>;

// Damages a private copy of the fixture disc and checks what the plug-in's title scan and the
// engine's Decoder still make of it. Each row of Damages pairs a Change with the expected Outcome
// and the texts the problem report must hold; a Change is only a stored closure until it is
// applied to a DiscCopy. DVDDamaged compares the result with records read from the intact disc
// beforehand. The last two tests send cut discs through zentravo-cli and look at its exit status
// and messages.
Change Cut(const std::string& file, uintmax_t size) {
  return [=](const fs::path& videoTs) { fs::resize_file(videoTs / file, size); };
}

Change Put(const std::string& givenFile, std::streamoff at, std::vector<uint8_t> bytes) {
  // Captures by value, because the Change is stored in the table and runs long after the arguments
  // are gone.
  return [=](const fs::path& videoTs) {
    // Opening for both reading and writing keeps the other bytes of the file; opening for writing
    // alone would empty it. A missing file is not created, and the seek below then fails.
    std::fstream file(videoTs / givenFile, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.seekp(at)) << givenFile;
    ASSERT_TRUE(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
  };
}

// Overwrites in place, so the file keeps its size as long as the range lies within it. That
// separates a wiped header from a file that is cut short.
Change Zero(const std::string& file, std::streamoff at, size_t count) {
  return Put(file, at, std::vector<uint8_t>(count, 0));
}

Change Remove(const std::string& file) {
  return [=](const fs::path& videoTs) { ASSERT_TRUE(fs::remove(videoTs / file)); };
}

// Takes a function that makes a Change for a file name and applies it to both copies of one set:
// "VTS_02_0" gives VTS_02_0.IFO and VTS_02_0.BUP. With both damaged there is no good copy to fall
// back on.
Change Both(const std::function<Change(const std::string&)>& change, const std::string& set) {
  return [=](const fs::path& videoTs) {
    change(set + ".IFO")(videoTs);
    change(set + ".BUP")(videoTs);
  };
}

// A copy of the fixture disc: its information files copied, its video files
// linked.
class DiscCopy {
 public:
  explicit DiscCopy(const std::string& name) : dir_("damaged-" + name) {
    const fs::path source = fs::path(DvdFixture("dvd_ntsc")) / "VIDEO_TS";
    fs::create_directories(VideoTs());
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
      const fs::path target = VideoTs() / entry.path().filename();
      // A link saves copying the video data, but writing to it would alter the fixture itself.
      // Changes must therefore touch only the copied information files.
      if (entry.path().extension() == ".VOB")
        fs::create_symlink(entry.path(), target);
      else
        fs::copy_file(entry.path(), target);
    }
  }
  // The disc is a folder inside the scratch directory, which leaves room beside it for a test's
  // output.
  std::string Path() const { return (dir_.Path() / "disc").string(); }
  fs::path VideoTs() const { return dir_.Path() / "disc" / "VIDEO_TS"; }

 private:
  zvtest::ScratchDir dir_;
};

// SameTitles expects each record to equal the intact one. SetLeftOut keeps the title count but
// makes the titles of one set unreadable. Refused expects no titles and no opening at all.
enum Outcome { SameTitles, SetLeftOut, Refused };

struct Damage {
  const char* name;
  Change change;
  Outcome outcome;
  // Each text must occur somewhere in the report. An empty list is stricter: the report itself
  // must then be empty.
  std::vector<std::string> says;  // in the problems the plug-in reports
  // Looked at only with SetLeftOut; the other rows leave it at 0.
  int set = 0;                    // the set left out
};

// dvd_ntsc: titles 1 and 2 in set 1, title 3 in set 2; VIDEO_TS.IFO has its
// title table in sector 1; VTS_01_0.IFO its chapter table in sector 1, its
// program chain table in sector 2 with the first chain at byte 0x18, whose
// program map sits at 0xFC and cells at 0x100 within it.
// Test names and failures show the case's name, not its bytes.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Offsets are sector starts plus a position, with 2048 bytes to a sector: 0x800 is sector 1 and
// 0x1000 sector 2. The huge size at 0x1C is a last sector number, so 0x7FFFFFFF declares
// (0x7FFFFFFF + 1) * 2048 = 4398046511104 bytes. Cut can also lengthen a file: 40u << 20 grows it
// to 40 MiB, the added part reading as zeros.
const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"VmgIfoCutToOneSector",
       Cut("VIDEO_TS.IFO", 2048),
       SameTitles,
       {"VIDEO_TS.IFO is cut short: 2048 bytes, its header declares 6144", "read from VIDEO_TS.BUP"}},
      {"VmgIfoHeaderZeroed",
       Zero("VIDEO_TS.IFO", 0, 2048),
       SameTitles,
       {"VIDEO_TS.IFO does not begin with DVDVIDEO-VMG", "read from VIDEO_TS.BUP"}},
      {"VmgIfoMissing", Remove("VIDEO_TS.IFO"), SameTitles, {"VIDEO_TS.IFO is missing; read from VIDEO_TS.BUP"}},
      {"VmgInformationSizeHuge",
       Put("VIDEO_TS.IFO", 0x1C, {0x7F, 0xFF, 0xFF, 0xFF}),
       SameTitles,
       {"VIDEO_TS.IFO has a header that declares 4398046511104 bytes; read from VIDEO_TS.BUP"}},
      // What lies past the declared information is not read: nothing to say.
      {"VmgIfoAndBupWithJunkBeyond",
       Both([](const std::string& file) { return Cut(file, 40u << 20); }, "VIDEO_TS"),
       SameTitles,
       {}},
      {"VmgTitleTablePointerHuge",
       Put("VIDEO_TS.IFO", 0xC4, {0x7F, 0xFF, 0xFF, 0xFF}),
       SameTitles,
       {"VIDEO_TS.IFO has its title table outside the file"}},
      {"VmgTitleCountHuge",
       Put("VIDEO_TS.IFO", 0x800, {0xFF, 0xFF}),
       SameTitles,
       {"VIDEO_TS.IFO has 65535 entries in its title table"}},
      {"VmgTitleTableEndHuge",
       Put("VIDEO_TS.IFO", 0x804, {0xFF, 0xFF, 0xFF, 0xF0}),
       SameTitles,
       {"VIDEO_TS.IFO has its title table running past the end of the file"}},
      {"VmgTitleNamesMissingSet",
       Put("VIDEO_TS.IFO", 0x800 + 8 + 6, {9}),
       SameTitles,
       {"VIDEO_TS.IFO names title set 9 for title 1 of 2 sets"}},
      {"VmgIfoAndBupCut",
       Both([](const std::string& file) { return Cut(file, 2048); }, "VIDEO_TS"),
       Refused,
       {"VIDEO_TS.IFO is cut short", "VIDEO_TS.BUP is cut short"}},
      {"VmgIfoAndBupZeroed",
       Both([](const std::string& file) { return Zero(file, 0, 6144); }, "VIDEO_TS"),
       Refused,
       {"VIDEO_TS.IFO does not begin with DVDVIDEO-VMG; VIDEO_TS.BUP does not begin with DVDVIDEO-VMG"}},
      {"VmgIfoAndBupEmpty",
       Both([](const std::string& file) { return Cut(file, 0); }, "VIDEO_TS"),
       Refused,
       {"VIDEO_TS.IFO is empty or cut short within its first sector; VIDEO_TS.BUP is empty"}},
      {"VtsIfoCutToOneSector",
       Cut("VTS_01_0.IFO", 2048),
       SameTitles,
       {"VTS_01_0.IFO is cut short: 2048 bytes, its header declares 12288", "read from VTS_01_0.BUP"}},
      {"VtsProgramChainTablePointerHuge",
       Put("VTS_01_0.IFO", 0xCC, {0xFF, 0xFF, 0xFF, 0xFF}),
       SameTitles,
       {"VTS_01_0.IFO has its program chain table outside the file"}},
      {"VtsCellsOutsideTheirTable",
       Put("VTS_01_0.IFO", 0x1000 + 0x18 + 0xE8, {0xFF, 0xFF}),
       SameTitles,
       {"VTS_01_0.IFO has a program chain whose programs or cells lie outside its table"}},
      {"VtsAudioCountHuge",
       Put("VTS_01_0.IFO", 0x202, {0, 200}),
       SameTitles,
       {"VTS_01_0.IFO counts 200 audio and 1 subtitle streams"}},
      {"VtsChaptersBeforeTheirTable",
       Put("VTS_01_0.IFO", 0x808, {0, 0, 0, 4}),
       SameTitles,
       {"VTS_01_0.IFO has chapters of title 1 outside its chapter table"}},
      {"VtsIfoAndBupCut",
       Both([](const std::string& file) { return Cut(file, 2048); }, "VTS_02_0"),
       SetLeftOut,
       {"VTS_02_0.IFO is cut short", "VTS_02_0.BUP is cut short", "the titles of set 2 are left out"},
       2},
      {"VtsIfoAndBupProgramsOutOfOrder",
       Both([](const std::string& file) { return Put(file, 0x1000 + 0x18 + 0xFC, {0}); }, "VTS_01_0"),
       SetLeftOut,
       {"VTS_01_0.BUP has a program chain whose programs do not start at its cells in order",
        "the titles of set 1 are left out"},
       1},
      {"EveryTitleSetDamaged",
       [](const fs::path& videoTs) {
         // Twelve bytes are just the length of an identifier such as DVDVIDEO-VMG. VIDEO_TS.IFO
         // stays intact here, yet the disc is refused because no title set is left.
         for (const char* set : {"VTS_01_0", "VTS_02_0"})
           Both([](const std::string& file) { return Zero(file, 0, 12); }, set)(videoTs);
       },
       Refused,
       {"the titles of set 1 are left out", "the titles of set 2 are left out"}},
  };
  return damages;
}

// EnumDVDTitles selects the disc, and GetDVDTitle then takes only an index counted from 0. The
// records are copied out here so that they outlast the next disc's scan.
std::vector<zv::dvd::DvdTitleRecord> IntactTitles() {
  std::vector<zv::dvd::DvdTitleRecord> titles(static_cast<size_t>(zv::dvd::EnumDVDTitles(DvdFixture("dvd_ntsc"))));
  for (size_t i = 0; i < titles.size(); ++i) EXPECT_TRUE(zv::dvd::GetDVDTitle(static_cast<int>(i), titles[i]));
  return titles;
}

// The second way to a disc, through the engine's own reader. It reports only whether the address
// opens; no frame is asked for.
bool Opens(const std::string& address) {
  zv::engine::Decoder decoder;
  decoder.triggerEventInMainThread = false;
  return decoder.LoadFile(address);
}

class DVDDamaged : public ::testing::TestWithParam<Damage> {};

TEST_P(DVDDamaged, IsReadAroundOrRefused) {
  zvtest::LoadPlugin();
  // Has to come before the copy is scanned: the later GetDVDTitle calls name no disc and must
  // refer to the copy.
  const std::vector<zv::dvd::DvdTitleRecord> intact = IntactTitles();
  ASSERT_EQ(intact.size(), 3u);
  const Damage& damage = GetParam();
  DiscCopy copy(damage.name);
  damage.change(copy.VideoTs());
  // A failed ASSERT inside a Change leaves only that closure. Without this check the test would go
  // on with a disc that was not damaged as planned.
  if (HasFatalFailure()) return;

  const int count = zv::dvd::EnumDVDTitles(copy.Path());
  // The report is fetched without naming a disc, so it is taken straight after the scan it belongs
  // to.
  const std::string problems = zv::dvd::DVDSourceProblems();
  if (damage.says.empty()) {
    EXPECT_EQ(problems, "");
  } else {
    // rfind from position 0 can match only at the start, so the report must begin with the disc's
    // path.
    EXPECT_EQ(problems.rfind(copy.Path() + ": ", 0), 0u) << problems;
  }
  for (const std::string& text : damage.says) EXPECT_NE(problems.find(text), std::string::npos) << problems;

  if (damage.outcome == Refused) {
    // Accepts zero as well as a negative count, since either means there is no title to offer.
    EXPECT_LE(count, 0);
    zv::dvd::DvdTitleRecord record;
    EXPECT_FALSE(zv::dvd::GetDVDTitle(0, record));
    EXPECT_FALSE(Opens("opendvd:" + copy.Path()));
    return;
  }
  // Titles left out still count, so the numbers of the others do not shift. With set 1 damaged,
  // titles 1 and 2 fail and title 3 is still found at index 2.
  ASSERT_EQ(count, static_cast<int>(intact.size())) << problems;
  for (size_t i = 0; i < intact.size(); ++i) {
    SCOPED_TRACE(i + 1);
    // The set is taken from the intact record, because a title left out has no readable record of
    // its own.
    const bool leftOut = damage.outcome == SetLeftOut && intact[i].TitleSet == damage.set;
    zv::dvd::DvdTitleRecord record;
    ASSERT_EQ(zv::dvd::GetDVDTitle(static_cast<int>(i), record), !leftOut);
    if (!leftOut) {
      // Compares the whole record byte by byte, including entries past the stream counts, so a
      // backup must yield exactly what the original file gave.
      EXPECT_EQ(std::memcmp(&record, &intact[i], sizeof record), 0);
    }
    // The reader goes through the same checked files.
    EXPECT_EQ(Opens("opendvd:" + copy.Path() + "|Title=" + std::to_string(i + 1)), !leftOut);
  }
}

// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores and no duplicates. It also names the scratch directory.
INSTANTIATE_TEST_SUITE_P(Cases, DVDDamaged, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

zvtest::ProgramRun Cli(const std::string& arguments) {
  return zvtest::RunProgram(std::string(ZV_CLI) + " " + arguments);
}

TEST(DVDDamagedCli, RefusedDiscExitsOneAndSaysWhy) {
  DiscCopy copy("cli-refused");
  // Both only builds the Change; the second pair of parentheses applies it to the copy.
  Both([](const std::string& file) { return Cut(file, 2048); }, "VIDEO_TS")(copy.VideoTs());
  const std::string path = "'" + copy.Path() + "'";
  const zvtest::ProgramRun list = Cli("dvd list " + path);
  EXPECT_EQ(list.status, 1) << list.output;
  // Expects one unbroken text: the general message, the path on the next line, then the reasons
  // for the .IFO and .BUP joined by a semicolon. The declared 6144 bytes are three sectors, of
  // which the cut leaves one.
  EXPECT_NE(list.output.find("No DVD title(s) found. Maybe not a valid DVD.\n" + copy.Path() +
                             ": VIDEO_TS.IFO is cut short: 2048 bytes, its header declares 6144; VIDEO_TS.BUP is cut "
                             "short: 2048 bytes, its header declares 6144"),
            std::string::npos)
      << list.output;
  const zvtest::ProgramRun convert = Cli("dvd convert " + path + " --titles 1 --out '" + copy.Path() + "'");
  // The status is 1 for the unreadable disc, although title 1 does not exist either; a wrong title
  // number on a good disc gives 2.
  EXPECT_EQ(convert.status, 1) << convert.output;
  EXPECT_NE(convert.output.find("VIDEO_TS.IFO is cut short"), std::string::npos) << convert.output;
}

TEST(DVDDamagedCli, DamagedIfoIsReadThroughItsBackup) {
  DiscCopy copy("cli-backup");
  // Only the .IFO is cut, so the whole .BUP can take its place and the program must succeed while
  // still reporting the damage.
  Cut("VIDEO_TS.IFO", 2048)(copy.VideoTs());
  const zvtest::ProgramRun list = Cli("dvd list '" + copy.Path() + "'");
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("Title 3"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("VIDEO_TS.IFO is cut short: 2048 bytes, its header declares 6144; read from VIDEO_TS.BUP"),
            std::string::npos)
      << list.output;
  // Lies beside the disc folder, so the conversion adds nothing to the disc it reads.
  const std::string out = (fs::path(copy.Path()).parent_path() / "frame.raw").string();
  const zvtest::ProgramRun convert = Cli("-v error -i 'opendvd:" + copy.Path() +
                                         "|Title=3' -frames:v 1 -an -c:v rawvideo -f rawvideo -y '" + out + "'");
  EXPECT_EQ(convert.status, 0) << convert.output;
  // One frame with the colour planes at half width and height takes one and a half bytes per
  // pixel: 720 * 480 * 3 / 2 = 518400.
  EXPECT_EQ(fs::file_size(out), 720u * 480 * 3 / 2);
}

}  // namespace
