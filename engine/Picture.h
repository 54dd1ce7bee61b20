// Pictures as the engine hands them around (plane pointers and line sizes,
// without ownership) and the growable buffer that holds one when the engine
// needs pixels of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MediaHandles.h"

namespace zv::engine {

struct Picture {
  uint8_t* data[4] = {};
  int linesize[4] = {};
};

// The planes of a decoded frame, without taking a reference.
Picture PictureOf(const AVFrame* frame);

// One av_malloc'ed block that only grows; a picture is laid over it.
class PictureBuffer {
 public:
  // Makes room for an width x height picture of pixFmt (rows aligned to
  // align bytes) and lays picture over it. False when the size is invalid
  // or the memory cannot be had; picture is then left alone.
  bool Layout(Picture& picture, AVPixelFormat pixFmt, int width, int height, int align);
  size_t Size() const { return size_; }
  // Gives the block up without freeing it (the libraries are gone).
  void Abandon() {
    (void)data_.release();
    size_ = 0;
  }

 private:
  AvMemPtr<uint8_t> data_;
  size_t size_ = 0;
};

}  // namespace zv::engine
