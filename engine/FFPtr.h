// Owning handles for the media libraries' objects: each frees through the
// loader's entry points when it goes out of scope.
#pragma once

#include <memory>

#include "FFApi.h"

namespace zv {

// Ties each library object to the call that frees it, so a handle that leaves scope, is reset or
// is overwritten gives its object back. unique_ptr skips the deleter for an empty handle. Where
// the library's free call wants a pointer to the pointer, it gets the address of the parameter p,
// so the null it writes lands in that copy and not in the handle.
struct TFrameFree {
  void operator()(AVFrame* p) const { ff::av_frame_free(&p); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { ff::av_packet_free(&p); }
};
struct TCodecContextFree {
  void operator()(AVCodecContext* p) const { ff::avcodec_free_context(&p); }
};
// For a context opened as input: closes the input as well as freeing the context.
struct TInputContextClose {
  void operator()(AVFormatContext* p) const { ff::avformat_close_input(&p); }
};
// Frees the context without closing its I/O, which stays the business of whoever opened it.
struct TFormatContextFree {
  void operator()(AVFormatContext* p) const { ff::avformat_free_context(p); }
};
struct TSwsFree {
  void operator()(SwsContext* p) const { ff::sws_freeContext(p); }
};
struct TSwrFree {
  void operator()(SwrContext* p) const { ff::swr_free(&p); }
};
struct TFilterGraphFree {
  void operator()(AVFilterGraph* p) const { ff::avfilter_graph_free(&p); }
};
struct TDictionaryFree {
  void operator()(AVDictionary* p) const { ff::av_dict_free(&p); }
};
struct TAudioFifoFree {
  void operator()(AVAudioFifo* p) const { ff::av_audio_fifo_free(p); }
};
struct TBsfFree {
  void operator()(AVBSFContext* p) const { ff::av_bsf_free(&p); }
};
struct TAvFree {
  void operator()(void* p) const { ff::av_free(p); }
};

using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TInputContextPtr = std::unique_ptr<AVFormatContext, TInputContextClose>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextFree>;
using TSwsPtr = std::unique_ptr<SwsContext, TSwsFree>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrFree>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphFree>;
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryFree>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoFree>;
using TBsfPtr = std::unique_ptr<AVBSFContext, TBsfFree>;
// No destructor of T runs, so T has to be plain data from the av_malloc family.
template <typename T>
using TAvMemPtr = std::unique_ptr<T, TAvFree>;

// Empty when the allocation fails, so test the result before use.
inline TFramePtr MakeFrame() { return TFramePtr(ff::av_frame_alloc()); }
inline TPacketPtr MakePacket() { return TPacketPtr(ff::av_packet_alloc()); }

}  // namespace zv
