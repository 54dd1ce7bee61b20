// The decoder component's picture side: choosing the video stream, decoding
// the next picture with the send/receive interface, and handing the picture
// out as a bitmap.
#include "engine/Decoder.h"

#include <stdexcept>

#include "engine/Deinterlace.h"
#include "engine/EngineLog.h"
#include "engine/LibraryLoader.h"
#include "engine/MediaUtils.h"

namespace zv::engine {

Decoder::Decoder(EngineComponent* owner) : DecoderBase(owner) {}

Decoder::~Decoder() {
  if (MediaLibraries().LibsLoaded(DecoderLibraries)) {
    CloseFile();
    return;
  }
  // The libraries are gone: nothing can be freed any more.
  (void)videoCodec_.release();
  (void)frame_.release();
  (void)packet_.release();
  deinterlaceBuffer_.Abandon();
}

void Decoder::FileOpened() { converter_.swsFlags = swsFlags; }

void Decoder::CloseFile() {
  selectedStream_ = currentStream_ = -1;
  frameRate_ = AVRational{0, 0};
  endOfStream_ = draining_ = false;
  ResetFrame();
  DropHeldPicture();
  prevPTS_ = prevPrevPTS_ = AV_NOPTS_VALUE;
  CloseVideoDecoder();
  // The preview's conversion memory goes with the file: a file closed
  // before a run must not leave its pictures' memory to the run.
  converter_.Release();
  DecoderBase::CloseFile();
}

bool Decoder::HoldsPictureMemory() const { return videoCodec_ || held_ || pictureReady_ || converter_.HoldsMemory(); }

void Decoder::ResetFrame() {
  if (framePTS_ != AV_NOPTS_VALUE) {
    prevPrevPTS_ = prevPTS_;
    prevPTS_ = framePTS_;
  }
  pixFmt_ = AV_PIX_FMT_NONE;
  width_ = height_ = -1;
  keyFrame_ = false;
  pictType_ = AV_PICTURE_TYPE_NONE;
  framePTS_ = packetDTS_ = packetPTS_ = AV_NOPTS_VALUE;
  packetStreamIndex_ = -1;
  packetPos_ = -1;
  pictureReady_ = false;
  picture_ = zv::engine::Picture{};
}

void Decoder::DropHeldPicture() {
  held_ = false;
  if (frame_) ff::av_frame_unref(frame_.get());
}

bool Decoder::RequireOwnedFile() {
  if (!FormatContext()) {
    Report(LogLevel::Warning, "file not loaded.");
    return false;
  }
  if (!OwnsContext()) {
    static const char* const text = "file cannot be seeked, handle is readonly.";
    Report(LogLevel::Warning, text);
    throw std::runtime_error(text);
  }
  return true;
}

int Decoder::SelectVideoStream(int streamIndex) {
  if (!RequireOwnedFile()) return -1;
  int index = streamIndex;
  if (index < 0) {
    index = selectedStream_ >= 0 ? selectedStream_ : FirstVideoStreamIndex();
    if (index < 0) {
      Report(LogLevel::Error, "no video stream.");
      return -1;
    }
  } else if (index >= StreamCount()) {
    Report(LogLevel::Error, Fmt("stream index #%d is invalid.", index));
    return -1;
  } else if (!IsVideoStream(index)) {
    Report(LogLevel::Error, Fmt("stream #%d is not video stream.", index));
    return -1;
  }
  if (index != selectedStream_) {
    ResetFrame();
    DropHeldPicture();
    // The stream's base rate is what the library derived from the codec's
    // timing; the codec itself is no longer reachable from the stream.
    const AVStream* st = FormatContext()->streams[index];
    frameRate_ = st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0 ? st->avg_frame_rate : st->r_frame_rate;
  }
  selectedStream_ = currentStream_ = index;
  return index;
}

void Decoder::CloseVideoDecoder() {
  videoCodec_.reset();
  videoCodecStream_ = -1;
}

bool Decoder::OpenVideoDecoder(int streamIndex) {
  const AVStream* st = FormatContext()->streams[streamIndex];
  const AVCodecParameters* par = st->codecpar;
  if (par->codec_type != AVMEDIA_TYPE_VIDEO) throw std::logic_error("OpenVideoDecoder: not a video stream");
  if (par->width == 0 || par->height == 0) {
    Report(LogLevel::Error, "frame size of codec is invalid.");
    return false;
  }
  if (videoCodec_ && videoCodecStream_ == streamIndex) return true;
  CloseVideoDecoder();
  const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
  if (!codec) {
    Report(LogLevel::Error, Fmt("Unsupported codec (id=%d) for input file stream #%d", par->codec_id, streamIndex));
    return false;
  }
  CodecContextPtr context(ff::avcodec_alloc_context3(codec));
  AVDictionary* options = nullptr;
  ff::av_dict_copy(&options, CodecOptions(), 0);
  bool opened = context && ff::avcodec_parameters_to_context(context.get(), par) >= 0;
  if (opened) {
    context->pkt_timebase = st->time_base;
    // Slice threads only: frame threads hold pictures back, which a single
    // step or a seek would have to wait for.
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = 0;
    opened = ff::avcodec_open2(context.get(), codec, &options) >= 0;
  }
  ff::av_dict_free(&options);
  if (!opened) {
    Report(LogLevel::Error, Fmt("Error while opening codec for input file stream #%d", streamIndex));
    return false;
  }
  videoCodec_ = std::move(context);
  videoCodecStream_ = streamIndex;
  return true;
}

bool Decoder::Decode(int streamIndex) {
  const int index = SelectVideoStream(streamIndex);
  if (index < 0) return false;
  if (pictureReady_ && IsStillPicture()) return true;  // a single picture stays
  if (endOfStream_ && draining_) {
    Report(LogLevel::Info, "stream eof reached.");
    return false;
  }
  if (!OpenVideoDecoder(index)) return false;
  // A failed decode must not leave the previous picture looking current.
  ResetFrame();
  if (held_) {  // the picture a seek has already decoded
    held_ = false;
    lastPacket_ = heldPacket_;
  } else if (!ReceivePicture(index)) {
    return false;
  }
  UsePicture();
  return true;
}

// One packet may give no picture and the end of the input gives several:
// take what the decoder holds before feeding it, and once the input has
// ended feed it the empty packet that drains it.
bool Decoder::ReceivePicture(int streamIndex) {
  if (!frame_) frame_ = MakeFrame();
  if (!packet_) packet_ = MakePacket();
  if (!frame_ || !packet_) {
    Report(LogLevel::Error, ErrorText(FileName(), AVERROR(ENOMEM)));
    return false;
  }
  AVCodecContext* codec = videoCodec_.get();
  AVFormatContext* ctx = FormatContext();
  // The slice threads may log while this thread waits for them.
  const MainThreadInLibrary waitingForSlices;
  bool resend = false;
  for (;;) {
    const int received = ff::avcodec_receive_frame(codec, frame_.get());
    if (received >= 0) return true;
    if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) continue;  // a damaged picture: the next
    if (draining_) return FinishDraining();

    if (!resend) {
      readStartTime = Now();
      const int read = ReadInputPacket(ctx, PluginReader(), packet_.get());
      if (read < 0) {
        if (read == AVERROR(EAGAIN)) {
          Report(LogLevel::Info, "no data, please try again.");
          return false;
        }
        draining_ = true;
        drainCause_ = read;
        lastPacket_ = PacketFacts{};
        lastPacket_.streamIndex = streamIndex;
        ff::avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet_->stream_index != streamIndex) {
        ff::av_packet_unref(packet_.get());
        continue;
      }
      lastPacket_ = {packet_->dts, packet_->pts, packet_->pos, packet_->stream_index, packet_->flags};
    }
    const int sent = ff::avcodec_send_packet(codec, packet_.get());
    resend = sent == AVERROR(EAGAIN);  // pictures waiting: take them first
    // Any other failure is damaged data: the packet is dropped and decoding
    // goes on with the next one.
    if (!resend) ff::av_packet_unref(packet_.get());
  }
}

