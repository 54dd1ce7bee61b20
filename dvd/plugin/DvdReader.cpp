// The "dvd2" reader: demuxes the title's program stream (libavformat's MPEG
// program stream demuxer over the "dve" stream), decodes the chosen streams
// and hands out pictures and sound as packets of its own streams.
#include "DvdReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Deinterlace.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace zvdvd {
namespace {

constexpr int IoBufferSize = 32768;
constexpr int64_t SoundJitter = 1000000;  // 100 ms in 100 ns units

int ReadStream(void* AOpaque, uint8_t* ABuffer, int ASize) {
  return static_cast<TTitleStream*>(AOpaque)->Read(ABuffer, ASize);
}

int64_t SeekStream(void* AOpaque, int64_t AOffset, int AWhence) {
  return static_cast<TTitleStream*>(AOpaque)->Seek(AOffset, AWhence);
}

AVCodecID DecoderOf(zv::TDVDAudioFormat AFormat, const AVStream* AStream) {
  switch (AFormat) {
    case zv::dafDTS: return AV_CODEC_ID_DTS;
    case zv::dafAC3: return AV_CODEC_ID_AC3;
    case zv::dafMPEG:
      // The demuxer knows the layer; MPEG-1 layer II is the rule on discs.
      return AStream && AStream->codecpar->codec_id != AV_CODEC_ID_NONE ? AStream->codecpar->codec_id
                                                                        : AV_CODEC_ID_MP2;
    default: return AV_CODEC_ID_PCM_DVD;
  }
}

// The IFO's subpicture colours (Y, Cr, Cb) as the decoder's RGB palette text.
std::string PaletteText(const uint32_t (&APalette)[16]) {
  std::string text;
  for (uint32_t entry : APalette) {
    const double y = ((entry >> 16) & 0xFF) - 16.0, cr = ((entry >> 8) & 0xFF) - 128.0, cb = (entry & 0xFF) - 128.0;
    auto byte = [](double AValue) { return static_cast<int>(std::clamp(std::lround(AValue), 0L, 255L)); };
    char item[8];
    std::snprintf(item, sizeof item, "%02x%02x%02x", byte(1.164 * y + 1.596 * cr),
                  byte(1.164 * y - 0.813 * cr - 0.391 * cb), byte(1.164 * y + 2.018 * cb));
    text += (text.empty() ? "" : ",") + std::string(item);
  }
  return text;
}

int16_t SampleOf(const AVFrame* AFrame, AVSampleFormat AFormat, int AChannel, int AIndex) {
  const bool planar = av_sample_fmt_is_planar(AFormat);
  const int channels = AFrame->ch_layout.nb_channels;
  const uint8_t* data = planar ? AFrame->extended_data[AChannel] : AFrame->extended_data[0];
  const int at = planar ? AIndex : AIndex * channels + AChannel;
  auto fromFloat = [](double AValue) {
    return static_cast<int16_t>(std::clamp(std::lrint(AValue * 32768.0), -32768L, 32767L));
  };
  switch (av_get_packed_sample_fmt(AFormat)) {
    case AV_SAMPLE_FMT_U8: return static_cast<int16_t>((reinterpret_cast<const uint8_t*>(data)[at] - 128) << 8);
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(data)[at];
    case AV_SAMPLE_FMT_S32: return static_cast<int16_t>(reinterpret_cast<const int32_t*>(data)[at] >> 16);
    case AV_SAMPLE_FMT_FLT: return fromFloat(reinterpret_cast<const float*>(data)[at]);
    case AV_SAMPLE_FMT_DBL: return fromFloat(reinterpret_cast<const double*>(data)[at]);
    default: return 0;
  }
}

}  // namespace

int TDvdReader::Open(AVFormatContext* AContext, const TTitleRequest& ARequest, std::unique_ptr<TDvdReader>& AReader) {
  std::unique_ptr<TDvdReader> reader(new TDvdReader);
  int ret = TTitleStream::Open(ARequest, reader->FStream);
  if (ret < 0) return ret;
  reader->FRequest = reader->FStream->Request();
  if ((ret = reader->OpenInner()) < 0) return ret;
  reader->FPacket.reset(av_packet_alloc());
  reader->FFrame.reset(av_frame_alloc());
  if (!reader->FPacket || !reader->FFrame) return AVERROR(ENOMEM);
  reader->CreateStreams(AContext);
  if (AContext->nb_streams == 0) return AVERROR_STREAM_NOT_FOUND;
  AReader = std::move(reader);
  return 0;
}

