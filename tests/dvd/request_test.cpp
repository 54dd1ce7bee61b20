// The DVD reader's address parsing, timestamp rule, remix and subtitle
// drawing, checked without a disc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvd/plugin/DvdRequest.h"
#include "dvd/plugin/ReaderMath.h"

namespace {

using zv::dvd::plugin::TitleRequest;

struct AddressCase {
  const char* address;
  std::string path;
  int title, from, to, audio, subtitle, channels;
  uint32_t flags;
};

TEST(DvdAddress, KeysDefaultsAndPaths) {
  const AddressCase cases[] = {
      // Only a drive: every default, and the drive gets its separator.
      {"opendvd:D:", "D:/", 1, 1, 99, 128, 0, 0, 0},
      // Keys in any letter case; the path loses one trailing separator.
      {"opendvd:/media/dvd/|title=3,FROMCHAPTER=2,ToChapter=5,audioid=129,SubtitleID=33,audiochannels=2,"
       "DEINTERLACE=1,disablevideo=7",
       "/media/dvd", 3, 2, 5, 129, 33, 2, 0x101},
      // The names the dialog writes.
      {"opendvd:/dvd|Title=3,FromChapter=1,ToChapter=12,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0,"
       "DisableVideo=0",
       "/dvd", 3, 1, 12, 128, 0, 2, 0},
      // Leading digits or 0; unknown keys and pairs without "=" are ignored.
      {"opendvd:/dvd|Title=12abc,FromChapter=junk,Colour=5,ToChapter=,nothing,AudioID=-3", "/dvd", 12, 0, 0, 0, 0, 0,
       0},
      // No prefix: the whole text is path and parameters.
      {"/dvd|Title=2", "/dvd", 2, 1, 99, 128, 0, 0, 0},
      // Deinterlace keeps its low byte; DisableVideo=0 clears bit 8 again.
      {"opendvd:/dvd|DisableVideo=1,Deinterlace=300,DisableVideo=0", "/dvd", 1, 1, 99, 128, 0, 0, 44},
      {"opendvd:\\\\server\\dvd\\", "\\\\server\\dvd", 1, 1, 99, 128, 0, 0, 0},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.address);
    TitleRequest r;
    ASSERT_TRUE(zv::dvd::plugin::ParseOpenDvdAddress(c.address, r));
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.fromChapter, c.from);
    EXPECT_EQ(r.toChapter, c.to);
    EXPECT_EQ(r.audioID, c.audio);
    EXPECT_EQ(r.subtitleID, c.subtitle);
    EXPECT_EQ(r.audioChannels, c.channels);
    EXPECT_EQ(r.flags, c.flags);
  }
}

TEST(DvdAddress, PathLongerThan255IsRefused) {
  TitleRequest r;
  EXPECT_TRUE(zv::dvd::plugin::ParseOpenDvdAddress("opendvd:/" + std::string(254, 'a') + "|Title=2", r));
  EXPECT_EQ(r.path.size(), 255u);
  EXPECT_FALSE(zv::dvd::plugin::ParseOpenDvdAddress("opendvd:/" + std::string(299, 'a') + "|Title=2", r));
  EXPECT_FALSE(zv::dvd::plugin::ParseDveAddress("dve:1,1,2,/" + std::string(299, 'a'), r));
}

TEST(DvdAddress, DveAddressRoundTrip) {
  TitleRequest r;
  r.path = "/media/a,b";  // a comma in the path stays in the path
  r.title = 2;
  r.fromChapter = 3;
  r.toChapter = 4;
  EXPECT_EQ(zv::dvd::plugin::DveAddress(r), "dve:2,3,4,/media/a,b");
  TitleRequest back;
  ASSERT_TRUE(zv::dvd::plugin::ParseDveAddress(zv::dvd::plugin::DveAddress(r), back));
  EXPECT_EQ(back.path, r.path);
  EXPECT_EQ(back.title, 2);
  EXPECT_EQ(back.fromChapter, 3);
  EXPECT_EQ(back.toChapter, 4);
  EXPECT_FALSE(zv::dvd::plugin::ParseDveAddress("dve:1,2", back));
}

