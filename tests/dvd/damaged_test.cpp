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

#include "DvdTestSupport.h"
#include "FFDecode.h"

namespace {

namespace fs = std::filesystem;
using zvtest::DvdFixture;

// Changes to a file of the copy's VIDEO_TS folder.
using TChange = std::function<void(const fs::path& AVideoTs)>;

TChange Cut(const std::string& AFile, uintmax_t ASize) {
  return [=](const fs::path& AVideoTs) { fs::resize_file(AVideoTs / AFile, ASize); };
}

TChange Put(const std::string& AFile, std::streamoff AAt, std::vector<uint8_t> ABytes) {
  return [=](const fs::path& AVideoTs) {
    std::fstream file(AVideoTs / AFile, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.seekp(AAt)) << AFile;
    ASSERT_TRUE(file.write(reinterpret_cast<const char*>(ABytes.data()), static_cast<std::streamsize>(ABytes.size())));
  };
}

TChange Zero(const std::string& AFile, std::streamoff AAt, size_t ACount) {
  return Put(AFile, AAt, std::vector<uint8_t>(ACount, 0));
}

TChange Remove(const std::string& AFile) {
  return [=](const fs::path& AVideoTs) { ASSERT_TRUE(fs::remove(AVideoTs / AFile)); };
}

TChange Both(const std::function<TChange(const std::string&)>& AChange, const std::string& ASet) {
  return [=](const fs::path& AVideoTs) {
    AChange(ASet + ".IFO")(AVideoTs);
    AChange(ASet + ".BUP")(AVideoTs);
  };
}

// A copy of the fixture disc: its information files copied, its video files
// linked.
class TDiscCopy {
 public:
  explicit TDiscCopy(const std::string& AName) : FDir("damaged-" + AName) {
    const fs::path source = fs::path(DvdFixture("dvd_ntsc")) / "VIDEO_TS";
    fs::create_directories(VideoTs());
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
      const fs::path target = VideoTs() / entry.path().filename();
      if (entry.path().extension() == ".VOB")
        fs::create_symlink(entry.path(), target);
      else
        fs::copy_file(entry.path(), target);
    }
  }
  std::string Path() const { return (FDir.Path() / "disc").string(); }
  fs::path VideoTs() const { return FDir.Path() / "disc" / "VIDEO_TS"; }

 private:
  zvtest::TScratchDir FDir;
};

enum TOutcome { SameTitles, SetLeftOut, Refused };

struct TDamage {
  const char* Name;
  TChange Change;
  TOutcome Outcome;
  std::vector<std::string> Says;  // in the problems the plug-in reports
  int Set = 0;                    // the set left out
};

// dvd_ntsc: titles 1 and 2 in set 1, title 3 in set 2; VIDEO_TS.IFO has its
// title table in sector 1; VTS_01_0.IFO its chapter table in sector 1, its
// program chain table in sector 2 with the first chain at byte 0x18, whose
// program map sits at 0xFC and cells at 0x100 within it.
// Test names and failures show the case's name, not its bytes.
void PrintTo(const TDamage& ADamage, std::ostream* AOut) { *AOut << ADamage.Name; }

