// The per-picture deinterlacer: what it keeps, what it rebuilds, in place or
// not, and the formats it refuses.
#include <cstdlib>
#include <cstring>

#include "Deinterlace.h"
#include "TestSupport.h"

using namespace zv;

namespace {

class DeinterlaceTest : public ::testing::Test {
 protected:
  void SetUp() override { zvtest::LoadMediaLibraries(DecoderLibraries); }
};

struct TImage {
  TImage(AVPixelFormat AFormat, int AWidth, int AHeight) : Format(AFormat), Width(AWidth), Height(AHeight) {
    EXPECT_TRUE(Buffer.Layout(Picture, AFormat, AWidth, AHeight, 32));
    ff::av_image_fill_linesizes(Bytes, AFormat, AWidth);
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(AFormat);
    for (int p = 0; p < 4; ++p) Rows[p] = (p == 1 || p == 2) ? -((-AHeight) >> desc->log2_chroma_h) : AHeight;
  }
  uint8_t* Row(int APlane, int AY) { return Picture.Data[APlane] + AY * Picture.Linesize[APlane]; }
  bool SameAs(TImage& AOther) {
    for (int p = 0; p < 4 && Bytes[p]; ++p)
      for (int y = 0; y < Rows[p]; ++y)
        if (std::memcmp(Row(p, y), AOther.Row(p, y), Bytes[p]) != 0) return false;
    return true;
  }
  void Fill(int (*AValue)(int APlane, int AX, int AY)) {
    for (int p = 0; p < 4 && Bytes[p]; ++p)
      for (int y = 0; y < Rows[p]; ++y)
        for (int x = 0; x < Bytes[p]; ++x) Row(p, y)[x] = static_cast<uint8_t>(AValue(p, x, y));
  }
  AVPixelFormat Format;
  int Width, Height;
  int Bytes[4] = {};
  int Rows[4] = {};
  TPictureBuffer Buffer;
  TPicture Picture;
};

}  // namespace

TEST_F(DeinterlaceTest, KeepsTheTopFieldAndSmoothsCombingAway) {
  TImage comb(AV_PIX_FMT_YUV420P, 64, 48), out(AV_PIX_FMT_YUV420P, 64, 48);
  comb.Fill([](int plane, int, int y) { return plane ? 128 : (y % 2 ? 200 : 100); });
  ASSERT_EQ(DeinterlacePicture(out.Picture, comb.Picture, comb.Format, 64, 48), 0);
  for (int y = 0; y < 48; ++y) {
    if (y % 2 == 0) {
      EXPECT_EQ(std::memcmp(out.Row(0, y), comb.Row(0, y), 64), 0) << y;
    } else if (y > 1 && y < 47) {
      EXPECT_EQ(out.Row(0, y)[10], 100) << y;  // the bottom field follows the top one
    }
  }
  for (int y = 0; y < 24; ++y) EXPECT_EQ(out.Row(1, y)[5], 128);  // flat stays flat
}

TEST_F(DeinterlaceTest, InPlaceGivesWhatACopyGives) {
  for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB24, AV_PIX_FMT_NV12,
                               AV_PIX_FMT_GRAY8}) {
    SCOPED_TRACE(format);
    TImage source(format, 50, 37), copy(format, 50, 37), inPlace(format, 50, 37);
    std::srand(3);
    source.Fill([](int, int, int) { return std::rand() & 255; });
    inPlace.Fill([](int, int, int) { return 0; });
    for (int p = 0; p < 4 && source.Bytes[p]; ++p)
      for (int y = 0; y < source.Rows[p]; ++y) std::memcpy(inPlace.Row(p, y), source.Row(p, y), source.Bytes[p]);
    ASSERT_EQ(DeinterlacePicture(copy.Picture, source.Picture, format, 50, 37), 0);
    ASSERT_EQ(DeinterlacePicture(inPlace.Picture, inPlace.Picture, format, 50, 37), 0);
    EXPECT_TRUE(copy.SameAs(inPlace));
    EXPECT_FALSE(copy.SameAs(source));
  }
}

TEST_F(DeinterlaceTest, RefusesFormatsWhoseSamplesAreNotBytes) {
  for (AVPixelFormat format : {AV_PIX_FMT_RGB565LE, AV_PIX_FMT_PAL8, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_MONOWHITE,
                               AV_PIX_FMT_BGR8, AV_PIX_FMT_NONE}) {
    TPicture any;
    uint8_t pixels[64 * 64 * 4] = {};
    any.Data[0] = any.Data[1] = any.Data[2] = pixels;
    any.Linesize[0] = any.Linesize[1] = any.Linesize[2] = 64;
    EXPECT_EQ(DeinterlacePicture(any, any, format, 16, 16), AVERROR(EINVAL)) << format;
  }
}
