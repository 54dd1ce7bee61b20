// Picture plumbing shared by the converter, the deinterlacer and the decoder.
#include "engine/Picture.h"

namespace zv::engine {

Picture PictureOf(const AVFrame* frame) {
  Picture picture;
  for (int i = 0; i < 4; ++i) {
    picture.data[i] = frame->data[i];
    picture.linesize[i] = frame->linesize[i];
  }
  return picture;
}

// The scaler's vector code writes whole blocks of pixels and may run past the
// end of the last row.
constexpr size_t TailPadding = 256;

bool PictureBuffer::Layout(Picture& picture, AVPixelFormat pixFmt, int width, int height, int align) {
  const int size = ff::av_image_get_buffer_size(pixFmt, width, height, align);
  if (size <= 0) return false;
  if (size_ < static_cast<size_t>(size)) {
    data_.reset();
    size_ = 0;
    data_.reset(static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(size) + TailPadding)));
    if (!data_) return false;
    size_ = static_cast<size_t>(size);
  }
  Picture laid;
  if (ff::av_image_fill_arrays(laid.data, laid.linesize, data_.get(), pixFmt, width, height, align) < 0) return false;
  picture = laid;
  return true;
}

}  // namespace zv::engine
