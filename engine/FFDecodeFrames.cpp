// The decoder component's picture side: choosing the video stream, decoding
// the next picture with the send/receive interface, and handing the picture
// out as a bitmap.
#include "FFDecode.h"

#include <stdexcept>

#include "Deinterlace.h"
#include "FFLoad.h"
#include "FFUtils.h"

namespace zv {

TFFDecoder::TFFDecoder(TFFBaseComponent* AOwner) : TCustomDecoder(AOwner) {}

TFFDecoder::~TFFDecoder() {
  if (FFLoader().LibsLoaded(DecoderLibraries)) {
    CloseFile();
    return;
  }
  // The libraries are gone: nothing can be freed any more.
  (void)FVideoCodec.release();
  (void)FFrame.release();
  (void)FPacket.release();
  FDeinterlaceBuffer.Abandon();
}

void TFFDecoder::FileOpened() { FConverter.SwsFlags = SwsFlags; }

void TFFDecoder::CloseFile() {
  FSelectedStream = FCurrentStream = -1;
  FFrameRate = AVRational{0, 0};
  FEndOfStream = FDraining = false;
  ResetFrame();
  DropHeldPicture();
  FPrevPTS = FPrevPrevPTS = AV_NOPTS_VALUE;
  CloseVideoDecoder();
  TCustomDecoder::CloseFile();
}

void TFFDecoder::ResetFrame() {
  if (FFramePTS != AV_NOPTS_VALUE) {
    FPrevPrevPTS = FPrevPTS;
    FPrevPTS = FFramePTS;
  }
  FPixFmt = AV_PIX_FMT_NONE;
  FWidth = FHeight = -1;
  FKeyFrame = false;
  FPictType = AV_PICTURE_TYPE_NONE;
  FFramePTS = FPacketDTS = FPacketPTS = AV_NOPTS_VALUE;
  FPacketStreamIndex = -1;
  FPacketPos = -1;
  FPictureReady = false;
  FPicture = TPicture{};
}

void TFFDecoder::DropHeldPicture() {
  FHeld = false;
  if (FFrame) ff::av_frame_unref(FFrame.get());
}

bool TFFDecoder::RequireOwnedFile() {
  if (!FormatContext()) {
    Report(llWarning, "file not loaded.");
    return false;
  }
  if (!OwnsContext()) {
    static const char* const text = "file cannot be seeked, handle is readonly.";
    Report(llWarning, text);
    throw std::runtime_error(text);
  }
  return true;
}

int TFFDecoder::SelectVideoStream(int AStreamIndex) {
  if (!RequireOwnedFile()) return -1;
  int index = AStreamIndex;
  if (index < 0) {
    index = FSelectedStream >= 0 ? FSelectedStream : FirstVideoStreamIndex();
    if (index < 0) {
      Report(llError, "no video stream.");
      return -1;
    }
  } else if (index >= StreamCount()) {
    Report(llError, Fmt("stream index #%d is invalid.", index));
    return -1;
  } else if (!IsVideoStream(index)) {
    Report(llError, Fmt("stream #%d is not video stream.", index));
    return -1;
  }
  if (index != FSelectedStream) {
    ResetFrame();
    DropHeldPicture();
    // The stream's base rate is what the library derived from the codec's
    // timing; the codec itself is no longer reachable from the stream.
    const AVStream* st = FormatContext()->streams[index];
    FFrameRate = st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0 ? st->avg_frame_rate : st->r_frame_rate;
  }
  FSelectedStream = FCurrentStream = index;
  return index;
}

void TFFDecoder::CloseVideoDecoder() {
  FVideoCodec.reset();
  FVideoCodecStream = -1;
}

bool TFFDecoder::OpenVideoDecoder(int AStreamIndex) {
  const AVStream* st = FormatContext()->streams[AStreamIndex];
  const AVCodecParameters* par = st->codecpar;
  if (par->codec_type != AVMEDIA_TYPE_VIDEO) throw std::logic_error("OpenVideoDecoder: not a video stream");
  if (par->width == 0 || par->height == 0) {
    Report(llError, "frame size of codec is invalid.");
    return false;
  }
  if (FVideoCodec && FVideoCodecStream == AStreamIndex) return true;
  CloseVideoDecoder();
  const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
  if (!codec) {
    Report(llError, Fmt("Unsupported codec (id=%d) for input file stream #%d", par->codec_id, AStreamIndex));
    return false;
  }
  TCodecContextPtr context(ff::avcodec_alloc_context3(codec));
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
    Report(llError, Fmt("Error while opening codec for input file stream #%d", AStreamIndex));
    return false;
  }
  FVideoCodec = std::move(context);
  FVideoCodecStream = AStreamIndex;
  return true;
}

bool TFFDecoder::Decode(int AStreamIndex) {
  const int index = SelectVideoStream(AStreamIndex);
  if (index < 0) return false;
  if (FPictureReady && IsStillPicture()) return true;  // a single picture stays
  if (FEndOfStream && FDraining) {
    Report(llInfo, "stream eof reached.");
    return false;
  }
  if (!OpenVideoDecoder(index)) return false;
  // A failed decode must not leave the previous picture looking current.
  ResetFrame();
  if (FHeld) {  // the picture a seek has already decoded
    FHeld = false;
    FLastPacket = FHeldPacket;
  } else if (!ReceivePicture(index)) {
    return false;
  }
  UsePicture();
  return true;
}

