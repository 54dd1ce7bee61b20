// Pictures as the engine hands them around (plane pointers and line sizes,
// without ownership) and the growable buffer that holds one when the engine
// needs pixels of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FFPtr.h"

namespace zv {

struct TPicture {
  uint8_t* Data[4] = {};
  int Linesize[4] = {};
};

// The planes of a decoded frame, without taking a reference.
TPicture PictureOf(const AVFrame* AFrame);

// One av_malloc'ed block that only grows; a picture is laid over it.
class TPictureBuffer {
 public:
  // Makes room for an AWidth x AHeight picture of APixFmt (rows aligned to
  // AAlign bytes) and lays APicture over it. False when the size is invalid
  // or the memory cannot be had; APicture is then left alone.
  bool Layout(TPicture& APicture, AVPixelFormat APixFmt, int AWidth, int AHeight, int AAlign);
  size_t Size() const { return FSize; }
  // Gives the block up without freeing it (the libraries are gone).
  void Abandon() { (void)FData.release(); FSize = 0; }

 private:
  TAvMemPtr<uint8_t> FData;
  size_t FSize = 0;
};

}  // namespace zv