bool Decoder::FinishDraining() {
  const AVIOContext* pb = FormatContext()->pb;
  if (drainCause_ == AVERROR_EOF || drainCause_ == AVERROR(EPIPE) || (pb && pb->eof_reached)) {
    Report(LogLevel::Info, "stream eof reached.");
    endOfStream_ = true;
    return false;
  }
  Report(LogLevel::Info, Fmt("unknown error #%d.", drainCause_));
  return false;
}

void Decoder::UsePicture() {
  const AVFrame* frame = frame_.get();
  const char type[2] = {ff::av_get_picture_type_char(frame->pict_type), 0};
  EngineLogger().LogFmt(this, LogLevel::Debug, "pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d(%s)",
                        lastPacket_.streamIndex, static_cast<long long>(lastPacket_.dts),
                        static_cast<long long>(lastPacket_.pts), lastPacket_.flags, frame->pict_type, type);
  zv::engine::Picture picture = PictureOf(frame);
  if (deinterlace) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    zv::engine::Picture deinterlaced;
    if (!deinterlaceBuffer_.Layout(deinterlaced, format, frame->width, frame->height, 32)) {
      Log(LogLevel::Error, "deinterlace buffer malloc error.");
      deinterlace = false;
    } else if (DeinterlacePicture(deinterlaced, picture, format, frame->width, frame->height) < 0) {
      Log(LogLevel::Error, "deinterlacing failed.");
      deinterlace = false;
    } else {
      picture = deinterlaced;
    }
  }
  StoreFrame(picture);
}