// One packet may give no picture and the end of the input gives several:
// take what the decoder holds before feeding it, and once the input has
// ended feed it the empty packet that drains it.
bool TFFDecoder::ReceivePicture(int AStreamIndex) {
  if (!FFrame) FFrame = MakeFrame();
  if (!FPacket) FPacket = MakePacket();
  if (!FFrame || !FPacket) {
    Report(llError, ErrorText(FileName(), AVERROR(ENOMEM)));
    return false;
  }
  AVCodecContext* codec = FVideoCodec.get();
  AVFormatContext* ctx = FormatContext();
  bool resend = false;
  for (;;) {
    const int received = ff::avcodec_receive_frame(codec, FFrame.get());
    if (received >= 0) return true;
    if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) continue;  // a damaged picture: the next
    if (FDraining) return FinishDraining();

    if (!resend) {
      ReadStartTime = Now();
      const int read = ff::av_read_frame(ctx, FPacket.get());
      if (read < 0) {
        if (read == AVERROR(EAGAIN)) {
          Report(llInfo, "no data, please try again.");
          return false;
        }
        FDraining = true;
        FDrainCause = read;
        FLastPacket = TPacketFacts{};
        FLastPacket.StreamIndex = AStreamIndex;
        ff::avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (FPacket->stream_index != AStreamIndex) {
        ff::av_packet_unref(FPacket.get());
        continue;
      }
      FLastPacket = {FPacket->dts, FPacket->pts, FPacket->pos, FPacket->stream_index, FPacket->flags};
    }
    const int sent = ff::avcodec_send_packet(codec, FPacket.get());
    resend = sent == AVERROR(EAGAIN);  // pictures waiting: take them first
    // Any other failure is damaged data: the packet is dropped and decoding
    // goes on with the next one.
    if (!resend) ff::av_packet_unref(FPacket.get());
  }
}

bool TFFDecoder::FinishDraining() {
  const AVIOContext* pb = FormatContext()->pb;
  if (FDrainCause == AVERROR_EOF || FDrainCause == AVERROR(EPIPE) || (pb && pb->eof_reached)) {
    Report(llInfo, "stream eof reached.");
    FEndOfStream = true;
    return false;
  }
  Report(llInfo, Fmt("unknown error #%d.", FDrainCause));
  return false;
}

void TFFDecoder::UsePicture() {
  const AVFrame* frame = FFrame.get();
  const char type[2] = {ff::av_get_picture_type_char(frame->pict_type), 0};
  FFLogger().LogFmt(this, llDebug, "pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d(%s)",
                    FLastPacket.StreamIndex, static_cast<long long>(FLastPacket.DTS),
                    static_cast<long long>(FLastPacket.PTS), FLastPacket.Flags, frame->pict_type, type);
  TPicture picture = PictureOf(frame);
  if (Deinterlace) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    TPicture deinterlaced;
    if (!FDeinterlaceBuffer.Layout(deinterlaced, format, frame->width, frame->height, 32)) {
      Log(llError, "deinterlace buffer malloc error.");
      Deinterlace = false;
    } else if (DeinterlacePicture(deinterlaced, picture, format, frame->width, frame->height) < 0) {
      Log(llError, "deinterlacing failed.");
      Deinterlace = false;
    } else {
      picture = deinterlaced;
    }
  }
  StoreFrame(picture);
}

// Microseconds from the stream's start: the DTS of the packet the picture
// came out with first, then the picture's own reordered time, then that
// packet's PTS.
int64_t TFFDecoder::PictureTime(const AVFrame* AFrame) const {
  const int64_t reordered = AFrame->pts != AV_NOPTS_VALUE ? AFrame->pts : AFrame->best_effort_timestamp;
  int64_t time = AFrame->pkt_dts;
  if (time == AV_NOPTS_VALUE) time = reordered;
  if (time == AV_NOPTS_VALUE) time = FLastPacket.PTS;
  if (time == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  const AVStream* st = FormatContext()->streams[FCurrentStream];
  if (st->start_time != AV_NOPTS_VALUE) time -= st->start_time;
  return ff::av_rescale_q(time, st->time_base, AV_TIME_BASE_Q);
}

// The picture keeps a reference to the decoder's frame instead of a copy of
// its pixels: the decoder never writes into a frame it has handed out.
void TFFDecoder::StoreFrame(const TPicture& APicture) {
  const AVFrame* frame = FFrame.get();
  FPixFmt = static_cast<AVPixelFormat>(frame->format);
  FWidth = frame->width;
  FHeight = frame->height;
  FKeyFrame = frame->key_frame != 0;
  FPictType = frame->pict_type;

  FFramePTS = PictureTime(frame);
  if (FFramePTS != AV_NOPTS_VALUE)
    FFLogger().LogFmt(this, llDebug, "decode PTS: %0.3f", FFramePTS / 1000000.0);
  else if (FDraining && FPrevPTS != AV_NOPTS_VALUE && FPrevPrevPTS != AV_NOPTS_VALUE)
    FFramePTS = 2 * FPrevPTS - FPrevPrevPTS;  // one step on from the two before
  FPacketDTS = FLastPacket.DTS;
  FPacketPTS = FLastPacket.PTS;
  FPacketStreamIndex = FLastPacket.StreamIndex;
  FPacketPos = FLastPacket.Pos;
  FPicture = APicture;
  FPictureReady = true;
}

bool TFFDecoder::CopyToBitmap(TBitmap& ABitmap) {
  if (!FPictureReady) {
    Report(llError, "picture not ready, please decode first");
    return false;
  }
  if (!FConverter.ToRGB(FPicture, FPixFmt, FWidth, FHeight, true)) {
    ABitmap.SetSize(FWidth, FHeight);
    ABitmap.FillBlack();
    Report(llError, FConverter.LastErrMsg());
    return false;
  }
  ABitmap = FConverter.Bitmap();
  return true;
}

}  // namespace zv
