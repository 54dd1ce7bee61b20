// Picture <-> RGB bitmap conversion with cached scaler contexts.
#include "FormatConverter.h"

#include <cstring>
#include <stdexcept>

#include "FFLoad.h"
#include "FFUtils.h"

namespace zv {
namespace {

struct TFormatRow {
  int Bits;
  TPixelFormat Format;
  AVPixelFormat PixFmt;
};

constexpr TFormatRow Formats[] = {
    {8, TPixelFormat::pf8bit, AV_PIX_FMT_BGR8},        {15, TPixelFormat::pf15bit, AV_PIX_FMT_BGR555LE},
    {16, TPixelFormat::pf16bit, AV_PIX_FMT_BGR565LE},  {24, TPixelFormat::pf24bit, AV_PIX_FMT_BGR24},
    {32, TPixelFormat::pf32bit, AV_PIX_FMT_BGRA},
};

const TFormatRow* FindFormat(int ABits) {
  for (const TFormatRow& row : Formats)
    if (row.Bits == ABits) return &row;
  return nullptr;
}

// The scaler's fast unscaled YUV to RGB converters leave the last pixels of
// a row unconverted when the width is not a multiple of 16; the accurate
// path converts every pixel.
int ScalerFlags(int AFlags, int AWidth) { return AWidth % 16 ? AFlags | SWS_ACCURATE_RND : AFlags; }

}  // namespace

TFormatConverter::TFormatConverter() { Reset(); }

TFormatConverter::~TFormatConverter() {
  // Library objects can only be freed while the libraries are there.
  if (!FFLoader().LibsLoaded(LibraryBit(TLibrary::avutil) | LibraryBit(TLibrary::swscale))) {
    (void)FToRGB.release();
    (void)FFromRGB.release();
    FPrivateBuffer.Abandon();
  }
}

void TFormatConverter::SetBitsPixel(int ABits) {
  const TFormatRow* row = FindFormat(ABits);
  if (!row) throw std::invalid_argument(Fmt("Invalid BitsPixel %d", ABits));
  // 15 and 16 share a storage size but not a layout: compare what was asked.
  if (ABits == FRequestedBits) return;
  FRequestedBits = ABits;
  Reset();
}

void TFormatConverter::Reset() {
  const TFormatRow* row = FindFormat(FRequestedBits);
  FPixelFormat = row->Format;
  FDstPixFmt = row->PixFmt;
  FBitsPixel = StorageBits(row->Format);
  FBitmapInfo = TBitmapInfo{};
  FPrivate = TPicture{};
  FCurrent = TPicture{};
  FHasCurrent = false;
  FBitmap.SetPixelFormat(FPixelFormat);
}

bool TFormatConverter::ToRGB(const TPicture& APicture, AVPixelFormat APixFmt, int AWidth, int AHeight,
                             bool ACopyToBitmap) {
  FBitmap.SetSize(AWidth, AHeight);
  const int rowSize = TBitmap::RowSize(AWidth, FBitsPixel);
  const bool direct =
      APixFmt == FDstPixFmt && AWidth % 2 == 0 && AHeight % 2 == 0 && APicture.Linesize[0] == rowSize;
  const TPicture* used = &APicture;
  if (!direct) {
    SwsContext* context = nullptr;
    // The scaler aborts the process on a format it does not know.
    if (ff::sws_isSupportedInput(APixFmt) > 0 && FPrivateBuffer.Layout(FPrivate, FDstPixFmt, AWidth, AHeight, 32)) {
      context = ff::sws_getCachedContext(FToRGB.release(), AWidth, AHeight, APixFmt, AWidth, AHeight, FDstPixFmt,
                                         ScalerFlags(SwsFlags, AWidth), nullptr, nullptr, nullptr);
      FToRGB.reset(context);
    }
    if (!context) {
      FHasCurrent = false;
      FLastErrMsg = "Cannot initialize the toRGB conversion context";
      return false;
    }
    ff::sws_scale(context, APicture.Data, APicture.Linesize, 0, AHeight, FPrivate.Data, FPrivate.Linesize);
    used = &FPrivate;
  }
  FCurrent = *used;
  FHasCurrent = true;
  FWidth = AWidth;
  FHeight = AHeight;
  FBitmapInfo = {0, AWidth, AHeight, FCurrent.Linesize[0], 1, FBitsPixel, FCurrent.Data[0]};
  if (ACopyToBitmap) PictureToBitmap();
  return true;
}

void TFormatConverter::RequireCurrent(const char* AWhat) const {
  if (!FHasCurrent) throw std::logic_error(std::string(AWhat) + ": no current picture");
}

void TFormatConverter::PictureToBitmap() {
  RequireCurrent("PictureToBitmap");
  const size_t rowBytes = static_cast<size_t>(FWidth) * FBitsPixel / 8;
  for (int y = 0; y < FHeight; ++y)
    std::memcpy(FBitmap.ScanLine(y), FCurrent.Data[0] + static_cast<ptrdiff_t>(y) * FCurrent.Linesize[0], rowBytes);
}

void TFormatConverter::BitmapToPicture() {
  RequireCurrent("BitmapToPicture");
  const size_t rowBytes = static_cast<size_t>(FWidth) * FBitsPixel / 8;
  for (int y = 0; y < FHeight; ++y)
    std::memcpy(FCurrent.Data[0] + static_cast<ptrdiff_t>(y) * FCurrent.Linesize[0], FBitmap.ScanLine(y), rowBytes);
}

bool TFormatConverter::FromRGB(const TPicture& ADstPicture, AVPixelFormat ADstPixFmt, int AWidth, int AHeight) {
  RequireCurrent("FromRGB");
  SwsContext* context = nullptr;
  if (ff::sws_isSupportedOutput(ADstPixFmt) > 0) {
    context = ff::sws_getCachedContext(FFromRGB.release(), AWidth, AHeight, FDstPixFmt, AWidth, AHeight, ADstPixFmt,
                                       SwsFlags, nullptr, nullptr, nullptr);
    FFromRGB.reset(context);
  }
  if (!context) {
    FLastErrMsg = "Cannot initialize the fromRGB conversion context";
    return false;
  }
  ff::sws_scale(context, FCurrent.Data, FCurrent.Linesize, 0, AHeight, ADstPicture.Data, ADstPicture.Linesize);
  return true;
}

}  // namespace zv
