// One stream's encoder on a thread of its own. The loop hands frames over
// and takes the coded packets back in their order, so coding a picture
// overlaps the decoding and scaling of the next ones instead of following
// them; the muxer stays with the loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/MediaHandles.h"

namespace zv::engine {

class EncodeWorker {
 public:
  // The context must stay open until the worker is destroyed; no one else
  // calls into it meanwhile. At most `capacity` frames wait for the coder:
  // a pause of the loop stops the worker within as many frames.
  EncodeWorker(AVCodecContext* encoder, size_t capacity);
  ~EncodeWorker();
  EncodeWorker(const EncodeWorker&) = delete;
  EncodeWorker& operator=(const EncodeWorker&) = delete;

  // Hands a frame over (nullptr drains the encoder); waits while the queue
  // is full.
  void Send(FramePtr frame);
  // Waits until every frame handed over has been coded.
  void WaitIdle();
  // Moves the packets coded so far to `out`, in order. False once the
  // encoder failed: nothing after the failure is coded.
  bool Take(std::vector<PacketPtr>& out);

 private:
  void Run();
  // Codes one frame; false when the encoder refused it or failed.
  bool Code(const AVFrame* frame, std::vector<PacketPtr>& coded);

  AVCodecContext* encoder_;
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<FramePtr> waiting_;  // a null entry drains
  size_t busy_ = 0;               // taken from the queue, not yet coded
  std::vector<PacketPtr> coded_;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zv::engine
