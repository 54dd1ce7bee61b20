// Pictures to RGB bitmaps and back: formats per depth, the direct path,
// round trips and failures.
#include <cstring>
#include <stdexcept>

#include "engine/FormatConverter.h"
#include "tests/support/TestSupport.h"

using namespace zv;
using namespace zv::engine;

namespace {

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override { zvtest::LoadMediaLibraries(DecoderLibraries); }
};

// A picture in a buffer of its own; rows aligned as align says.
struct OwnedPicture {
  // A failed layout is recorded with EXPECT because ASSERT returns from the function, which a
  // constructor does not allow.
  OwnedPicture(AVPixelFormat format, int width, int height, int align = 32)
      : format(format), width(width), height(height) {
    EXPECT_TRUE(buffer.Layout(picture, format, width, height, align));
  }
  uint8_t* Row(int plane, int y) { return picture.data[plane] + y * picture.linesize[plane]; }
  AVPixelFormat format;
  int width, height;
  PictureBuffer buffer;
  Picture picture;
};

// Top half red, bottom half blue (limited-range YUV 4:2:0).
OwnedPicture RedOverBlue(int width, int height) {
  OwnedPicture p(AV_PIX_FMT_YUV420P, width, height);
  // The values are in plane order Y, U, V, so each plane is filled with its own entry of the two
  // colours.
  const uint8_t red[3] = {81, 90, 240}, blue[3] = {41, 240, 110};
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma planes have half the size, rounded up for odd dimensions. At 318x240 they are
    // 159x120, so the colour changes at luma row 120 and chroma row 60, which is the same height
    // in the picture.
    const int w = plane ? (width + 1) / 2 : width, h = plane ? (height + 1) / 2 : height;
    for (int y = 0; y < h; ++y) std::memset(p.Row(plane, y), y < h / 2 ? red[plane] : blue[plane], w);
  }
  return p;
}

struct Rgb {
  int r, g, b;
};

// Reads a pixel of each bitmap depth as 8-bit channels.
Rgb PixelAt(const Bitmap& bitmap, int x, int y) {
  // Multiplying before dividing gives the byte offset: pixel 10 at 16 bits starts at byte 20. The
  // 16-bit depths are read as two bytes, low byte first; at 24 and 32 bits v is not used.
  const uint8_t* p = bitmap.ScanLine(y) + x * bitmap.BitsPixel() / 8;
  const int v = p[0] | (bitmap.BitsPixel() == 16 ? p[1] << 8 : 0);
  // The switch goes by PixelFormat because the 15-bit and 16-bit layouts both report 16 from
  // BitsPixel.
  switch (bitmap.PixelFormat()) {
    case PixelFormat::pf8bit:
      // Red sits in the low three bits, green in the next three and blue in the top two. Each
      // channel is scaled so that its largest value becomes 255: for v = 192 red and green are 0
      // and blue is 3 * 255 / 3 = 255.
      return {(v & 7) * 255 / 7, (v >> 3 & 7) * 255 / 7, (v >> 6) * 255 / 3};
    case PixelFormat::pf15bit:
      return {(v & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v >> 10 & 31) * 255 / 31};
    case PixelFormat::pf16bit:
      return {(v & 31) * 255 / 31, (v >> 5 & 63) * 255 / 63, (v >> 11) * 255 / 31};
    default:
      // Bytes in memory run blue, green, red, so the order is turned round here. A fourth byte at
      // 32 bits is ignored.
      return {p[2], p[1], p[0]};
  }
}

}  // namespace

