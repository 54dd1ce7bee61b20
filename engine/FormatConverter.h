// Conversion between the pictures of the media libraries and the engine's RGB
// bitmaps, both ways: used by the decoder, the bitmap hooks and the preview.
#pragma once

#include <string>

#include "Bitmap.h"
#include "FFPtr.h"
#include "Picture.h"

namespace zv {

// Describes the picture the bitmap was last filled from.
struct TBitmapInfo {
  int Type = 0;
  int Width = 0;
  int Height = 0;
  int WidthBytes = 0;
  int Planes = 0;
  int BitsPixel = 0;
  uint8_t* Bits = nullptr;
};

class TFormatConverter {
 public:
  TFormatConverter();
  ~TFormatConverter();
  TFormatConverter(const TFormatConverter&) = delete;
  TFormatConverter& operator=(const TFormatConverter&) = delete;

  // 8, 15, 16, 24 or 32; anything else throws "Invalid BitsPixel %d".
  void SetBitsPixel(int ABits);
  int BitsPixel() const { return FBitsPixel; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  AVPixelFormat DstPixFmt() const { return FDstPixFmt; }

  int SwsFlags = SWS_BICUBIC;

  // Converts APicture into the bitmap's format; with ACopyToBitmap also draws
  // it into Bitmap(). A picture already in the bitmap's format, of even size
  // and with rows laid out like the bitmap's, is used as it is.
  bool ToRGB(const TPicture& APicture, AVPixelFormat APixFmt, int AWidth, int AHeight, bool ACopyToBitmap);
  // Row copies between CurrentPicture and Bitmap; a programming error
  // (std::logic_error) without a current picture.
  void PictureToBitmap();
  void BitmapToPicture();
  // Converts CurrentPicture (the RGB side) into ADstPicture.
  bool FromRGB(const TPicture& ADstPicture, AVPixelFormat ADstPixFmt, int AWidth, int AHeight);

  TBitmap& Bitmap() { return FBitmap; }
  const TBitmap& Bitmap() const { return FBitmap; }
  // The picture the bitmap was last filled from: the caller's or the
  // converter's own; nullptr after a reset or a failure.
  const TPicture* CurrentPicture() const { return FHasCurrent ? &FCurrent : nullptr; }
  const TBitmapInfo& BitmapInfo() const { return FBitmapInfo; }
  const std::string& LastErrMsg() const { return FLastErrMsg; }

 private:
  void Reset();
  void RequireCurrent(const char* AWhat) const;

  TPixelFormat FPixelFormat = TPixelFormat::pf24bit;
  int FRequestedBits = 24;
  int FBitsPixel = 24;
  AVPixelFormat FDstPixFmt = AV_PIX_FMT_BGR24;
  TBitmap FBitmap;
  TBitmapInfo FBitmapInfo;
  TPicture FPrivate;
  TPictureBuffer FPrivateBuffer;
  TPicture FCurrent;
  bool FHasCurrent = false;
  int FWidth = 0;
  int FHeight = 0;
  TSwsPtr FToRGB;
  TSwsPtr FFromRGB;
  std::string FLastErrMsg;
};

}  // namespace zv
