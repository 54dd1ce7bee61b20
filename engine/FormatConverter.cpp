// Picture <-> RGB bitmap conversion with cached scaler contexts.
#include "engine/FormatConverter.h"

#include <cstring>
#include <stdexcept>

#include "engine/LibraryLoader.h"
#include "engine/MediaUtils.h"

namespace zv::engine {
namespace {

// Turns pictures the scaler can read into a chosen RGB layout and back. A change through
// SetBitsPixel drops the current picture; ToRGB makes a new one, either the caller's picture
// itself or a converted one in the private buffer. PictureToBitmap, BitmapToPicture and FromRGB
// work on that picture, so they need a successful ToRGB first. ToBitmap is a separate path into a
// bitmap of the caller's. Each direction keeps its scaler context between calls, so a run of equal
// pictures pays for the setup once.
struct FormatRow {
  int bits;
  PixelFormat format;
  AVPixelFormat pixFmt;
};

constexpr FormatRow Formats[] = {
    {8, PixelFormat::pf8bit, AV_PIX_FMT_BGR8},       {15, PixelFormat::pf15bit, AV_PIX_FMT_BGR555LE},
    {16, PixelFormat::pf16bit, AV_PIX_FMT_BGR565LE}, {24, PixelFormat::pf24bit, AV_PIX_FMT_BGR24},
    {32, PixelFormat::pf32bit, AV_PIX_FMT_BGRA},
};

// Null for a depth outside the table. SetBitsPixel turns that into an exception before it stores
// the depth, which is why Reset can use the row unchecked.
const FormatRow* FindFormat(int bits) {
  for (const FormatRow& row : Formats)
    if (row.bits == bits) return &row;
  return nullptr;
}

// The scaler's fast unscaled YUV to RGB converters leave the last pixels of
// a row unconverted when the width is not a multiple of 16; the accurate
// path converts every pixel.
int ScalerFlags(int flags, int width) { return width % 16 ? flags | SWS_ACCURATE_RND : flags; }

}  // namespace

FormatConverter::FormatConverter() { Reset(); }

// The members are destroyed after this body, so handles emptied here leave their deleters nothing
// to call.
FormatConverter::~FormatConverter() {
  // Library objects can only be freed while the libraries are there.
  if (!MediaLibraries().LibsLoaded(LibraryBit(Library::avutil) | LibraryBit(Library::swscale))) {
    (void)toRGB_.release();
    (void)fromRGB_.release();
    privateBuffer_.Abandon();
  }
}

void FormatConverter::SetBitsPixel(int bits) {
  const FormatRow* row = FindFormat(bits);
  if (!row) throw std::invalid_argument(Fmt("Invalid BitsPixel %d", bits));
  // 15 and 16 share a storage size but not a layout: compare what was asked.
  if (bits == requestedBits_) return;
  // Stored before Reset, which derives the whole layout from it.
  requestedBits_ = bits;
  Reset();
}

void FormatConverter::Reset() {
  const FormatRow* row = FindFormat(requestedBits_);
  pixelFormat_ = row->format;
  dstPixFmt_ = row->pixFmt;
  bitsPixel_ = StorageBits(row->format);
  bitmapInfo_ = zv::engine::BitmapInfo{};
  // Only the description of the picture is cleared here; privateBuffer_ is left as it is.
  private_ = Picture{};
  current_ = Picture{};
  hasCurrent_ = false;
  bitmap_.SetPixelFormat(pixelFormat_);
}

SwsContext* FormatConverter::ToRGBContext(AVPixelFormat pixFmt, int width, int height) {
  // The cached-context call either returns the old context or frees it and makes another, so
  // ownership is given up first; otherwise the reset below would free it a second time. Source and
  // destination sizes are equal: only the format changes. A width of 1918 leaves 14 modulo 16 and
  // gets the accurate flag, 1920 leaves 0 and does not.
  SwsContext* context = ff::sws_getCachedContext(toRGB_.release(), width, height, pixFmt, width, height, dstPixFmt_,
                                                 ScalerFlags(swsFlags, width), nullptr, nullptr, nullptr);
  toRGB_.reset(context);
  if (!context) lastErrMsg_ = "Cannot initialize the toRGB conversion context";
  return context;
}

bool FormatConverter::ToRGB(const Picture& picture, AVPixelFormat pixFmt, int width, int height, bool copyToBitmap) {
  bitmap_.SetSize(width, height);
  const int rowSize = Bitmap::RowSize(width, bitsPixel_);
  // A picture used directly is not converted, so current_ then refers to the caller's memory,
  // which must stay valid as long as the current picture is used. A 321x240 picture takes the
  // scaler even in the right format, because its width is odd.
  const bool direct = pixFmt == dstPixFmt_ && width % 2 == 0 && height % 2 == 0 && picture.linesize[0] == rowSize;
  const Picture* used = &picture;
  if (!direct) {
    // The scaler aborts the process on a format it does not know.
    SwsContext* context =
        ff::sws_isSupportedInput(pixFmt) > 0 && privateBuffer_.Layout(private_, dstPixFmt_, width, height, 32)
            ? ToRGBContext(pixFmt, width, height)
            : nullptr;
    if (!context) {
      // An older picture must not pass for the result of this call.
      hasCurrent_ = false;
      lastErrMsg_ = "Cannot initialize the toRGB conversion context";
      return false;
    }
    ff::sws_scale(context, picture.data, picture.linesize, 0, height, private_.data, private_.linesize);
    used = &private_;
  }
  current_ = *used;
  hasCurrent_ = true;
  width_ = width;
  height_ = height;
  // Describes the picture, not bitmap_: the row length and the pointer are those of current_,
  // whether or not the pixels are copied to the bitmap below.
  bitmapInfo_ = {0, width, height, current_.linesize[0], 1, bitsPixel_, current_.data[0]};
  if (copyToBitmap) PictureToBitmap();
  return true;
}

bool FormatConverter::ToBitmap(const Picture& picture, AVPixelFormat pixFmt, int width, int height,
                               zv::engine::Bitmap& bitmap) {
  bitmap.SetPixelFormat(pixelFormat_);
  bitmap.SetSize(width, height);
  // Pixel bytes only, without row padding: 100 pixels at 24 bits give 300 bytes, whatever the two
  // row strides are.
  const size_t rowBytes = static_cast<size_t>(width) * bitsPixel_ / 8;
  auto copyRows = [&](const Picture& from) {
    for (int y = 0; y < height; ++y)
      std::memcpy(bitmap.ScanLine(y), from.data[0] + static_cast<ptrdiff_t>(y) * from.linesize[0], rowBytes);
  };
  // Rows are copied one by one, so odd sizes and foreign strides need no scaler here, unlike in
  // ToRGB.
  if (pixFmt == dstPixFmt_) {
    copyRows(picture);
    return true;
  }
  // The scaler aborts the process on a format it does not know.
  SwsContext* context = ff::sws_isSupportedInput(pixFmt) > 0 ? ToRGBContext(pixFmt, width, height) : nullptr;
  if (!context) {
    lastErrMsg_ = "Cannot initialize the toRGB conversion context";
    return false;
  }
  // The scaler writes rows that start on 16-byte boundaries at full speed:
  // the bitmap's own rows take its output when they do.
  const int rowSize = bitmap.RowSize();
  // Both the start and the stride must be multiples of 16 for every row to be aligned: a stride of
  // 304 passes, one of 300 leaves 12 and goes through the private buffer.
  if (reinterpret_cast<uintptr_t>(bitmap.Bits()) % 16 == 0 && rowSize % 16 == 0) {
    uint8_t* const rows[4] = {bitmap.Bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {rowSize, 0, 0, 0};
    ff::sws_scale(context, picture.data, picture.linesize, 0, height, rows, strides);
    return true;
  }
  if (!privateBuffer_.Layout(private_, dstPixFmt_, width, height, 32)) {
    lastErrMsg_ = "Cannot initialize the toRGB conversion context";
    return false;
  }
  ff::sws_scale(context, picture.data, picture.linesize, 0, height, private_.data, private_.linesize);
  copyRows(private_);
  return true;
}

void FormatConverter::Release() {
  // Library objects can only be freed while the libraries are there.
  if (!MediaLibraries().LibsLoaded(LibraryBit(Library::avutil) | LibraryBit(Library::swscale))) {
    (void)toRGB_.release();
    (void)fromRGB_.release();
    privateBuffer_.Abandon();
  }
  toRGB_.reset();
  fromRGB_.reset();
  privateBuffer_ = PictureBuffer{};
  // An empty bitmap in the same format, so HoldsMemory reports false until the next conversion.
  bitmap_ = zv::engine::Bitmap(0, 0, pixelFormat_);
  // Also forgets the current picture, which may have pointed into the buffer just given up. The
  // requested depth is kept.
  Reset();
}

bool FormatConverter::HoldsMemory() const {
  return toRGB_ || fromRGB_ || privateBuffer_.Size() > 0 || bitmap_.Width() * bitmap_.Height() > 0;
}

void FormatConverter::RequireCurrent(const char* what) const {
  if (!hasCurrent_) throw std::logic_error(std::string(what) + ": no current picture");
}

void FormatConverter::PictureToBitmap() {
  RequireCurrent("PictureToBitmap");
  const size_t rowBytes = static_cast<size_t>(width_) * bitsPixel_ / 8;
  for (int y = 0; y < height_; ++y)
    std::memcpy(bitmap_.ScanLine(y), current_.data[0] + static_cast<ptrdiff_t>(y) * current_.linesize[0], rowBytes);
}

// Writes into the memory behind current_, which is the caller's own picture when ToRGB used it
// directly.
void FormatConverter::BitmapToPicture() {
  RequireCurrent("BitmapToPicture");
  const size_t rowBytes = static_cast<size_t>(width_) * bitsPixel_ / 8;
  for (int y = 0; y < height_; ++y)
    std::memcpy(current_.data[0] + static_cast<ptrdiff_t>(y) * current_.linesize[0], bitmap_.ScanLine(y), rowBytes);
}

// The size serves for source and destination alike, so it has to be that of the current picture. A
// failure keeps the current picture, and another format can be tried.
bool FormatConverter::FromRGB(const Picture& dstPicture, AVPixelFormat dstPixFmt, int width, int height) {
  RequireCurrent("FromRGB");
  SwsContext* context = nullptr;
  if (ff::sws_isSupportedOutput(dstPixFmt) > 0) {
    context = ff::sws_getCachedContext(fromRGB_.release(), width, height, dstPixFmt_, width, height, dstPixFmt,
                                       swsFlags, nullptr, nullptr, nullptr);
    fromRGB_.reset(context);
  }
  if (!context) {
    lastErrMsg_ = "Cannot initialize the fromRGB conversion context";
    return false;
  }
  ff::sws_scale(context, current_.data, current_.linesize, 0, height, dstPicture.data, dstPicture.linesize);
  return true;
}

}  // namespace zv::engine
