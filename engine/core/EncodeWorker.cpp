/*
 * Runs an encoder on its own thread between two queues: Send fills waiting_, Run takes frames out
 * and codes them, and Take empties coded_. One mutex guards both queues and the flags, and one
 * condition variable announces each change to senders, idle waiters and the thread. A failure is
 * final: it drops the waiting frames and releases blocked callers.
 */
#include "engine/core/EncodeWorker.h"

#include <algorithm>

namespace zv::engine {

// A capacity of 0 would block Send forever, hence the minimum of 1. thread_ is declared last, so
// Run starts with the other members built.
EncodeWorker::EncodeWorker(AVCodecContext* encoder, size_t capacity)
    : encoder_(encoder), capacity_(std::max<size_t>(capacity, 1)), thread_([this] { Run(); }) {}

EncodeWorker::~EncodeWorker() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void EncodeWorker::Send(FramePtr frame) {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [&] { return waiting_.size() < capacity_ || failed_; });
  if (failed_) return;
  waiting_.push_back(std::move(frame));
  changed_.notify_all();
}

void EncodeWorker::WaitIdle() {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [&] { return (waiting_.empty() && busy_ == 0) || failed_; });
}

bool EncodeWorker::Take(std::vector<PacketPtr>& out) {
  std::lock_guard lock(lock_);
  for (PacketPtr& packet : coded_) out.push_back(std::move(packet));
  coded_.clear();
  return !failed_;
}

void EncodeWorker::Run() {
  std::vector<PacketPtr> coded;
  for (;;) {
    FramePtr frame;
    {
      std::unique_lock lock(lock_);
      changed_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
      // Empty here means stopping_, so frames still queued at destruction are coded first.
      if (waiting_.empty()) return;
      frame = std::move(waiting_.front());
      waiting_.pop_front();
      // Raised under the same lock as the pop, or WaitIdle could see an empty queue while a frame
      // is being coded.
      ++busy_;
    }
    changed_.notify_all();  // room in the queue
    const bool ok = Code(frame.get(), coded);
    frame.reset();  // the picture's buffers go back to their pool here, not later
    {
      std::lock_guard lock(lock_);
      // Packets made before a failure are still delivered.
      for (PacketPtr& packet : coded) coded_.push_back(std::move(packet));
      coded.clear();
      --busy_;
      if (!ok) {
        failed_ = true;
        waiting_.clear();
      }
    }
    changed_.notify_all();
  }
}

bool EncodeWorker::Code(const AVFrame* frame, std::vector<PacketPtr>& coded) {
  int ret = ff::avcodec_send_frame(encoder_, frame);
  if (ret < 0 && ret != AVERROR_EOF) return false;
  for (;;) {
    PacketPtr packet = MakePacket();
    if (!packet) return false;
    ret = ff::avcodec_receive_packet(encoder_, packet.get());
    if (ret < 0) break;
    coded.push_back(std::move(packet));
  }
  return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

}  // namespace zv::engine
