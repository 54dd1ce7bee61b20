// Owning handles for the media libraries' objects: each frees through the
// loader's entry points when it goes out of scope.
#pragma once

#include <memory>

#include "engine/MediaApi.h"

namespace zv::engine {

// The library function takes the address of the pointer and nulls it; here that is the by-value
// parameter. unique_ptr does not call a deleter for null. The ff pointers must still be filled
// when a handle dies, so handles have to go before the libraries are unloaded.
struct FrameFree {
  void operator()(AVFrame* p) const { ff::av_frame_free(&p); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { ff::av_packet_free(&p); }
};
struct CodecContextFree {
  void operator()(AVCodecContext* p) const { ff::avcodec_free_context(&p); }
};
// For contexts opened with avformat_open_input: closing also ends the demuxer's input, which
// freeing the context alone would not do.
struct InputContextClose {
  void operator()(AVFormatContext* p) const { ff::avformat_close_input(&p); }
};
// Frees the context and its streams but leaves an AVIOContext in pb open; whoever opened that
// closes it.
struct FormatContextFree {
  void operator()(AVFormatContext* p) const { ff::avformat_free_context(p); }
};
struct SwsFree {
  void operator()(SwsContext* p) const { ff::sws_freeContext(p); }
};
struct SwrFree {
  void operator()(SwrContext* p) const { ff::swr_free(&p); }
};
struct FilterGraphFree {
  void operator()(AVFilterGraph* p) const { ff::avfilter_graph_free(&p); }
};
struct DictionaryFree {
  void operator()(AVDictionary* p) const { ff::av_dict_free(&p); }
};
struct AudioFifoFree {
  void operator()(AVAudioFifo* p) const { ff::av_audio_fifo_free(p); }
};
struct BsfFree {
  void operator()(AVBSFContext* p) const { ff::av_bsf_free(&p); }
};
// Takes void* so that one deleter serves any element type; no destructor of T runs, so T should be
// plain data from av_malloc.
struct AvFree {
  void operator()(void* p) const { ff::av_free(p); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextClose>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFree>;
template <typename T>
using AvMemPtr = std::unique_ptr<T, AvFree>;

// Empty when the allocation fails, so test the result before use.
inline FramePtr MakeFrame() { return FramePtr(ff::av_frame_alloc()); }
inline PacketPtr MakePacket() { return PacketPtr(ff::av_packet_alloc()); }

}  // namespace zv::engine