TEST_F(ConverterTest, BitsPixelChoosesTheBitmapAndLibraryFormats) {
  // bits is what the caller asks for and stored is what BitsPixel reports afterwards; they differ
  // only for 15, which takes 16 bits of storage.
  struct {
    int bits, stored;
    AVPixelFormat pixFmt;
    PixelFormat format;
  } const cases[] = {
      {8, 8, AV_PIX_FMT_BGR8, PixelFormat::pf8bit},        {15, 16, AV_PIX_FMT_BGR555LE, PixelFormat::pf15bit},
      {16, 16, AV_PIX_FMT_BGR565LE, PixelFormat::pf16bit}, {24, 24, AV_PIX_FMT_BGR24, PixelFormat::pf24bit},
      {32, 32, AV_PIX_FMT_BGRA, PixelFormat::pf32bit},
  };
  FormatConverter converter;
  // A converter that was never told a depth works at 24 bits.
  EXPECT_EQ(converter.BitsPixel(), 24);
  EXPECT_EQ(converter.DstPixFmt(), AV_PIX_FMT_BGR24);
  for (const auto& c : cases) {
    converter.SetBitsPixel(c.bits);
    EXPECT_EQ(converter.BitsPixel(), c.stored) << c.bits;
    EXPECT_EQ(converter.DstPixFmt(), c.pixFmt) << c.bits;
    EXPECT_EQ(converter.Bitmap().PixelFormat(), c.format) << c.bits;
  }
  // 15 and 16 are both stored in 16 bits, yet they are different layouts.
  converter.SetBitsPixel(15);
  // If only the stored size were compared to see whether anything changed, 16 would equal 16 and
  // this call would keep the 15-bit layout.
  converter.SetBitsPixel(16);
  EXPECT_EQ(converter.DstPixFmt(), AV_PIX_FMT_BGR565LE);

  for (int bad : {12, 0, -1, 64}) {
    // A plain try block is used so that the message can be compared as well as the type of the
    // exception.
    try {
      converter.SetBitsPixel(bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid BitsPixel " + std::to_string(bad));
    }
  }
  // A rejected depth must leave the format set before it in force.
  EXPECT_EQ(converter.DstPixFmt(), AV_PIX_FMT_BGR565LE);
}

TEST_F(ConverterTest, ToRGBFillsRowsPaddedToFourBytesTopRowFirst) {
  // 318 pixels: 954 bytes at 24 bits, not a multiple of 4.
  const std::pair<int, int> cases[] = {{8, 320}, {15, 636}, {16, 636}, {24, 956}, {32, 1272}};
  OwnedPicture picture = RedOverBlue(318, 240);
  for (auto [bits, rowSize] : cases) {
    SCOPED_TRACE(bits);
    FormatConverter converter;
    converter.SetBitsPixel(bits);
    ASSERT_TRUE(converter.ToRGB(picture.picture, AV_PIX_FMT_YUV420P, 318, 240, true)) << converter.LastErrMsg();
    const Bitmap& bitmap = converter.Bitmap();
    ASSERT_EQ(bitmap.Width(), 318);
    ASSERT_EQ(bitmap.Height(), 240);
    EXPECT_EQ(bitmap.RowSize(), rowSize);
    for (int x : {0, 1, 160, 316, 317}) {  // the last pixels of a row too
      const Rgb top = PixelAt(bitmap, x, 0), bottom = PixelAt(bitmap, x, 239);
      // The limits are loose enough for the coarsest depth. With 8 bits, green moves in steps of
      // about 36 and blue in steps of 85, so green below 60 and blue below 90 each allow one step
      // above zero.
      EXPECT_TRUE(top.r > 200 && top.g < 60 && top.b < 90) << x << ": " << top.r << "," << top.g << "," << top.b;
      EXPECT_TRUE(bottom.b > 200 && bottom.r < 60 && bottom.g < 60)
          << x << ": " << bottom.r << "," << bottom.g << "," << bottom.b;
    }
    if (bits == 32) {
      // The source has no alpha, so the conversion has to fill it in as opaque.
      EXPECT_EQ(bitmap.ScanLine(0)[3], 255);
    }
    ASSERT_NE(converter.CurrentPicture(), nullptr);
    // A YUV source cannot be used directly, so the current picture must have memory of its own,
    // and BitmapInfo must point at that same memory.
    EXPECT_NE(converter.CurrentPicture()->data[0], picture.picture.data[0]);
    EXPECT_EQ(converter.BitmapInfo().width, 318);
    EXPECT_EQ(converter.BitmapInfo().height, 240);
    EXPECT_EQ(converter.BitmapInfo().bitsPixel, bitmap.BitsPixel());
    EXPECT_EQ(converter.BitmapInfo().bits, converter.CurrentPicture()->data[0]);
  }
}

TEST_F(ConverterTest, APictureAlreadyInTheBitmapsLayoutIsUsedAsItIs) {
  // Direct use needs a stride equal to the bitmap's row size and also an even width and height.
  // The 321-pixel case shows the second condition: 963 bytes pad to 964, which is the stride
  // given, and still the picture is converted.
  struct {
    int width, height, stride;
    bool direct;
  } const cases[] = {
      {320, 240, 960, true},   // rows like the bitmap's
      {318, 240, 956, true},   // rows padded to 4 bytes, like the bitmap's
      {320, 240, 992, false},  // rows padded further
      {318, 240, 954, false},  // rows not padded
      {321, 240, 964, false},  // odd width
      {320, 239, 960, false},  // odd height
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " / " + std::to_string(c.stride));
    std::vector<uint8_t> pixels(static_cast<size_t>(c.stride) * c.height + 64);
    // The value changes with both x and y, so a row or pixel that ends up one place off shows in
    // the comparison below.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width * 3; ++x) pixels[y * c.stride + x] = static_cast<uint8_t>(x * 7 + y);
    Picture picture;
    picture.data[0] = pixels.data();
    picture.linesize[0] = c.stride;
    FormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(picture, AV_PIX_FMT_BGR24, c.width, c.height, true));
    // Equal pointers mean that no copy was made. The pixels have to match on either path, which
    // the loop after this checks without looking at the padding.
    EXPECT_EQ(converter.CurrentPicture()->data[0] == pixels.data(), c.direct);
    for (int y : {0, 100, c.height - 1})
      EXPECT_EQ(std::memcmp(converter.Bitmap().ScanLine(y), pixels.data() + y * c.stride, c.width * 3), 0) << y;
  }
}