TDvdReader::~TDvdReader() {
  avformat_close_input(&FInner);
  if (FIo) {
    av_freep(&FIo->buffer);
    avio_context_free(&FIo);
  }
}

int TDvdReader::OpenInner() {
  auto* buffer = static_cast<uint8_t*>(av_malloc(IoBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  FIo = avio_alloc_context(buffer, IoBufferSize, 0, FStream.get(), &ReadStream, nullptr, &SeekStream);
  if (!FIo) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  FInner = avformat_alloc_context();
  if (!FInner) return AVERROR(ENOMEM);
  FInner->pb = FIo;
  FInner->flags |= AVFMT_FLAG_CUSTOM_IO;
  const std::string address = DveAddress(FRequest);
  int ret = avformat_open_input(&FInner, address.c_str(), av_find_input_format("mpeg"), nullptr);
  if (ret < 0) return ret;  // the context is freed
  if ((ret = avformat_find_stream_info(FInner, nullptr)) < 0) return ret;
  for (unsigned i = 0; i < FInner->nb_streams; ++i) {
    const AVStream* st = FInner->streams[i];
    if (FVideoIn < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) FVideoIn = static_cast<int>(i);
  }
  return 0;
}

void TDvdReader::CreateStreams(AVFormatContext* AContext) {
  const TTitleInfo& title = FStream->Title();
  for (const TAudioTrack& track : title.Audio)
    if (track.Id == FRequest.AudioID) FTrack = track;

  int64_t start = AV_NOPTS_VALUE;  // the first time of the title, 100 ns
  auto useStart = [&start](const AVStream* AStream) {
    if (AStream->start_time == AV_NOPTS_VALUE) return;
    const int64_t time = av_rescale_q(AStream->start_time, AStream->time_base, TimeBase);
    if (start == AV_NOPTS_VALUE || time < start) start = time;
  };
  const int64_t duration = std::llround(FStream->Seconds() * 1e7);

  if (!FRequest.DisableVideo() && FVideoIn >= 0) {
    const AVStream* in = FInner->streams[FVideoIn];
    FWidth = in->codecpar->width > 0 ? in->codecpar->width : title.Width;
    FHeight = in->codecpar->height > 0 ? in->codecpar->height : title.Height;
    AVRational rate = in->r_frame_rate.num > 0 ? in->r_frame_rate : AVRational{title.FrameRateNum, title.FrameRateDen};
    // Field rates of interlaced material become frame rates.
    if (av_q2d(rate) > 30) rate.den *= 2;
    av_reduce(&FFrameRate.num, &FFrameRate.den, rate.num, rate.den, INT32_MAX);
    AVStream* out = avformat_new_stream(AContext, nullptr);
    if (out) {
      FVideoOut = out->index;
      AVCodecParameters* par = out->codecpar;
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = AV_CODEC_ID_RAWVIDEO;
      par->codec_tag = MKTAG('I', '4', '2', '0');
      par->format = AV_PIX_FMT_YUV420P;
      par->bits_per_coded_sample = 12;
      par->width = FWidth;
      par->height = FHeight;
      av_reduce(&par->sample_aspect_ratio.num, &par->sample_aspect_ratio.den,
                static_cast<int64_t>(title.AspectX) * FHeight, static_cast<int64_t>(title.AspectY) * FWidth, 255);
      out->sample_aspect_ratio = par->sample_aspect_ratio;
      out->time_base = TimeBase;
      out->avg_frame_rate = out->r_frame_rate = FFrameRate;
      out->duration = duration;
      useStart(in);
    }
  }

  if (FTrack) {
    const AVStream* in = nullptr;
    for (unsigned i = 0; i < FInner->nb_streams; ++i)
      if (IsChosenAudio(FInner->streams[i])) in = FInner->streams[i];
    const int sourceChannels = in && in->codecpar->ch_layout.nb_channels > 0 ? in->codecpar->ch_layout.nb_channels
                                                                             : FTrack->Channels;
    FChannels = FRequest.AudioChannels > 0 ? FRequest.AudioChannels : sourceChannels;
    FSampleRate = in && in->codecpar->sample_rate > 0 ? in->codecpar->sample_rate : FTrack->SampleRate;
    AVStream* out = avformat_new_stream(AContext, nullptr);
    if (out) {
      FAudioOut = out->index;
      AVCodecParameters* par = out->codecpar;
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = AV_CODEC_ID_PCM_S16LE;
      par->format = AV_SAMPLE_FMT_S16;
      par->sample_rate = FSampleRate;
      av_channel_layout_default(&par->ch_layout, FChannels);
      par->bits_per_coded_sample = 16;
      par->block_align = 16 * FChannels / 8;
      par->bit_rate = static_cast<int64_t>(par->block_align) * FSampleRate * 8;
      out->time_base = TimeBase;
      out->duration = duration;
      // A chapter's sound is multiplexed ahead of its pictures: with video,
      // the title starts where its pictures do.
      if (in && FVideoOut < 0) useStart(in);
    }
  }

  if (start == AV_NOPTS_VALUE) start = 0;
  FStart = start;
  for (unsigned i = 0; i < AContext->nb_streams; ++i) AContext->streams[i]->start_time = start;
  AContext->start_time = av_rescale_q(start, TimeBase, AV_TIME_BASE_Q);
  AContext->duration = av_rescale_q(duration, TimeBase, AV_TIME_BASE_Q);
}

bool TDvdReader::IsChosenAudio(const AVStream* AStream) const {
  return FTrack && AStream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && (AStream->id & 0xFF) == FTrack->Id;
}

bool TDvdReader::IsChosenSubtitle(const AVStream* AStream) const {
  return FRequest.SubtitleID != 0 && AStream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE &&
         (AStream->id & 0xFF) == FRequest.SubtitleID;
}

int TDvdReader::ReadPacket(AVPacket* APacket) {
  while (FReady.empty()) {
    if (FEnded) return AVERROR_EOF;
    const int ret = av_read_frame(FInner, FPacket.get());
    if (ret == AVERROR(EAGAIN)) continue;
    if (ret < 0) {
      Drain();
      FEnded = true;
      continue;
    }
    HandlePacket(FPacket.get());
    av_packet_unref(FPacket.get());
  }
  av_packet_move_ref(APacket, FReady.front().get());
  FReady.pop_front();
  return 0;
}

void TDvdReader::HandlePacket(AVPacket* APacket) {
  const AVStream* st = FInner->streams[APacket->stream_index];
  // Navigation packets carry no media and times of their own.
  const AVMediaType type = st->codecpar->codec_type;
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) return;
  // The rule runs over the packets of every media stream, in stream order.
  const int64_t time = APacket->dts != AV_NOPTS_VALUE ? APacket->dts : APacket->pts;
  if (time != AV_NOPTS_VALUE) {
    const int64_t offset = av_rescale_q(FTimeline.Add(av_rescale_q(time, st->time_base, TimeBase)), TimeBase,
                                        st->time_base);
    if (APacket->pts != AV_NOPTS_VALUE) APacket->pts -= offset;
    if (APacket->dts != AV_NOPTS_VALUE) APacket->dts -= offset;
  }
  if (APacket->stream_index == FVideoIn && FVideoOut >= 0)
    DecodeVideo(APacket);
  else if (FAudioOut >= 0 && IsChosenAudio(st))
    DecodeAudio(APacket);
  else if (IsChosenSubtitle(st) && FVideoOut >= 0)
    DecodeSubtitle(APacket);
}

void TDvdReader::DecodeVideo(const AVPacket* APacket) {
  if (!FVideoDec) {
    const AVStream* st = FInner->streams[FVideoIn];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    TCodecPtr ctx(avcodec_alloc_context3(codec));
    if (!codec || !ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return;
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = 0;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return;
    FVideoDec = std::move(ctx);
  }
  if (avcodec_send_packet(FVideoDec.get(), APacket) < 0 && APacket) return;  // damaged: the next one
  while (avcodec_receive_frame(FVideoDec.get(), FFrame.get()) >= 0) {
    EmitPicture(FFrame.get());
    av_frame_unref(FFrame.get());
  }
}

void TDvdReader::EmitPicture(const AVFrame* AFrame) {
  if (AFrame->format != AV_PIX_FMT_YUV420P && AFrame->format != AV_PIX_FMT_YUVJ420P) return;
  const AVRational tb = FInner->streams[FVideoIn]->time_base;
  const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, FWidth, FHeight, 1);
  TPacketPtr packet(av_packet_alloc());
  if (!packet || size <= 0 || av_new_packet(packet.get(), size) < 0) return;
  uint8_t* planes[4] = {};
  int linesizes[4] = {};
  av_image_fill_arrays(planes, linesizes, packet->data, AV_PIX_FMT_YUV420P, FWidth, FHeight, 1);
  if (AFrame->width == FWidth && AFrame->height == FHeight) {
    av_image_copy(planes, linesizes, const_cast<const uint8_t**>(AFrame->data), AFrame->linesize,
                  AV_PIX_FMT_YUV420P, FWidth, FHeight);
  } else {  // a picture of another size than announced: its top-left part, on black
    std::memset(planes[0], 16, static_cast<size_t>(linesizes[0]) * FHeight);
    std::memset(planes[1], 128, static_cast<size_t>(linesizes[1]) * ((FHeight + 1) / 2) * 2);
    const int w = std::min(FWidth, AFrame->width), h = std::min(FHeight, AFrame->height);
    for (int p = 0; p < 3; ++p) {
      const int rows = p ? (h + 1) / 2 : h, bytes = p ? (w + 1) / 2 : w;
      for (int y = 0; y < rows; ++y)
        std::memcpy(planes[p] + y * linesizes[p], AFrame->data[p] + y * AFrame->linesize[p], static_cast<size_t>(bytes));
    }
  }
  if (FRequest.Deinterlace()) {
    zv::TPicture picture;
    for (int p = 0; p < 3; ++p) {
      picture.Data[p] = planes[p];
      picture.Linesize[p] = linesizes[p];
    }
    zv::DeinterlacePicture(picture, picture, AV_PIX_FMT_YUV420P, FWidth, FHeight);
  }
  int64_t pts = AFrame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = AFrame->pts;
  const int64_t time = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pts, tb, TimeBase);
  if (FSubtitle && time != AV_NOPTS_VALUE && FSubtitle->Shows(time)) DrawSubtitle(*FSubtitle, planes, linesizes, FWidth, FHeight);
  packet->stream_index = FVideoOut;
  packet->pts = packet->dts = time;
  packet->duration = av_rescale_q(1, av_inv_q(FFrameRate), TimeBase);
  packet->flags |= AV_PKT_FLAG_KEY;
  FReady.push_back(std::move(packet));
}