const std::vector<TDamage>& Damages() {
  static const std::vector<TDamage> damages = {
      {"VmgIfoCutToOneSector", Cut("VIDEO_TS.IFO", 2048), SameTitles,
       {"VIDEO_TS.IFO is cut short: 2048 bytes, its header declares 6144", "read from VIDEO_TS.BUP"}},
      {"VmgIfoHeaderZeroed", Zero("VIDEO_TS.IFO", 0, 2048), SameTitles,
       {"VIDEO_TS.IFO does not begin with DVDVIDEO-VMG", "read from VIDEO_TS.BUP"}},
      {"VmgIfoMissing", Remove("VIDEO_TS.IFO"), SameTitles, {"VIDEO_TS.IFO is missing; read from VIDEO_TS.BUP"}},
      {"VmgInformationSizeHuge", Put("VIDEO_TS.IFO", 0x1C, {0x7F, 0xFF, 0xFF, 0xFF}), SameTitles,
       {"VIDEO_TS.IFO has a header that declares 4398046511104 bytes; read from VIDEO_TS.BUP"}},
      // What lies past the declared information is not read: nothing to say.
      {"VmgIfoAndBupWithJunkBeyond", Both([](const std::string& AFile) { return Cut(AFile, 40u << 20); }, "VIDEO_TS"),
       SameTitles, {}},
      {"VmgTitleTablePointerHuge", Put("VIDEO_TS.IFO", 0xC4, {0x7F, 0xFF, 0xFF, 0xFF}), SameTitles,
       {"VIDEO_TS.IFO has its title table outside the file"}},
      {"VmgTitleCountHuge", Put("VIDEO_TS.IFO", 0x800, {0xFF, 0xFF}), SameTitles,
       {"VIDEO_TS.IFO has 65535 entries in its title table"}},
      {"VmgTitleTableEndHuge", Put("VIDEO_TS.IFO", 0x804, {0xFF, 0xFF, 0xFF, 0xF0}), SameTitles,
       {"VIDEO_TS.IFO has its title table running past the end of the file"}},
      {"VmgTitleNamesMissingSet", Put("VIDEO_TS.IFO", 0x800 + 8 + 6, {9}), SameTitles,
       {"VIDEO_TS.IFO names title set 9 for title 1 of 2 sets"}},
      {"VmgIfoAndBupCut", Both([](const std::string& AFile) { return Cut(AFile, 2048); }, "VIDEO_TS"), Refused,
       {"VIDEO_TS.IFO is cut short", "VIDEO_TS.BUP is cut short"}},
      {"VmgIfoAndBupZeroed", Both([](const std::string& AFile) { return Zero(AFile, 0, 6144); }, "VIDEO_TS"), Refused,
       {"VIDEO_TS.IFO does not begin with DVDVIDEO-VMG; VIDEO_TS.BUP does not begin with DVDVIDEO-VMG"}},
      {"VmgIfoAndBupEmpty", Both([](const std::string& AFile) { return Cut(AFile, 0); }, "VIDEO_TS"), Refused,
       {"VIDEO_TS.IFO is empty or cut short within its first sector; VIDEO_TS.BUP is empty"}},
      {"VtsIfoCutToOneSector", Cut("VTS_01_0.IFO", 2048), SameTitles,
       {"VTS_01_0.IFO is cut short: 2048 bytes, its header declares 12288", "read from VTS_01_0.BUP"}},
      {"VtsProgramChainTablePointerHuge", Put("VTS_01_0.IFO", 0xCC, {0xFF, 0xFF, 0xFF, 0xFF}), SameTitles,
       {"VTS_01_0.IFO has its program chain table outside the file"}},
      {"VtsCellsOutsideTheirTable", Put("VTS_01_0.IFO", 0x1000 + 0x18 + 0xE8, {0xFF, 0xFF}), SameTitles,
       {"VTS_01_0.IFO has a program chain whose programs or cells lie outside its table"}},
      {"VtsAudioCountHuge", Put("VTS_01_0.IFO", 0x202, {0, 200}), SameTitles,
       {"VTS_01_0.IFO counts 200 audio and 1 subtitle streams"}},
      {"VtsChaptersBeforeTheirTable", Put("VTS_01_0.IFO", 0x808, {0, 0, 0, 4}), SameTitles,
       {"VTS_01_0.IFO has chapters of title 1 outside its chapter table"}},
      {"VtsIfoAndBupCut", Both([](const std::string& AFile) { return Cut(AFile, 2048); }, "VTS_02_0"), SetLeftOut,
       {"VTS_02_0.IFO is cut short", "VTS_02_0.BUP is cut short", "the titles of set 2 are left out"}, 2},
      {"VtsIfoAndBupProgramsOutOfOrder",
       Both([](const std::string& AFile) { return Put(AFile, 0x1000 + 0x18 + 0xFC, {0}); }, "VTS_01_0"), SetLeftOut,
       {"VTS_01_0.BUP has a program chain whose programs do not start at its cells in order",
        "the titles of set 1 are left out"}, 1},
      {"EveryTitleSetDamaged",
       [](const fs::path& AVideoTs) {
         for (const char* set : {"VTS_01_0", "VTS_02_0"})
           Both([](const std::string& AFile) { return Zero(AFile, 0, 12); }, set)(AVideoTs);
       },
       Refused, {"the titles of set 1 are left out", "the titles of set 2 are left out"}},
  };
  return damages;
}

std::vector<zv::TDVDTitleRecord> IntactTitles() {
  std::vector<zv::TDVDTitleRecord> titles(static_cast<size_t>(zv::EnumDVDTitles(DvdFixture("dvd_ntsc"))));
  for (size_t i = 0; i < titles.size(); ++i) EXPECT_TRUE(zv::GetDVDTitle(static_cast<int>(i), titles[i]));
  return titles;
}

bool Opens(const std::string& AAddress) {
  zv::TFFDecoder decoder;
  decoder.TriggerEventInMainThread = false;
  return decoder.LoadFile(AAddress);
}