TEST_F(ConverterTest, RoundTripKeepsAPatternAndCarriesBitmapChangesBack) {
  const int w = 320, h = 240;
  OwnedPicture source(AV_PIX_FMT_YUV420P, w, h);
  // Luma climbs from 60 to 179 across the width. With chroma kept near the neutral 128 below, no
  // colour is clipped in RGB, and clipping would be a loss the way back could not undo.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) source.Row(0, y)[x] = static_cast<uint8_t>(60 + x * 120 / w);
  for (int y = 0; y < h / 2; ++y)  // colours every RGB value can hold
    for (int x = 0; x < w / 2; ++x) {
      // U goes from 118 to 137 down the plane and V from 138 to 119 across it, so swapped planes
      // or swapped axes would give a visible error.
      source.Row(1, y)[x] = static_cast<uint8_t>(118 + y * 20 / (h / 2));
      source.Row(2, y)[x] = static_cast<uint8_t>(138 - x * 20 / (w / 2));
    }
  FormatConverter converter;
  ASSERT_TRUE(converter.ToRGB(source.picture, AV_PIX_FMT_YUV420P, w, h, true));
  OwnedPicture back(AV_PIX_FMT_YUV420P, w, h);
  ASSERT_TRUE(converter.FromRGB(back.picture, AV_PIX_FMT_YUV420P, w, h)) << converter.LastErrMsg();
  for (int plane = 0; plane < 3; ++plane) {
    const int pw = plane ? w / 2 : w, ph = plane ? h / 2 : h;
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        // The samples are widened to int before subtracting, so the difference keeps its sign
        // until abs takes it.
        const int e = std::abs(int{source.Row(plane, y)[x]} - int{back.Row(plane, y)[x]});
        sum += e;
        worst = std::max(worst, e);
      }
    // Two 8-bit conversions round, so exact equality is not expected. The mean catches a small
    // shift over the whole plane, the worst value a local fault that the mean would hide.
    EXPECT_LT(sum / (pw * ph), 2.0) << "plane " << plane;
    EXPECT_LE(worst, 8) << "plane " << plane;
  }

  // A hook paints the top-left corner red; the change reaches the picture.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = converter.Bitmap().ScanLine(y) + x * 3;
      p[0] = 0, p[1] = 0, p[2] = 255;
    }
  // The painted pixels are in the bitmap, and this call carries them to the current picture. It
  // has to come before FromRGB, which needs that picture as its source.
  converter.BitmapToPicture();
  ASSERT_TRUE(converter.FromRGB(back.picture, AV_PIX_FMT_YUV420P, w, h));
  // Luma (10, 10) and chroma (5, 5) are the same spot, well inside the 32-pixel square, so
  // smoothing at its edges does not reach them.
  EXPECT_NEAR(back.Row(0, 10)[10], 81, 3);                         // Y of red
  EXPECT_NEAR(back.Row(1, 5)[5], 90, 3);                           // U
  EXPECT_NEAR(back.Row(2, 5)[5], 240, 3);                          // V
  EXPECT_NEAR(back.Row(0, 100)[200], source.Row(0, 100)[200], 3);  // the rest untouched
}

