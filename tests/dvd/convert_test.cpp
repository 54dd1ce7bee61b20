// Conversions of DVD titles through zentravo-cli: its "dvd" mode (the DVD
// dialog's logic, one joined job of the main window's queue) and "opendvd:"
// inputs in engine mode; the outputs are read back with ffprobe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/dvd/DvdTestSupport.h"
#include "tests/support/Probe.h"
#include "tests/support/ProgramRun.h"

namespace {

using zvtest::DvdFixture;

// Runs zentravo-cli as a separate program and judges it by exit status, printed text and the media
// it writes. Tests of the dvd mode take the output's path from the printed text through Converted,
// while engine mode tests choose the file themselves. Lengths are mostly measured from frame count
// and rate through VideoSeconds.
const std::string PspProfile = "--profile 'Sony PSP MPEG-4 H264 Movie (*.mp4)'";
// What that profile builds for a DVD title, as an engine option text.
const std::string PspOptions =
    "-f psp -c:v libx264 -b:v 768k -level 21 -c:a aac -ac 2 -ar 44100 -b:a 128k -mbd 2 -coder 1 -cmp 2 -subcmp 2 "
    "-vf scale=480:272";

zvtest::ProgramRun Cli(const std::string& arguments) {
  return zvtest::RunProgram(std::string(ZV_CLI) + " " + arguments);
}

// Keeps the shell from acting on characters such as the | in an opendvd: address. The text must
// not hold a single quote itself, which would end the quoting early.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Seconds of the video stream by its frame count and rate.
double VideoSeconds(const zvtest::ProbeResult& probe) {
  zvtest::ProbeResult::Fields video = probe.Stream("video");
  int num = 0, den = 1;
  // The rate is a fraction such as 30000/1001. The -1 for an unreadable or non-positive one lies
  // far from the expected lengths, so the caller's check fails.
  if (std::sscanf(video["r_frame_rate"].c_str(), "%d/%d", &num, &den) != 2 || num <= 0) return -1;
  // 180 frames at 30000/1001 give 180 * 1001 / 30000 = 6.006 s.
  return probe.Frames("video") * static_cast<double>(den) / num;
}

class DVDConvert : public ::testing::Test {
 protected:
  zvtest::ScratchDir dir_{"dvd-convert"};
};

TEST_F(DVDConvert, ListShowsTheTitles) {
  const zvtest::ProgramRun run = Cli("dvd list " + Quoted(DvdFixture("dvd_ntsc")));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Title 1"), std::string::npos);
  EXPECT_NE(run.output.find("6.00 sec"), std::string::npos);
  EXPECT_NE(run.output.find("0x80 English AC-3 5.1, 0x81 French AC-3 2ch"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("subtitle ids: 0x20 English"), std::string::npos);
  EXPECT_NE(run.output.find("Title 3"), std::string::npos);

  // A disc without titles exits with 1; the two wrong arguments below exit with 2.
  const zvtest::ProgramRun bad = Cli("dvd list " + Quoted(DvdFixture("bad_empty")));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("No DVD title(s) found. Maybe not a valid DVD."), std::string::npos);
  const zvtest::ProgramRun missing =
      Cli("dvd convert " + Quoted(DvdFixture("dvd_ntsc")) + " --titles 4 --out " + Quoted(dir_.Path().string()));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("Title 4 does not exist"), std::string::npos) << missing.output;
  const zvtest::ProgramRun noProfile = Cli("dvd convert " + Quoted(DvdFixture("dvd_ntsc")) +
                                           " --titles 1 --profile Nothing --out " + Quoted(dir_.Path().string()));
  EXPECT_EQ(noProfile.status, 2);
  EXPECT_NE(noProfile.output.find("no profile \"Nothing\""), std::string::npos) << noProfile.output;
}

// The output the queue reports for the run.
std::string Converted(const zvtest::ProgramRun& run) {
  // The slash limits the match to an absolute path, and rfind takes the last such report.
  const size_t at = run.output.rfind("converted /");
  if (at == std::string::npos) return "";
  // Skips the ten characters of "converted " but keeps the path's slash. Without a newline after
  // it, the length is larger than what remains and substr stops at the end of the output.
  const size_t start = at + std::string("converted ").size();
  return run.output.substr(start, run.output.find('\n', start) - start);
}