void TDvdReader::OpenAudioDecoder(const AVStream* AStream) {
  const AVCodec* codec = avcodec_find_decoder(DecoderOf(FTrack->Format, AStream));
  TCodecPtr ctx(avcodec_alloc_context3(codec));
  if (!codec || !ctx || avcodec_parameters_to_context(ctx.get(), AStream->codecpar) < 0) return;
  ctx->codec_id = codec->id;
  ctx->pkt_timebase = AStream->time_base;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return;
  FAudioDec = std::move(ctx);
  FAudioIn = AStream->index;
}

void TDvdReader::DecodeAudio(const AVPacket* APacket) {
  if (!FAudioDec) {
    if (!APacket) return;
    OpenAudioDecoder(FInner->streams[APacket->stream_index]);
    if (!FAudioDec) return;
  }
  if (APacket && APacket->stream_index != FAudioIn) return;
  if (avcodec_send_packet(FAudioDec.get(), APacket) < 0 && APacket) return;
  while (avcodec_receive_frame(FAudioDec.get(), FFrame.get()) >= 0) {
    EmitSound(FFrame.get());
    av_frame_unref(FFrame.get());
  }
}

void TDvdReader::EmitSound(const AVFrame* AFrame) {
  const int channels = AFrame->ch_layout.nb_channels;
  const int frames = AFrame->nb_samples;
  if (channels <= 0 || frames <= 0) return;
  const auto format = static_cast<AVSampleFormat>(AFrame->format);
  FSamples.resize(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) FSamples[static_cast<size_t>(i) * channels + c] = SampleOf(AFrame, format, c, i);
  const int16_t* out = FSamples.data();
  if (channels != FChannels) {
    FMixed.resize(static_cast<size_t>(frames) * FChannels);
    RemixFrames(FSamples.data(), frames, channels, FMixed.data(), FChannels);
    out = FMixed.data();
  }
  const int size = frames * FChannels * 2;
  TPacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), size) < 0) return;
  std::memcpy(packet->data, out, static_cast<size_t>(size));
  const AVRational tb = FInner->streams[FAudioIn]->time_base;
  int64_t pts = AFrame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = AFrame->pts;
  int64_t time = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pts, tb, TimeBase);
  // Frames that share their packet's time, or come without one, follow on
  // from the one before: sound runs without gaps or overlaps.
  if (FNextSound != AV_NOPTS_VALUE && (time == AV_NOPTS_VALUE || std::llabs(time - FNextSound) < SoundJitter))
    time = FNextSound;
  packet->stream_index = FAudioOut;
  packet->pts = packet->dts = time;
  packet->duration = av_rescale_q(frames, AVRational{1, AFrame->sample_rate > 0 ? AFrame->sample_rate : FSampleRate},
                                  TimeBase);
  FNextSound = time == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : time + packet->duration;
  packet->flags |= AV_PKT_FLAG_KEY;
  FReady.push_back(std::move(packet));
}