TEST_F(ConverterTest, FailuresAreReportedAndLeaveNoCurrentPicture) {
  FormatConverter converter;
  // Calls made before there is a picture are mistakes of the caller and throw, while a format that
  // cannot be converted returns false and sets LastErrMsg.
  EXPECT_THROW(converter.PictureToBitmap(), std::logic_error);
  EXPECT_THROW(converter.BitmapToPicture(), std::logic_error);
  OwnedPicture picture = RedOverBlue(64, 48);
  EXPECT_THROW(converter.FromRGB(picture.picture, AV_PIX_FMT_YUV420P, 64, 48), std::logic_error);

  ASSERT_TRUE(converter.ToRGB(picture.picture, AV_PIX_FMT_YUV420P, 64, 48, false));
  for (AVPixelFormat bad : {AV_PIX_FMT_NONE, AV_PIX_FMT_VAAPI}) {  // the scaler would abort on these
    EXPECT_FALSE(converter.FromRGB(picture.picture, bad, 64, 48));
    EXPECT_EQ(converter.LastErrMsg(), "Cannot initialize the fromRGB conversion context");
  }

  converter.SetBitsPixel(24);  // unchanged: the current picture stays
  // This also shows that the failed FromRGB calls above did not drop the current picture.
  EXPECT_NE(converter.CurrentPicture(), nullptr);
  // A failed ToRGB does drop it; otherwise a caller could take the picture before for the one that
  // failed.
  for (AVPixelFormat bad : {AV_PIX_FMT_NONE, AV_PIX_FMT_VAAPI}) {
    EXPECT_FALSE(converter.ToRGB(picture.picture, bad, 64, 48, true));
    EXPECT_EQ(converter.LastErrMsg(), "Cannot initialize the toRGB conversion context");
    EXPECT_EQ(converter.CurrentPicture(), nullptr);
  }

  // The failures above left no current picture, so a new one is needed to see SetBitsPixel discard
  // it.
  ASSERT_TRUE(converter.ToRGB(picture.picture, AV_PIX_FMT_YUV420P, 64, 48, false));
  converter.SetBitsPixel(32);  // a new format starts afresh
  EXPECT_EQ(converter.CurrentPicture(), nullptr);
}

