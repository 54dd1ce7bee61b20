// The per-picture deinterlacer: what it keeps, what it rebuilds, in place or
// not, and the formats it refuses.
#include <cstdlib>
#include <cstring>

#include "engine/Deinterlace.h"
#include "tests/support/TestSupport.h"

using namespace zv;
using namespace zv::engine;

namespace {

class DeinterlaceTest : public ::testing::Test {
 protected:
  // The ff:: entry points are null until the libraries are loaded, and the constructor of Image
  // already calls them, so this has to run before a test body creates one.
  void SetUp() override { zvtest::LoadMediaLibraries(DecoderLibraries); }
};

// A test picture with its own storage. bytes and rows give the used size of each plane, and the
// loops end at the first plane with no bytes, so a packed format is handled as one plane.
struct Image {
  Image(AVPixelFormat format, int width, int height) : format(format), width(width), height(height) {
    // Lines are laid out with an alignment of 32, so a row may be followed by padding. The check
    // is an EXPECT because an ASSERT cannot be used in a constructor.
    EXPECT_TRUE(buffer.Layout(picture, format, width, height, 32));
    ff::av_image_fill_linesizes(bytes, format, width);
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    // Negating before and after the shift rounds the chroma height up: for 37 rows at half height
    // it gives 19, where a plain shift gives 18 and would leave the last chroma row out.
    for (int p = 0; p < 4; ++p) rows[p] = (p == 1 || p == 2) ? -((-height) >> desc->log2_chroma_h) : height;
  }
  uint8_t* Row(int plane, int y) { return picture.data[plane] + y * picture.linesize[plane]; }
  // Only the used bytes of each row are compared, since the padding has no defined contents.
  bool SameAs(Image& other) {
    for (int p = 0; p < 4 && bytes[p]; ++p)
      for (int y = 0; y < rows[p]; ++y)
        if (std::memcmp(Row(p, y), other.Row(p, y), bytes[p]) != 0) return false;
    return true;
  }
  // The x passed to value counts bytes, not pixels: in RGB24 one pixel takes three calls.
  void Fill(int (*value)(int plane, int givenX, int givenY)) {
    for (int p = 0; p < 4 && bytes[p]; ++p)
      for (int y = 0; y < rows[p]; ++y)
        for (int x = 0; x < bytes[p]; ++x) Row(p, y)[x] = static_cast<uint8_t>(value(p, x, y));
  }
  AVPixelFormat format;
  int width, height;
  int bytes[4] = {};
  int rows[4] = {};
  PictureBuffer buffer;
  Picture picture;
};

}  // namespace

TEST_F(DeinterlaceTest, KeepsTheTopFieldAndSmoothsCombingAway) {
  Image comb(AV_PIX_FMT_YUV420P, 64, 48), out(AV_PIX_FMT_YUV420P, 64, 48);
  // Even luma rows are 100 and odd ones 200, the worst case of combing. Chroma is flat at 128.
  comb.Fill([](int plane, int, int y) { return plane ? 128 : (y % 2 ? 200 : 100); });
  ASSERT_EQ(DeinterlacePicture(out.picture, comb.picture, comb.format, 64, 48), 0);
  for (int y = 0; y < 48; ++y) {
    // Even rows must stay byte for byte. Odd rows 3 to 45 must come out as 100, the value of the
    // rows around them; rows 1 and 47, next to the edges, are not checked.
    if (y % 2 == 0) {
      EXPECT_EQ(std::memcmp(out.Row(0, y), comb.Row(0, y), 64), 0) << y;
    } else if (y > 1 && y < 47) {
      EXPECT_EQ(out.Row(0, y)[10], 100) << y;  // the bottom field follows the top one
    }
  }
  for (int y = 0; y < 24; ++y) EXPECT_EQ(out.Row(1, y)[5], 128);  // flat stays flat
}

TEST_F(DeinterlaceTest, InPlaceGivesWhatACopyGives) {
  for (AVPixelFormat format :
       {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB24, AV_PIX_FMT_NV12, AV_PIX_FMT_GRAY8}) {
    SCOPED_TRACE(format);
    // The odd height makes luma and, at 19 rows, subsampled chroma end on a top-field row, and 50
    // is not a multiple of the alignment.
    Image source(format, 50, 37), copy(format, 50, 37), inPlace(format, 50, 37);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::srand(3);
    source.Fill([](int, int, int) { return std::rand() & 255; });
    inPlace.Fill([](int, int, int) { return 0; });
    for (int p = 0; p < 4 && source.bytes[p]; ++p)
      for (int y = 0; y < source.rows[p]; ++y) std::memcpy(inPlace.Row(p, y), source.Row(p, y), source.bytes[p]);
    ASSERT_EQ(DeinterlacePicture(copy.picture, source.picture, format, 50, 37), 0);
    // Source and target are the same memory here. A row that is rebuilt from neighbours already
    // overwritten would differ from the copy.
    ASSERT_EQ(DeinterlacePicture(inPlace.picture, inPlace.picture, format, 50, 37), 0);
    EXPECT_TRUE(copy.SameAs(inPlace));
    // Without this, a function that changed nothing would pass the comparison above.
    EXPECT_FALSE(copy.SameAs(source));
  }
}

TEST_F(DeinterlaceTest, RefusesFormatsWhoseSamplesAreNotBytes) {
  for (AVPixelFormat format : {AV_PIX_FMT_RGB565LE, AV_PIX_FMT_PAL8, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_MONOWHITE,
                               AV_PIX_FMT_BGR8, AV_PIX_FMT_NONE}) {
    // All planes point at one real buffer with a plausible line size, so the format alone can be
    // the reason for the refusal.
    Picture any;
    uint8_t pixels[64 * 64 * 4] = {};
    any.data[0] = any.data[1] = any.data[2] = pixels;
    any.linesize[0] = any.linesize[1] = any.linesize[2] = 64;
    EXPECT_EQ(DeinterlacePicture(any, any, format, 16, 16), AVERROR(EINVAL)) << format;
  }
}