// Microseconds from the stream's start: the DTS of the packet the picture
// came out with first, then the picture's own reordered time, then that
// packet's PTS.
int64_t Decoder::PictureTime(const AVFrame* frame) const {
  const int64_t reordered = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
  int64_t time = frame->pkt_dts;
  if (time == AV_NOPTS_VALUE) time = reordered;
  if (time == AV_NOPTS_VALUE) time = lastPacket_.pts;
  if (time == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  const AVStream* st = FormatContext()->streams[currentStream_];
  if (st->start_time != AV_NOPTS_VALUE) time -= st->start_time;
  return ff::av_rescale_q(time, st->time_base, AV_TIME_BASE_Q);
}

// The picture keeps a reference to the decoder's frame instead of a copy of
// its pixels: the decoder never writes into a frame it has handed out.
void Decoder::StoreFrame(const zv::engine::Picture& picture) {
  const AVFrame* frame = frame_.get();
  pixFmt_ = static_cast<AVPixelFormat>(frame->format);
  width_ = frame->width;
  height_ = frame->height;
  keyFrame_ = frame->key_frame != 0;
  pictType_ = frame->pict_type;

  framePTS_ = PictureTime(frame);
  if (framePTS_ != AV_NOPTS_VALUE)
    EngineLogger().LogFmt(this, LogLevel::Debug, "decode PTS: %0.3f", framePTS_ / 1000000.0);
  else if (draining_ && prevPTS_ != AV_NOPTS_VALUE && prevPrevPTS_ != AV_NOPTS_VALUE)
    framePTS_ = 2 * prevPTS_ - prevPrevPTS_;  // one step on from the two before
  packetDTS_ = lastPacket_.dts;
  packetPTS_ = lastPacket_.pts;
  packetStreamIndex_ = lastPacket_.streamIndex;
  packetPos_ = lastPacket_.pos;
  picture_ = picture;
  pictureReady_ = true;
}

bool Decoder::CopyToBitmap(Bitmap& bitmap) {
  if (!pictureReady_) {
    Report(LogLevel::Error, "picture not ready, please decode first");
    return false;
  }
  // Straight into the caller's bitmap: a 1080p picture is 6 MB, and a copy
  // kept here as well would live as long as the file is open.
  if (!converter_.ToBitmap(picture_, pixFmt_, width_, height_, bitmap)) {
    bitmap.SetSize(width_, height_);
    bitmap.FillBlack();
    Report(LogLevel::Error, converter_.LastErrMsg());
    return false;
  }
  return true;
}

}  // namespace zv::engine
