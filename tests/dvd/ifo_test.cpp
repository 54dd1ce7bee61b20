// The information file decoder over the fixture disc's own files, cut at
// every length and with every byte corrupted (the sanitizer build catches a
// read outside the bytes), and the child process the title scan runs in.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "dvd/plugin/DvdChild.h"
#include "dvd/plugin/DvdIfo.h"

namespace {

std::vector<uint8_t> FixtureFile(const std::string& name) {
  std::ifstream file(std::string(ZV_FIXTURE_DIR) + "/dvd_ntsc/VIDEO_TS/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What a decoded file promises its users: program maps rising within their
// chain's cells, titles within the disc's sets (chapter and program numbers
// are checked where they are used).
void ExpectConsistent(const zv::dvd::plugin::VtsInfo& info) {
  for (const zv::dvd::plugin::IfoPgc& pgc : info.pgcs) {
    int previous = 0;
    for (int first : pgc.programMap) {
      EXPECT_GT(first, previous);
      EXPECT_LE(first, static_cast<int>(pgc.cells.size()));
      previous = first;
    }
  }
}
void ExpectConsistent(const zv::dvd::plugin::VmgInfo& info) {
  for (const zv::dvd::plugin::IfoTitle& title : info.titles) {
    EXPECT_GE(title.titleSet, 1);
    EXPECT_LE(title.titleSet, info.titleSets);
  }
}

template <typename TInfo>
void SweepDamage(const std::string& name, bool (*decode)(std::span<const uint8_t>, TInfo&, std::string&)) {
  SCOPED_TRACE(name);
  const std::vector<uint8_t> intact = FixtureFile(name);
  ASSERT_GT(intact.size(), zv::dvd::plugin::IfoSectorSize);
  TInfo info;
  std::string reason;
  ASSERT_TRUE(decode(intact, info, reason)) << reason;
  for (size_t size = 0; size < intact.size(); ++size) {
    // A heap copy of exactly that length, so that the sanitizer sees a read past it.
    const std::vector<uint8_t> cut(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_FALSE(decode(cut, info, reason)) << "cut to " << size;
    ASSERT_FALSE(reason.empty());
  }
  std::vector<uint8_t> damaged = intact;
  for (size_t at = 0; at < intact.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      damaged[at] ^= flip;
      if (decode(damaged, info, reason)) ExpectConsistent(info);
      damaged[at] = intact[at];
      if (::testing::Test::HasFailure()) FAIL() << "byte " << at << " ^ " << int(flip);
    }
  }
}

TEST(DvdIfo, EveryCutIsRefusedAndEveryCorruptedByteDecodedOrRefused) {
  SweepDamage<zv::dvd::plugin::VmgInfo>("VIDEO_TS.IFO", &zv::dvd::plugin::ReadVmgInfo);
  SweepDamage<zv::dvd::plugin::VtsInfo>("VTS_01_0.IFO", &zv::dvd::plugin::ReadVtsInfo);
  SweepDamage<zv::dvd::plugin::VtsInfo>("VTS_02_0.IFO", &zv::dvd::plugin::ReadVtsInfo);
}

TEST(DvdIfo, IntactFilesDecodeAsAuthored) {
  zv::dvd::plugin::VmgInfo vmg;
  zv::dvd::plugin::VtsInfo vts;
  std::string reason;
  ASSERT_TRUE(zv::dvd::plugin::ReadVmgInfo(FixtureFile("VIDEO_TS.IFO"), vmg, reason)) << reason;
  EXPECT_EQ(vmg.titleSets, 2);
  ASSERT_EQ(vmg.titles.size(), 3u);
  EXPECT_EQ(vmg.titles[0].chapters, 3);
  EXPECT_EQ(vmg.titles[2].titleSet, 2);
  EXPECT_EQ(vmg.titles[2].titleInSet, 1);
  // The VMG's file is never a title set's, nor the other way round.
  EXPECT_FALSE(zv::dvd::plugin::ReadVtsInfo(FixtureFile("VIDEO_TS.IFO"), vts, reason));
  EXPECT_EQ(reason, "does not begin with DVDVIDEO-VTS");
  ASSERT_TRUE(zv::dvd::plugin::ReadVtsInfo(FixtureFile("VTS_01_0.IFO"), vts, reason)) << reason;
  EXPECT_EQ(vts.video.format, 0);
  ASSERT_EQ(vts.audio.size(), 2u);
  EXPECT_EQ(vts.audio[0].channels + 1, 6);
  EXPECT_EQ(vts.audio[1].language, 'f' << 8 | 'r');
  ASSERT_EQ(vts.titles.size(), 2u);
  EXPECT_EQ(vts.titles[0].size(), 3u);  // chapters at 0, 2 and 4 s
  ASSERT_EQ(vts.pgcs.size(), 2u);
  EXPECT_EQ(vts.pgcs[0].programMap, (std::vector<int>{1, 2, 3}));
}

struct ChildCase {
  const char* name;
  std::function<std::string()> work;
  bool ok;
  std::string answer;  // the bytes, or the failure
};

TEST(DvdChild, AnswersCrashesAndSilenceOfTheChild) {
  const ChildCase cases[] = {
      {"answers", [] { return std::string("titles"); }, true, "titles"},
      // Far more than a pipe holds at once.
      {"answers at length", [] { return std::string(1 << 20, 'x'); }, true, std::string(1 << 20, 'x')},
      {"dies of a bad address",
       [] {
         ::signal(SIGSEGV, SIG_DFL);  // as a plain build dies, not the sanitizer's report
         ::raise(SIGSEGV);
         return std::string();
       },
       false, "crashed (signal 11, Segmentation fault)"},
      {"aborts (a double free)", []() -> std::string { std::abort(); }, false, "crashed (signal 6, Aborted)"},
      {"exits", []() -> std::string { ::_exit(3); }, false, "ended with status 3"},
      {"throws", []() -> std::string { throw std::runtime_error("no"); }, false, "ended with status 1"},
      {"never answers",
       []() -> std::string {
         for (;;) ::pause();
       },
       false, "gave no answer in 1 s"},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.name);
    const zv::dvd::plugin::ChildAnswer answer = zv::dvd::plugin::RunInChild(c.work, 1);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(c.ok ? answer.bytes : answer.failure, c.answer);
  }
}

}  // namespace