// Times in 100 ns units; the output time of each packet is time - offset.
TEST(DvdTimeline, JumpsAboveThreeSecondsLeaveFortyMilliseconds) {
  struct {
    const char* name;
    std::vector<int64_t> times;
    std::vector<int64_t> out;
  } const cases[] = {
      {"forward 10 s", {5000000, 5400000, 105400000, 105800000}, {5000000, 5400000, 5800000, 6200000}},
      {"back 10 s", {105000000, 105400000, 5400000, 5800000}, {105000000, 105400000, 105800000, 106200000}},
      {"2.9 s is kept", {0, 29000000, 29400000}, {0, 29000000, 29400000}},
      {"exactly 3 s is kept", {0, 30000000}, {0, 30000000}},
      {"interleaved streams",
       {10000000, 9500000, 10400000, 110000000, 109500000},
       {10000000, 9500000, 10400000, 10800000, 10300000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zv::dvd::plugin::Timeline timeline;
    for (size_t i = 0; i < c.times.size(); ++i) EXPECT_EQ(c.times[i] - timeline.Add(c.times[i]), c.out[i]) << i;
  }
}

TEST(DvdTimeline, AfterASeekOnlyAStaleOffsetIsReplaced) {
  zv::dvd::plugin::Timeline timeline;
  timeline.Add(10000000);
  timeline.Add(110000000);  // a jump: offset 99.6 s
  timeline.Resync(30000000);
  // Landing 0.4 s from the target: the offset holds.
  EXPECT_EQ(130000000 - timeline.Add(130000000), 30400000);
  // Landing before the jump, seen from behind it: placed at the target.
  timeline.Resync(20000000);
  EXPECT_EQ(20000000 - timeline.Add(20000000), 20000000);
  EXPECT_EQ(20400000 - timeline.Add(20400000), 20400000);
}

TEST(DvdRemix, SumHalvedClampedIntoEveryChannel) {
  // Two frames of six channels: a plain sum, and one beyond the 16-bit range.
  const int16_t six[] = {1000, 2000, 3000, -500, 100, 7, 30000, 30000, 30000, 30000, -10, 0};
  int16_t out[4];
  zv::dvd::plugin::RemixFrames(six, 2, 6, out, 2);
  EXPECT_EQ(out[0], (1000 + 2000 + 3000 - 500 + 100 + 7) / 2);
  EXPECT_EQ(out[1], out[0]);
  EXPECT_EQ(out[2], 32767);
  EXPECT_EQ(out[3], 32767);
  const int16_t low[] = {-30000, -30000, -30000, -30000, -30000, -30000};
  zv::dvd::plugin::RemixFrames(low, 1, 6, out, 2);
  EXPECT_EQ(out[0], -32768);
  // One channel is not halved; odd sums truncate toward zero.
  const int16_t mono[] = {-301};
  zv::dvd::plugin::RemixFrames(mono, 1, 1, out, 2);
  EXPECT_EQ(out[0], -301);
  const int16_t pair[] = {-3, 0};
  zv::dvd::plugin::RemixFrames(pair, 1, 2, out, 1);
  EXPECT_EQ(out[0], -1);
}

TEST(DvdSubtitle, DrawnWithOpacityAndClippedToThePicture) {
  constexpr int W = 8, H = 4;
  std::vector<uint8_t> y(W * H, 100), u(W / 2 * H / 2, 128), v(W / 2 * H / 2, 128);
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  const int linesizes[3] = {W, W / 2, W / 2};
  zv::dvd::plugin::SubtitlePicture picture;
  picture.start = 0;
  picture.end = 10;
  zv::dvd::plugin::SubtitleRect& rect = picture.rects.emplace_back();
  rect.x = 6;  // half of it lies right of the picture
  rect.y = 0;
  rect.width = 4;
  rect.height = 2;
  rect.index = {0, 1, 2, 2, 0, 1, 2, 2};
  zv::dvd::plugin::SetPaletteEntry(rect, 0, 0x00FFFFFF);  // transparent
  zv::dvd::plugin::SetPaletteEntry(rect, 1, 0xFFFFFFFF);  // opaque white
  zv::dvd::plugin::SetPaletteEntry(rect, 2, 0xFF000000);  // opaque black, outside
  EXPECT_EQ(rect.paletteY[1], 235);
  EXPECT_EQ(rect.paletteY[2], 16);
  zv::dvd::plugin::DrawSubtitle(picture, planes, linesizes, W, H);
  EXPECT_EQ(y[6], 100);  // transparent entry
  EXPECT_EQ(y[7], 235);  // white
  EXPECT_EQ(y[W + 7], 235);
  EXPECT_EQ(y[2 * W + 7], 100);  // below the rect
  EXPECT_EQ(u[3], 128);          // the block's top-left pixel is transparent
  EXPECT_TRUE(picture.Shows(0));
  EXPECT_FALSE(picture.Shows(10));
}

}  // namespace