void TDvdReader::OpenSubtitleDecoder(const AVStream* AStream) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
  TCodecPtr ctx(avcodec_alloc_context3(codec));
  if (!codec || !ctx || avcodec_parameters_to_context(ctx.get(), AStream->codecpar) < 0) return;
  ctx->pkt_timebase = AStream->time_base;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "palette", PaletteText(FStream->Title().Palette).c_str(), 0);
  const int ret = avcodec_open2(ctx.get(), codec, &options);
  av_dict_free(&options);
  if (ret < 0) return;
  FSubtitleDec = std::move(ctx);
  FSubtitleIn = AStream->index;
}

void TDvdReader::DecodeSubtitle(const AVPacket* APacket) {
  if (!FSubtitleDec) OpenSubtitleDecoder(FInner->streams[APacket->stream_index]);
  if (!FSubtitleDec || APacket->stream_index != FSubtitleIn) return;
  AVSubtitle subtitle{};
  int got = 0;
  if (avcodec_decode_subtitle2(FSubtitleDec.get(), &subtitle, &got, const_cast<AVPacket*>(APacket)) < 0 || !got)
    return;
  const AVRational tb = FInner->streams[FSubtitleIn]->time_base;
  const int64_t base = APacket->pts != AV_NOPTS_VALUE ? av_rescale_q(APacket->pts, tb, TimeBase) : 0;
  TSubtitlePicture picture;
  picture.Start = base + static_cast<int64_t>(subtitle.start_display_time) * 10000;
  picture.End = subtitle.end_display_time && subtitle.end_display_time != UINT32_MAX
                    ? base + static_cast<int64_t>(subtitle.end_display_time) * 10000
                    : INT64_MAX;
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect* rect = subtitle.rects[i];
    if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1]) continue;
    TSubtitleRect& drawn = picture.Rects.emplace_back();
    drawn.X = rect->x;
    drawn.Y = rect->y;
    drawn.Width = rect->w;
    drawn.Height = rect->h;
    drawn.Index.resize(static_cast<size_t>(rect->w) * rect->h);
    for (int y = 0; y < rect->h; ++y)
      std::memcpy(drawn.Index.data() + static_cast<size_t>(y) * rect->w, rect->data[0] + y * rect->linesize[0],
                  static_cast<size_t>(rect->w));
    const auto* colours = reinterpret_cast<const uint32_t*>(rect->data[1]);
    for (int c = 0; c < std::min(rect->nb_colors, 256); ++c) SetPaletteEntry(drawn, c, colours[c]);
  }
  avsubtitle_free(&subtitle);
  // An empty subpicture ends the one before.
  if (picture.Rects.empty())
    FSubtitle.reset();
  else
    FSubtitle = std::move(picture);
}

void TDvdReader::Drain() {
  if (FVideoDec) DecodeVideo(nullptr);
  if (FAudioDec) DecodeAudio(nullptr);
}

int TDvdReader::Seek(int AStreamIndex, int64_t ATimestamp, bool AByte) {
  const AVRational tb = AStreamIndex < 0 ? AV_TIME_BASE_Q : TimeBase;
  int64_t target = av_rescale_q(ATimestamp, tb, TimeBase);
  int64_t byte = FStream->ByteOfTime(static_cast<double>(target - FStart) / 1e7);
  if (AByte) {
    byte = std::clamp<int64_t>(ATimestamp, 0, FStream->Size());
    target = TTimeline::NoTime;  // no time to aim at: the offset stays
  }
  const int ret = avformat_seek_file(FInner, -1, byte, byte, byte, AVSEEK_FLAG_BYTE);
  if (ret < 0) return ret;
  if (FVideoDec) avcodec_flush_buffers(FVideoDec.get());
  if (FAudioDec) avcodec_flush_buffers(FAudioDec.get());
  FReady.clear();
  FSubtitle.reset();
  FEnded = false;
  FNextSound = AV_NOPTS_VALUE;
  FTimeline.Resync(target);
  return 0;
}

}  // namespace zvdvd