class DVDDamaged : public ::testing::TestWithParam<TDamage> {};

TEST_P(DVDDamaged, IsReadAroundOrRefused) {
  zvtest::LoadPlugin();
  const std::vector<zv::TDVDTitleRecord> intact = IntactTitles();
  ASSERT_EQ(intact.size(), 3u);
  const TDamage& damage = GetParam();
  TDiscCopy copy(damage.Name);
  damage.Change(copy.VideoTs());
  if (HasFatalFailure()) return;

  const int count = zv::EnumDVDTitles(copy.Path());
  const std::string problems = zv::DVDSourceProblems();
  if (damage.Says.empty()) {
    EXPECT_EQ(problems, "");
  } else {
    EXPECT_EQ(problems.rfind(copy.Path() + ": ", 0), 0u) << problems;
  }
  for (const std::string& text : damage.Says) EXPECT_NE(problems.find(text), std::string::npos) << problems;

  if (damage.Outcome == Refused) {
    EXPECT_LE(count, 0);
    zv::TDVDTitleRecord record;
    EXPECT_FALSE(zv::GetDVDTitle(0, record));
    EXPECT_FALSE(Opens("opendvd:" + copy.Path()));
    return;
  }
  ASSERT_EQ(count, static_cast<int>(intact.size())) << problems;
  for (size_t i = 0; i < intact.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const bool leftOut = damage.Outcome == SetLeftOut && intact[i].TitleSet == damage.Set;
    zv::TDVDTitleRecord record;
    ASSERT_EQ(zv::GetDVDTitle(static_cast<int>(i), record), !leftOut);
    if (!leftOut) {
      EXPECT_EQ(std::memcmp(&record, &intact[i], sizeof record), 0);
    }
    // The reader goes through the same checked files.
    EXPECT_EQ(Opens("opendvd:" + copy.Path() + "|Title=" + std::to_string(i + 1)), !leftOut);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DVDDamaged, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<TDamage>& AInfo) { return std::string(AInfo.param.Name); });

struct TRun {
  int Status;
  std::string Output;
};

TRun Cli(const std::string& AArguments) {
  TRun run{-1, ""};
  FILE* pipe = popen((std::string(ZV_CLI) + " " + AArguments + " 2>&1").c_str(), "r");
  char buffer[1024];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) run.Output += buffer;
  if (pipe) {
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

TEST(DVDDamagedCli, RefusedDiscExitsOneAndSaysWhy) {
  TDiscCopy copy("cli-refused");
  Both([](const std::string& AFile) { return Cut(AFile, 2048); }, "VIDEO_TS")(copy.VideoTs());
  const std::string path = "'" + copy.Path() + "'";
  const TRun list = Cli("dvd list " + path);
  EXPECT_EQ(list.Status, 1) << list.Output;
  EXPECT_NE(list.Output.find("No DVD title(s) found. Maybe not a valid DVD.\n" + copy.Path() +
                             ": VIDEO_TS.IFO is cut short: 2048 bytes, its header declares 6144; VIDEO_TS.BUP is cut "
                             "short: 2048 bytes, its header declares 6144"),
            std::string::npos)
      << list.Output;
  const TRun convert = Cli("dvd convert " + path + " --titles 1 --out '" + copy.Path() + "'");
  EXPECT_EQ(convert.Status, 1) << convert.Output;
  EXPECT_NE(convert.Output.find("VIDEO_TS.IFO is cut short"), std::string::npos) << convert.Output;
}

TEST(DVDDamagedCli, DamagedIfoIsReadThroughItsBackup) {
  TDiscCopy copy("cli-backup");
  Cut("VIDEO_TS.IFO", 2048)(copy.VideoTs());
  const TRun list = Cli("dvd list '" + copy.Path() + "'");
  ASSERT_EQ(list.Status, 0) << list.Output;
  EXPECT_NE(list.Output.find("Title 3"), std::string::npos) << list.Output;
  EXPECT_NE(list.Output.find("VIDEO_TS.IFO is cut short: 2048 bytes, its header declares 6144; read from VIDEO_TS.BUP"),
            std::string::npos)
      << list.Output;
  const std::string out = (fs::path(copy.Path()).parent_path() / "frame.raw").string();
  const TRun convert = Cli("-v error -i 'opendvd:" + copy.Path() +
                           "|Title=3' -frames:v 1 -an -c:v rawvideo -f rawvideo -y '" + out + "'");
  EXPECT_EQ(convert.Status, 0) << convert.Output;
  EXPECT_EQ(fs::file_size(out), 720u * 480 * 3 / 2);
}

}  // namespace
