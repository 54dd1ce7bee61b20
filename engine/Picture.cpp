// Picture plumbing shared by the converter, the deinterlacer and the decoder.
#include "Picture.h"

namespace zv {

TPicture PictureOf(const AVFrame* AFrame) {
  TPicture picture;
  for (int i = 0; i < 4; ++i) {
    picture.Data[i] = AFrame->data[i];
    picture.Linesize[i] = AFrame->linesize[i];
  }
  return picture;
}

// The scaler's vector code writes whole blocks of pixels and may run past the
// end of the last row.
constexpr size_t TailPadding = 256;

bool TPictureBuffer::Layout(TPicture& APicture, AVPixelFormat APixFmt, int AWidth, int AHeight, int AAlign) {
  const int size = ff::av_image_get_buffer_size(APixFmt, AWidth, AHeight, AAlign);
  if (size <= 0) return false;
  if (FSize < static_cast<size_t>(size)) {
    FData.reset();
    FSize = 0;
    FData.reset(static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(size) + TailPadding)));
    if (!FData) return false;
    FSize = static_cast<size_t>(size);
  }
  TPicture laid;
  if (ff::av_image_fill_arrays(laid.Data, laid.Linesize, FData.get(), APixFmt, AWidth, AHeight, AAlign) < 0)
    return false;
  APicture = laid;
  return true;
}

}  // namespace zv
