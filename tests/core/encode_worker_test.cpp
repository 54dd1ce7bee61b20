// An encoder on its own thread codes exactly what the calling thread would,
// in the same order; a failing encoder ends the hand-over without a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/EncodeWorker.h"
#include "tests/support/TestSupport.h"

namespace zv::engine {
namespace {

// Value copy of one encoded packet. Defaulted equality compares the payload bytes, both timestamps
// and the flags, so comparing two vectors of these also checks the packet order.
struct Coded {
  std::vector<uint8_t> data;
  int64_t pts, dts;
  int flags;
  bool operator==(const Coded&) const = default;
};

// The bytes are copied out because the caller unreferences and refills the same packet.
Coded Copy(const AVPacket* packet) {
  return {std::vector<uint8_t>(packet->data, packet->data + packet->size), packet->pts, packet->dts, packet->flags};
}

class EncodeWorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zvtest::LoadMediaLibraries(); }

  // MPEG-4 with B-frames: packets come out later than their pictures.
  static CodecContextPtr OpenVideoEncoder() {
    const AVCodec* codec = ff::avcodec_find_encoder_by_name("mpeg4");
    CodecContextPtr enc(ff::avcodec_alloc_context3(codec));
    enc->width = 64;
    enc->height = 48;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 25};
    enc->gop_size = 12;
    enc->max_b_frames = 2;
    enc->thread_count = 1;
    EXPECT_EQ(ff::avcodec_open2(enc.get(), codec, nullptr), 0);
    return enc;
  }

  // The content depends only on the number, so both runs encode identical input. Values wrap at
  // 256: x 10, y 4, number 2 gives 30 + 20 + 14 = 64.
  static FramePtr Picture(int number) {
    FramePtr frame = MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    EXPECT_EQ(ff::av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
      // In 4:2:0 the two chroma planes have half the luma rows, 24 for 48.
      const int rows = plane ? 24 : 48;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < frame->linesize[plane]; ++x)
          frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(x * 3 + y * 5 + number * 7);
    }
    frame->pts = number;
    return frame;
  }
};

TEST_F(EncodeWorkerTest, CodesTheSamePacketsAsTheCallingThreadInOrder) {
  constexpr int Pictures = 30;
  std::vector<Coded> here;
  {
    CodecContextPtr enc = OpenVideoEncoder();
    PacketPtr packet = MakePacket();
    // One turn more than there are pictures: the last sends null, which makes the encoder release
    // the packets it held back for B-frames.
    for (int i = 0; i <= Pictures; ++i) {
      ASSERT_EQ(ff::avcodec_send_frame(enc.get(), i < Pictures ? Picture(i).get() : nullptr), 0);
      while (ff::avcodec_receive_packet(enc.get(), packet.get()) >= 0) {
        here.push_back(Copy(packet.get()));
        ff::av_packet_unref(packet.get());
      }
    }
  }
  ASSERT_EQ(here.size(), static_cast<size_t>(Pictures));

  std::vector<Coded> threaded;
  CodecContextPtr enc = OpenVideoEncoder();
  // Declared after the encoder, so it is destroyed first and never outlives the context it points
  // to.
  EncodeWorker worker(enc.get(), 2);
  std::vector<PacketPtr> taken;
  for (int i = 0; i < Pictures; ++i) {
    worker.Send(Picture(i));
    // Packets gather in the same vector over all turns; how many are ready at each turn depends on
    // timing, so only the total is compared.
    ASSERT_TRUE(worker.Take(taken));
  }
  worker.Send(nullptr);
  // Without this wait the last Take could run before the flushed packets are out.
  worker.WaitIdle();
  ASSERT_TRUE(worker.Take(taken));
  for (const PacketPtr& packet : taken) threaded.push_back(Copy(packet.get()));
  EXPECT_EQ(threaded, here);
}

TEST_F(EncodeWorkerTest, AFailingEncoderKeepsWhatItCodedAndNeverBlocksTheSender) {
  const AVCodec* codec = ff::avcodec_find_encoder_by_name("mp2");
  CodecContextPtr enc(ff::avcodec_alloc_context3(codec));
  enc->sample_fmt = AV_SAMPLE_FMT_S16;
  enc->sample_rate = 44100;
  enc->bit_rate = 128000;
  ff::av_channel_layout_default(&enc->ch_layout, 2);
  ASSERT_EQ(ff::avcodec_open2(enc.get(), codec, nullptr), 0);
  auto sound = [&](int samples) {
    FramePtr frame = MakeFrame();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 44100;
    frame->nb_samples = samples;
    ff::av_channel_layout_default(&frame->ch_layout, 2);
    EXPECT_EQ(ff::av_frame_get_buffer(frame.get(), 0), 0);
    // Interleaved stereo in one plane: 2 channels of 2 bytes are 4 bytes a sample, so 1152 samples
    // fill 4608.
    std::memset(frame->data[0], 0, static_cast<size_t>(samples) * 4);
    return frame;
  };

  EncodeWorker worker(enc.get(), 1);
  for (int i = 0; i < 3; ++i) worker.Send(sound(enc->frame_size));
  worker.Send(sound(enc->frame_size * 2));  // more than the encoder takes at once
  // The queue holds one frame, but after the failure nothing waits for room.
  for (int i = 0; i < 5; ++i) worker.Send(sound(enc->frame_size));
  worker.WaitIdle();
  std::vector<PacketPtr> taken;
  EXPECT_FALSE(worker.Take(taken));
  // One packet for each of the three frames sent before the failure; the five sent after it add
  // none.
  EXPECT_EQ(taken.size(), 3u);
}

}  // namespace
}  // namespace zv::engine
