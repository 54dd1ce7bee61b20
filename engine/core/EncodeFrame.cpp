// Handing frames to the encoders, on the loop's thread or on the encoder's own.
#include "engine/core/EncodeWorker.h"
#include "engine/core/Transcode.h"

namespace zv::engine {
namespace {

// Frames that may wait for a busy encoder: enough to ride out its uneven
// pace, few enough that the pictures held stay small.
constexpr size_t VideoFramesQueued = 4;
constexpr size_t AudioFramesQueued = 8;

bool NeedsPacketAtOnce(const Transcoder& task, const OutputStream& ost) {
  const AVCodecContext* enc = ost.encCtx.get();
  return task.tables.joinMode || ost.logfile || !task.settings.vStatsFilename.empty() ||
         task.tables.outputFiles[ost.fileIndex]->limitFilesize != NoLimit64 || (enc->flags & AV_CODEC_FLAG_PSNR);
}

EncodeWorker* WorkerOf(Transcoder& task, OutputStream& ost) {
  OutputStream& owner = ost.Shared();
  if (owner.encodeWorker) return owner.encodeWorker.get();
  const AVMediaType type = ost.encCtx->codec_type;
  if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || NeedsPacketAtOnce(task, ost)) return nullptr;
  // Sound coded sample by sample (PCM and the like) costs less than the
  // hand-over, and its coder is never drained.
  if (type == AVMEDIA_TYPE_AUDIO && ost.encCtx->frame_size <= 1) return nullptr;
  owner.encodeWorker = std::make_shared<EncodeWorker>(
      ost.encCtx.get(), type == AVMEDIA_TYPE_VIDEO ? VideoFramesQueued : AudioFramesQueued);
  return owner.encodeWorker.get();
}

void EncodeHere(Transcoder& task, OutputStream& ost, const AVFrame* frame, const char* failure,
                const std::function<void(AVPacket*)>& onPacket) {
  AVCodecContext* enc = ost.encCtx.get();
  int ret = ff::avcodec_send_frame(enc, frame);
  if (ret < 0 && ret != AVERROR_EOF) task.RaiseError(failure);
  PacketPtr packet = MakePacket();
  while ((ret = ff::avcodec_receive_packet(enc, packet.get())) >= 0) onPacket(packet.get());
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) task.RaiseError(failure);
}

}  // namespace

void EncodeFrame(Transcoder& task, OutputStream& ost, const AVFrame* frame, const char* failure,
                 const std::function<void(AVPacket*)>& onPacket) {
  EncodeWorker* worker = WorkerOf(task, ost);
  if (!worker) {
    EncodeHere(task, ost, frame, failure, onPacket);
    return;
  }
  if (frame) {
    FramePtr held(ff::av_frame_clone(frame));
    if (!held) task.RaiseError(failure);
    worker->Send(std::move(held));
  } else {
    worker->Send(nullptr);
    worker->WaitIdle();
  }
  std::vector<PacketPtr> coded;
  const bool ok = worker->Take(coded);
  for (PacketPtr& packet : coded) onPacket(packet.get());
  if (!ok) task.RaiseError(failure);
}

void WaitEncoderIdle(OutputStream& ost) {
  if (EncodeWorker* worker = ost.Shared().encodeWorker.get()) worker->WaitIdle();
}

void StopEncodeWorkers(Transcoder& task) {
  for (auto& ost : task.tables.outputStreams) ost->encodeWorker.reset();
}

}  // namespace zv::engine