// The decoder's preview converts straight into the caller's bitmap; the
// pixels are those of the converter's own path, whatever the row layout.
TEST_F(ConverterTest, ToBitmapGivesWhatToRGBGivesAndKeepsNothingOfItsOwn) {
  struct Case {
    int width, bits;
  };
  // Rows of 1920, 956 and 968 bytes: on and off 16-byte boundaries.
  const Case cases[] = {{640, 24}, {318, 24}, {322, 24}, {318, 32}, {640, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " pixels at " + std::to_string(c.bits) + " bits");
    OwnedPicture source(AV_PIX_FMT_YUV420P, c.width, 240);
    // Every plane gets a fine texture, luma from 16 to 235 and chroma from 100 to 155. Flat areas
    // would hide differences in how the two paths treat neighbouring pixels.
    for (int plane = 0; plane < 3; ++plane)
      for (int y = 0; y < (plane ? 120 : 240); ++y)
        for (int x = 0; x < (plane ? (c.width + 1) / 2 : c.width); ++x)
          source.Row(plane, y)[x] = static_cast<uint8_t>(plane ? 100 + (x + y) % 56 : 16 + (x * 3 + y) % 220);
    // The reference goes through ToRGB and its own bitmap. The second converter writes straight to
    // the caller's bitmap, and both must agree byte for byte.
    FormatConverter reference;
    reference.SetBitsPixel(c.bits);
    ASSERT_TRUE(reference.ToRGB(source.picture, AV_PIX_FMT_YUV420P, c.width, 240, true));

    FormatConverter converter;
    converter.SetBitsPixel(c.bits);
    Bitmap bitmap;
    ASSERT_TRUE(converter.ToBitmap(source.picture, AV_PIX_FMT_YUV420P, c.width, 240, bitmap));
    ASSERT_EQ(bitmap.Width(), c.width);
    ASSERT_EQ(bitmap.PixelFormat(), reference.Bitmap().PixelFormat());
    // Only pixel bytes are compared, 954 of the 956 in a row at 318 pixels and 24 bits, since the
    // padding carries no picture.
    for (int y = 0; y < 240; ++y)
      ASSERT_EQ(std::memcmp(bitmap.ScanLine(y), reference.Bitmap().ScanLine(y), c.width * bitmap.BitsPixel() / 8), 0)
          << "row " << y;
    // Its own bitmap stays empty: the picture exists once.
    EXPECT_EQ(converter.Bitmap().Width(), 0);
    EXPECT_EQ(converter.CurrentPicture(), nullptr);

    // A picture already in the bitmap's format is copied row by row.
    Bitmap copy;
    // The source is now the reference's RGB picture, with the destination format given as the
    // source format, so there is nothing to convert.
    ASSERT_TRUE(converter.ToBitmap(*reference.CurrentPicture(), reference.DstPixFmt(), c.width, 240, copy));
    for (int y : {0, 239})
      EXPECT_EQ(std::memcmp(copy.ScanLine(y), reference.Bitmap().ScanLine(y), c.width * copy.BitsPixel() / 8), 0);

    // HoldsMemory covers more than the bitmap: the converter's own is still empty here, yet memory
    // is held until Release.
    EXPECT_TRUE(converter.HoldsMemory());
    converter.Release();
    EXPECT_FALSE(converter.HoldsMemory());
    reference.Release();
    EXPECT_FALSE(reference.HoldsMemory());
    EXPECT_EQ(reference.Bitmap().Width(), 0);
    EXPECT_EQ(reference.CurrentPicture(), nullptr);
    EXPECT_EQ(reference.BitsPixel(), c.bits == 15 ? 16 : c.bits);  // the format chosen stays
  }
  FormatConverter converter;
  Bitmap bitmap;
  OwnedPicture picture = RedOverBlue(64, 48);
  // ToBitmap reports an unusable source format as ToRGB does, with false and the same message.
  EXPECT_FALSE(converter.ToBitmap(picture.picture, AV_PIX_FMT_VAAPI, 64, 48, bitmap));
  EXPECT_EQ(converter.LastErrMsg(), "Cannot initialize the toRGB conversion context");
}
