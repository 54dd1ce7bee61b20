// The decode step the audio and video paths share: one packet in, every frame
// it gives out handed on.
#pragma once

#include "engine/EngineLog.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {

// Sends packet (nullptr: drain) to the stream's decoder and calls
// onFrame(frame, number) for each frame it returns; number counts from 1
// within the packet. onFrame answers 0, or a negative code that ends the
// step with it. The frame is unreferenced after each call.
template <class OnFrame>
int DecodePacket(Transcoder& task, InputStream& ist, const AVPacket* packet, bool& gotOutput, OnFrame&& onFrame) {
  gotOutput = false;
  AVCodecContext* dec = ist.decCtx.get();
  int ret = ff::avcodec_send_packet(dec, packet);
  if (ret < 0 && ret != AVERROR_EOF) return ret;
  if (!ist.decodedFrame) ist.decodedFrame = MakeFrame();
  if (!ist.decodedFrame) return AVERROR(ENOMEM);
  AVFrame* frame = ist.decodedFrame.get();
  int frames = 0;
  while ((ret = ff::avcodec_receive_frame(dec, frame)) >= 0) {
    gotOutput = true;
    if (++frames == 2 && packet) {
      EngineLogger().LogFmt(&task, ist.showedMultiPacketWarning ? LogLevel::Verbose : LogLevel::Warning,
                            "Multiple frames in a packet from stream %d", ist.st->index);
      ist.showedMultiPacketWarning = true;
    }
    const int handled = onFrame(frame, frames);
    ff::av_frame_unref(frame);
    if (handled < 0) return handled;
  }
  return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
}

}  // namespace zv::engine
