// Conversion between the pictures of the media libraries and the engine's RGB
// bitmaps, both ways: used by the decoder, the bitmap hooks and the preview.
#pragma once

#include <string>

#include "engine/Bitmap.h"
#include "engine/MediaHandles.h"
#include "engine/Picture.h"

namespace zv::engine {

// Describes the picture the bitmap was last filled from.
struct BitmapInfo {
  int type = 0;
  int width = 0;
  int height = 0;
  int widthBytes = 0;
  int planes = 0;
  int bitsPixel = 0;
  uint8_t* bits = nullptr;
};

class FormatConverter {
 public:
  FormatConverter();
  ~FormatConverter();
  FormatConverter(const FormatConverter&) = delete;
  FormatConverter& operator=(const FormatConverter&) = delete;

  // 8, 15, 16, 24 or 32; anything else throws "Invalid BitsPixel %d".
  void SetBitsPixel(int bits);
  int BitsPixel() const { return bitsPixel_; }
  zv::engine::PixelFormat PixelFormat() const { return pixelFormat_; }
  AVPixelFormat DstPixFmt() const { return dstPixFmt_; }

  int swsFlags = SWS_BICUBIC;

  // Converts picture into the bitmap's format; with copyToBitmap also draws
  // it into Bitmap(). A picture already in the bitmap's format, of even size
  // and with rows laid out like the bitmap's, is used as it is.
  bool ToRGB(const Picture& picture, AVPixelFormat pixFmt, int width, int height, bool copyToBitmap);
  // Converts picture straight into bitmap (sized to it), without the
  // converter's own bitmap and, where bitmap's rows suit the scaler, without
  // its picture buffer either. Leaves CurrentPicture and Bitmap() alone.
  bool ToBitmap(const Picture& picture, AVPixelFormat pixFmt, int width, int height, zv::engine::Bitmap& bitmap);
  // Gives back the memory of the last conversion (the picture buffer, the
  // bitmap, the scaler contexts); the next conversion takes it again.
  void Release();
  bool HoldsMemory() const;
  // Row copies between CurrentPicture and zv::Bitmap; a programming error
  // (std::logic_error) without a current picture.
  void PictureToBitmap();
  void BitmapToPicture();
  // Converts CurrentPicture (the RGB side) into dstPicture.
  bool FromRGB(const Picture& dstPicture, AVPixelFormat dstPixFmt, int width, int height);

  zv::engine::Bitmap& Bitmap() { return bitmap_; }
  const zv::engine::Bitmap& Bitmap() const { return bitmap_; }
  // The picture the bitmap was last filled from: the caller's or the
  // converter's own; nullptr after a reset or a failure.
  const Picture* CurrentPicture() const { return hasCurrent_ ? &current_ : nullptr; }
  const zv::engine::BitmapInfo& BitmapInfo() const { return bitmapInfo_; }
  const std::string& LastErrMsg() const { return lastErrMsg_; }

 private:
  void Reset();
  void RequireCurrent(const char* what) const;
  SwsContext* ToRGBContext(AVPixelFormat pixFmt, int width, int height);

  zv::engine::PixelFormat pixelFormat_ = zv::engine::PixelFormat::pf24bit;
  int requestedBits_ = 24;
  int bitsPixel_ = 24;
  AVPixelFormat dstPixFmt_ = AV_PIX_FMT_BGR24;
  zv::engine::Bitmap bitmap_;
  zv::engine::BitmapInfo bitmapInfo_;
  Picture private_;
  PictureBuffer privateBuffer_;
  Picture current_;
  bool hasCurrent_ = false;
  int width_ = 0;
  int height_ = 0;
  SwsPtr toRGB_;
  SwsPtr fromRGB_;
  std::string lastErrMsg_;
};

}  // namespace zv::engine