TEST_F(DVDConvert, TitleToPspKeepsItsLength) {
  const zvtest::ProgramRun run = Cli("dvd convert " + Quoted(DvdFixture("dvd_ntsc")) + " --titles 1 " + PspProfile +
                                     " --out " + Quoted(dir_.Path().string()));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string out = Converted(run);
  EXPECT_EQ(out, dir_ / "DVD.mp4");  // named after the volume box
  const zvtest::ProbeResult probe = zvtest::Probe(out);
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.Stream("video")["codec_name"], "h264");
  EXPECT_EQ(probe.Stream("audio")["channels"], "2");
  // Allows one frame at 29.97 per second, about 0.033 s.
  EXPECT_NEAR(VideoSeconds(probe), 6.0, 1.0 / 29.97 + 1e-6);
}

TEST_F(DVDConvert, TwoTitlesMakeOneOutputOfTheirSummedLength) {
  const zvtest::ProgramRun run = Cli("dvd convert " + Quoted(DvdFixture("dvd_ntsc")) + " --titles 1,2 --audio 0x81 " +
                                     PspProfile + " --out " + Quoted(dir_.Path().string()));
  ASSERT_EQ(run.status, 0) << run.output;
  // Title 1 lasts 6 s, so title 2 adds 3 s.
  EXPECT_NE(run.output.find("2 title(s), 9.00 s"), std::string::npos) << run.output;
  const std::string out = Converted(run);
  // First and last match coincide when the word is printed once; a job for each title would print
  // it twice.
  EXPECT_EQ(run.output.find("converted "), run.output.rfind("converted ")) << "one job: " << run.output;
  const zvtest::ProbeResult probe = zvtest::Probe(out);
  ASSERT_TRUE(probe.ok);
  EXPECT_NEAR(VideoSeconds(probe), 9.0, 0.1);
  EXPECT_NEAR(probe.Duration(), 9.0, 0.15);
}

TEST_F(DVDConvert, ChaptersTwoToThreeOnly) {
  const std::string out = dir_ / "chapters.mp4";
  const zvtest::ProgramRun run =
      Cli("-v error -i " + Quoted("opendvd:" + DvdFixture("dvd_ntsc") + "|FromChapter=2,ToChapter=3") + " " +
          PspOptions + " -y " + Quoted(out));
  ASSERT_EQ(run.status, 0) << run.output;
  // lsdvd: chapter 2 lasts 2.4 s, chapter 3 1.8 s.
  EXPECT_NEAR(VideoSeconds(zvtest::Probe(out)), 4.2, 0.1);
}

TEST_F(DVDConvert, SubtitleIsDrawnIn) {
  // Writes the frame at 2 s as gray, one byte per pixel, so the file holds 720 * 480 = 345600
  // bytes and pixel (x, y) is at y * 720 + x.
  auto luma = [this](const std::string& subtitle) {
    const std::string out = dir_ / ("frame" + subtitle + ".gray");
    const zvtest::ProgramRun run =
        Cli("-v error -i " + Quoted("opendvd:" + DvdFixture("dvd_ntsc") + "|SubtitleID=" + subtitle) +
            " -ss 2 -frames:v 1 -an -c:v rawvideo -pix_fmt gray -f rawvideo -y " + Quoted(out));
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<uint8_t> data(720 * 480);
    FILE* file = std::fopen(out.c_str(), "rb");
    const size_t got = file ? std::fread(data.data(), 1, data.size(), file) : 0;
    if (file) std::fclose(file);
    // A missing or short file fails here; the unread part of data stays zero.
    EXPECT_EQ(got, data.size());
    return data;
  };
  // The address takes the id in decimal: 32 is 0x20, the English subtitle, and 0 selects none.
  const std::vector<uint8_t> with = luma("32"), without = luma("0");
  // Column 360 of row 410, low in the middle of the picture, must be nearly white where the
  // subtitle is drawn.
  EXPECT_GT(with[410 * 720 + 360], 250);
  EXPECT_NE(with[410 * 720 + 360], without[410 * 720 + 360]);
  // A pixel near the top left corner must be the same in both frames, so drawing the subtitle
  // leaves it alone.
  EXPECT_EQ(with[50 * 720 + 50], without[50 * 720 + 50]);
}

}  // namespace
