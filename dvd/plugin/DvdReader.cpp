// The "dvd2" reader: demuxes the title's program stream (libavformat's MPEG
// program stream demuxer over the "dve" stream), decodes the chosen streams
// and hands out pictures and sound as packets of its own streams.
#include "dvd/plugin/DvdReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/Deinterlace.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace zv::dvd::plugin {
namespace {

// Turns a title's program stream into raw I420 pictures and 16-bit PCM. Opening builds a chain
// from the title stream through a custom I/O context to an inner MPEG demuxer, then declares the
// output streams from what that demuxer found. Each read pulls inner packets until the ready queue
// holds something: times are corrected first, then the packet goes to the video, audio or subtitle
// decoder, which are opened on first use. Subtitles produce no packets; the current one is kept
// and drawn into pictures as they are emitted. Seeking moves the inner demuxer by bytes and resets
// the queue, decoders and time state together.
constexpr int IoBufferSize = 32768;
constexpr int64_t SoundJitter = 1000000;  // 100 ms in 100 ns units

// The opaque pointer is the title stream that OpenInner gives to the I/O context, which borrows it
// without owning it.
int ReadStream(void* opaque, uint8_t* buffer, int size) {
  return static_cast<TitleStream*>(opaque)->Read(buffer, size);
}

int64_t SeekStream(void* opaque, int64_t offset, int whence) {
  return static_cast<TitleStream*>(opaque)->Seek(offset, whence);
}

// The disc's own format field picks the decoder; the demuxer's finding counts for MPEG sound
// alone. Everything not listed is taken as DVD LPCM.
AVCodecID DecoderOf(zv::dvd::DvdAudioFormat format, const AVStream* stream) {
  switch (format) {
    case zv::dvd::dafDTS:
      return AV_CODEC_ID_DTS;
    case zv::dvd::dafAC3:
      return AV_CODEC_ID_AC3;
    case zv::dvd::dafMPEG:
      // The demuxer knows the layer; MPEG-1 layer II is the rule on discs.
      return stream && stream->codecpar->codec_id != AV_CODEC_ID_NONE ? stream->codecpar->codec_id : AV_CODEC_ID_MP2;
    default:
      return AV_CODEC_ID_PCM_DVD;
  }
}

// The IFO's subpicture colours (Y, Cr, Cb) as the decoder's RGB palette text.
std::string PaletteText(const uint32_t (&palette)[16]) {
  std::string text;
  for (uint32_t entry : palette) {
    // Y sits in bits 16 to 23, Cr in 8 to 15 and Cb in the low byte, with the top byte ignored.
    // Removing the offsets 16 and 128 makes 0x108080 come out as 000000 and 0xEB8080 as ffffff.
    const double y = ((entry >> 16) & 0xFF) - 16.0, cr = ((entry >> 8) & 0xFF) - 128.0, cb = (entry & 0xFF) - 128.0;
    auto byte = [](double value) { return static_cast<int>(std::clamp(std::lround(value), 0L, 255L)); };
    // Room for six hex digits and the closing zero; the clamp in byte keeps each colour to two
    // digits.
    char item[8];
    std::snprintf(item, sizeof item, "%02x%02x%02x", byte(1.164 * y + 1.596 * cr),
                  byte(1.164 * y - 0.813 * cr - 0.391 * cb), byte(1.164 * y + 2.018 * cb));
    if (!text.empty()) text += ',';
    text += item;
  }
  return text;
}

int16_t SampleOf(const AVFrame* frame, AVSampleFormat format, int channel, int index) {
  const bool planar = av_sample_fmt_is_planar(format);
  const int channels = frame->ch_layout.nb_channels;
  const uint8_t* data = planar ? frame->extended_data[channel] : frame->extended_data[0];
  // Planar sound has one buffer per channel; interleaved sound has one for all, so sample 3 of
  // channel 1 in stereo is at 3 * 2 + 1 = 7.
  const int at = planar ? index : index * channels + channel;
  auto fromFloat = [](double value) {
    // Full scale 1.0 becomes 32768, one more than 16 bits can hold, so it is clamped to 32767.
    return static_cast<int16_t>(std::clamp(std::lrint(value * 32768.0), -32768L, 32767L));
  };
  // Switching on the packed format lets each case serve its planar twin too; a format not listed
  // yields silence.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned 8-bit sound rests at 128, which has to become 0 before it is widened.
      return static_cast<int16_t>((reinterpret_cast<const uint8_t*>(data)[at] - 128) << 8);
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(data)[at];
    case AV_SAMPLE_FMT_S32:
      return static_cast<int16_t>(reinterpret_cast<const int32_t*>(data)[at] >> 16);
    case AV_SAMPLE_FMT_FLT:
      return fromFloat(reinterpret_cast<const float*>(data)[at]);
    case AV_SAMPLE_FMT_DBL:
      return fromFloat(reinterpret_cast<const double*>(data)[at]);
    default:
      return 0;
  }
}

}  // namespace

// Builds the reader in dependency order: title stream, inner demuxer, packet and frame, output
// streams. An early return destroys the half-built reader through its destructor, and givenReader
// is set on success alone.
int DvdReader::Open(AVFormatContext* context, const TitleRequest& request, std::unique_ptr<DvdReader>& givenReader) {
  std::unique_ptr<DvdReader> reader(new DvdReader);
  int ret = TitleStream::Open(request, reader->stream_);
  if (ret < 0) return ret;
  // From here on the request is the one the opened stream reports, so stream choice and address
  // follow it and not the caller's argument.
  reader->request_ = reader->stream_->Request();
  if ((ret = reader->OpenInner()) < 0) return ret;
  reader->packet_.reset(av_packet_alloc());
  reader->frame_.reset(av_frame_alloc());
  if (!reader->packet_ || !reader->frame_) return AVERROR(ENOMEM);
  reader->CreateStreams(context);
  // Neither picture nor sound could be offered, for example when video is disabled and no audio
  // track matches.
  if (context->nb_streams == 0) return AVERROR_STREAM_NOT_FOUND;
  givenReader = std::move(reader);
  return 0;
}

DvdReader::~DvdReader() {
  // The demuxer goes first because it still refers to io_. With custom I/O it does not free that
  // context, so this is done by hand, while stream_ is still alive.
  avformat_close_input(&inner_);
  if (io_) {
    // The buffer is freed through the context because libavformat may have replaced the one
    // allocated in OpenInner.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

int DvdReader::OpenInner() {
  auto* buffer = static_cast<uint8_t*>(av_malloc(IoBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  io_ = avio_alloc_context(buffer, IoBufferSize, 0, stream_.get(), &ReadStream, nullptr, &SeekStream);
  if (!io_) {
    // The context takes over the buffer only once it exists, so until then a failure must free it
    // here.
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  inner_ = avformat_alloc_context();
  if (!inner_) return AVERROR(ENOMEM);
  // Set before opening so that libavformat reads through the callbacks and does not open the
  // address itself; the address serves as a name.
  inner_->pb = io_;
  inner_->flags |= AVFMT_FLAG_CUSTOM_IO;
  const std::string address = DveAddress(request_);
  // Naming the format skips probing. On failure inner_ is also set to null, which the destructor
  // accepts.
  int ret = avformat_open_input(&inner_, address.c_str(), av_find_input_format("mpeg"), nullptr);
  if (ret < 0) return ret;  // the context is freed
  // CreateStreams reads sizes, rates and start times from the inner streams, so they have to be
  // examined first.
  if ((ret = avformat_find_stream_info(inner_, nullptr)) < 0) return ret;
  for (unsigned i = 0; i < inner_->nb_streams; ++i) {
    const AVStream* st = inner_->streams[i];
    // The first video stream is kept and later ones are ignored.
    if (videoIn_ < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) videoIn_ = static_cast<int>(i);
  }
  return 0;
}

void DvdReader::CreateStreams(AVFormatContext* context) {
  const TitleInfo& title = stream_->Title();
  for (const AudioTrack& track : title.audio)
    if (track.id == request_.audioID) track_ = track;

  int64_t start = AV_NOPTS_VALUE;  // the first time of the title, 100 ns
  // Keeps the earliest start seen, in 100 ns units; a stream without a start time changes nothing.
  auto useStart = [&start](const AVStream* stream) {
    if (stream->start_time == AV_NOPTS_VALUE) return;
    const int64_t time = av_rescale_q(stream->start_time, stream->time_base, TimeBase);
    if (start == AV_NOPTS_VALUE || time < start) start = time;
  };
  const int64_t duration = std::llround(stream_->Seconds() * 1e7);

  if (!request_.DisableVideo() && videoIn_ >= 0) {
    const AVStream* in = inner_->streams[videoIn_];
    // What the demuxer found goes before the disc's description, which fills in when the demuxer
    // has no size.
    width_ = in->codecpar->width > 0 ? in->codecpar->width : title.width;
    height_ = in->codecpar->height > 0 ? in->codecpar->height : title.height;
    AVRational rate = in->r_frame_rate.num > 0 ? in->r_frame_rate : AVRational{title.frameRateNum, title.frameRateDen};
    // Field rates of interlaced material become frame rates.
    if (av_q2d(rate) > 30) rate.den *= 2;
    // A rate of 60000/1001 is above 30, so it has just become 60000/2002 and reduces to
    // 30000/1001; 50 becomes 25, and 25 stays as it is.
    av_reduce(&frameRate_.num, &frameRate_.den, rate.num, rate.den, INT32_MAX);
    AVStream* out = avformat_new_stream(context, nullptr);
    if (out) {
      videoOut_ = out->index;
      AVCodecParameters* par = out->codecpar;
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = AV_CODEC_ID_RAWVIDEO;
      par->codec_tag = MKTAG('I', '4', '2', '0');
      par->format = AV_PIX_FMT_YUV420P;
      // Eight bits of luma per pixel and two 8-bit chroma samples per four pixels.
      par->bits_per_coded_sample = 12;
      par->width = width_;
      par->height = height_;
      // The pixel shape follows from the picture shape: 16 and 9 at 720 x 576 give 9216:6480,
      // reduced to 64:45. Both terms are held to at most 255.
      av_reduce(&par->sample_aspect_ratio.num, &par->sample_aspect_ratio.den,
                static_cast<int64_t>(title.aspectX) * height_, static_cast<int64_t>(title.aspectY) * width_, 255);
      out->sample_aspect_ratio = par->sample_aspect_ratio;
      out->time_base = TimeBase;
      out->avg_frame_rate = out->r_frame_rate = frameRate_;
      out->duration = duration;
      useStart(in);
    }
  }

  // No track matching the requested audio ID means no audio output stream at all.
  if (track_) {
    const AVStream* in = nullptr;
    for (unsigned i = 0; i < inner_->nb_streams; ++i)
      if (IsChosenAudio(inner_->streams[i])) in = inner_->streams[i];
    const int sourceChannels =
        in && in->codecpar->ch_layout.nb_channels > 0 ? in->codecpar->ch_layout.nb_channels : track_->channels;
    // A requested channel count wins over the source's; EmitSound remixes whenever a decoded frame
    // differs from this number.
    channels_ = request_.audioChannels > 0 ? request_.audioChannels : sourceChannels;
    sampleRate_ = in && in->codecpar->sample_rate > 0 ? in->codecpar->sample_rate : track_->sampleRate;
    AVStream* out = avformat_new_stream(context, nullptr);
    if (out) {
      audioOut_ = out->index;
      AVCodecParameters* par = out->codecpar;
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = AV_CODEC_ID_PCM_S16LE;
      par->format = AV_SAMPLE_FMT_S16;
      par->sample_rate = sampleRate_;
      av_channel_layout_default(&par->ch_layout, channels_);
      par->bits_per_coded_sample = 16;
      // Bytes per sample frame: stereo gives 4, and at 48 kHz a bit rate of 1,536,000.
      par->block_align = 16 * channels_ / 8;
      par->bit_rate = static_cast<int64_t>(par->block_align) * sampleRate_ * 8;
      out->time_base = TimeBase;
      out->duration = duration;
      // A chapter's sound is multiplexed ahead of its pictures: with video,
      // the title starts where its pictures do.
      if (in && videoOut_ < 0) useStart(in);
    }
  }

  if (start == AV_NOPTS_VALUE) start = 0;
  // Kept because Seek needs it to turn a timestamp into seconds from the title's beginning.
  start_ = start;
  for (unsigned i = 0; i < context->nb_streams; ++i) context->streams[i]->start_time = start;
  context->start_time = av_rescale_q(start, TimeBase, AV_TIME_BASE_Q);
  context->duration = av_rescale_q(duration, TimeBase, AV_TIME_BASE_Q);
}

// The low byte of the inner stream's id is compared, so an MPEG audio id of 0x1C0 matches track
// 0xC0.
bool DvdReader::IsChosenAudio(const AVStream* stream) const {
  return track_ && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && (stream->id & 0xFF) == track_->id;
}

// A subtitle ID of 0 stands for no subtitles, and must not match a stream whose low byte is 0.
bool DvdReader::IsChosenSubtitle(const AVStream* stream) const {
  return request_.subtitleID != 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE &&
         (stream->id & 0xFF) == request_.subtitleID;
}

// One inner packet may yield no output, one packet or several, hence the queue and the loop. The
// caller receives ownership of the packet's data.
int DvdReader::ReadPacket(AVPacket* packet) {
  while (ready_.empty()) {
    if (ended_) return AVERROR_EOF;
    const int ret = av_read_frame(inner_, packet_.get());
    if (ret == AVERROR(EAGAIN)) continue;
    // Every other read error counts as the end of the title. The decoders are drained once, and
    // the loop then hands out what they still held before reporting the end.
    if (ret < 0) {
      Drain();
      ended_ = true;
      continue;
    }
    HandlePacket(packet_.get());
    av_packet_unref(packet_.get());
  }
  av_packet_move_ref(packet, ready_.front().get());
  ready_.pop_front();
  return 0;
}

void DvdReader::HandlePacket(AVPacket* packet) {
  const AVStream* st = inner_->streams[packet->stream_index];
  // Navigation packets carry no media and times of their own.
  const AVMediaType type = st->codecpar->codec_type;
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) return;
  // The rule runs over the packets of every media stream, in stream order.
  const int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  if (time != AV_NOPTS_VALUE) {
    // The rule works in 100 ns units, but the offset goes back to the stream's own units because
    // the decoders are told to expect those.
    const int64_t offset =
        av_rescale_q(timeline_.Add(av_rescale_q(time, st->time_base, TimeBase)), TimeBase, st->time_base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= offset;
  }
  // Packets of streams that were not chosen stop here, after the timeline has seen them. Subtitles
  // need a video output, since they are drawn into its pictures.
  if (packet->stream_index == videoIn_ && videoOut_ >= 0)
    DecodeVideo(packet);
  else if (audioOut_ >= 0 && IsChosenAudio(st))
    DecodeAudio(packet);
  else if (IsChosenSubtitle(st) && videoOut_ >= 0)
    DecodeSubtitle(packet);
}

// A null packet drains the decoder. The decoder opens with the first packet, and if that fails the
// next packet tries again.
void DvdReader::DecodeVideo(const AVPacket* packet) {
  if (!videoDec_) {
    const AVStream* st = inner_->streams[videoIn_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!codec || !ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return;
    ctx->pkt_timebase = st->time_base;
    // Zero lets libavcodec choose the number of threads.
    ctx->thread_count = 0;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return;
    videoDec_ = std::move(ctx);
  }
  if (avcodec_send_packet(videoDec_.get(), packet) < 0 && packet) return;  // damaged: the next one
  // Runs until the decoder wants more input, because one packet can release several delayed
  // pictures or none.
  while (avcodec_receive_frame(videoDec_.get(), frame_.get()) >= 0) {
    EmitPicture(frame_.get());
    av_frame_unref(frame_.get());
  }
}

// Copies the picture into a new packet, then deinterlaces, then draws the subtitle. The drawing
// comes last so that the deinterlacer does not work on the subtitle's edges.
void DvdReader::EmitPicture(const AVFrame* frame) {
  // The copying and drawing below assume 8-bit 4:2:0 planes, so other pixel formats are dropped.
  if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) return;
  const AVRational tb = inner_->streams[videoIn_]->time_base;
  // Alignment 1 packs the planes without padding, in the announced size; the fill of both chroma
  // planes below relies on that.
  const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width_, height_, 1);
  PacketPtr packet(av_packet_alloc());
  if (!packet || size <= 0 || av_new_packet(packet.get(), size) < 0) return;
  uint8_t* planes[4] = {};
  int linesizes[4] = {};
  av_image_fill_arrays(planes, linesizes, packet->data, AV_PIX_FMT_YUV420P, width_, height_, 1);
  if (frame->width == width_ && frame->height == height_) {
    av_image_copy(planes, linesizes, const_cast<const uint8_t**>(frame->data), frame->linesize, AV_PIX_FMT_YUV420P,
                  width_, height_);
  } else {  // a picture of another size than announced: its top-left part, on black
    std::memset(planes[0], 16, static_cast<size_t>(linesizes[0]) * height_);
    // The V plane directly follows U, so twice the size of one plane clears both. The value 128 is
    // neutral colour, and 16 above is black.
    std::memset(planes[1], 128, static_cast<size_t>(linesizes[1]) * ((height_ + 1) / 2) * 2);
    const int w = std::min(width_, frame->width), h = std::min(height_, frame->height);
    for (int p = 0; p < 3; ++p) {
      // Odd sizes round up for chroma: a width of 5 has 3 chroma samples per row.
      const int rows = p ? (h + 1) / 2 : h, bytes = p ? (w + 1) / 2 : w;
      for (int y = 0; y < rows; ++y)
        std::memcpy(planes[p] + y * linesizes[p], frame->data[p] + y * frame->linesize[p], static_cast<size_t>(bytes));
    }
  }
  if (request_.Deinterlace()) {
    zv::engine::Picture picture;
    for (int p = 0; p < 3; ++p) {
      picture.data[p] = planes[p];
      picture.linesize[p] = linesizes[p];
    }
    // Source and destination are the same picture, so the work is done inside the packet.
    zv::engine::DeinterlacePicture(picture, picture, AV_PIX_FMT_YUV420P, width_, height_);
  }
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  const int64_t time = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pts, tb, TimeBase);
  if (subtitle_ && time != AV_NOPTS_VALUE && subtitle_->Shows(time))
    DrawSubtitle(*subtitle_, planes, linesizes, width_, height_);
  packet->stream_index = videoOut_;
  // Raw pictures leave in display order, so both times are equal; a picture without a time is
  // still sent.
  packet->pts = packet->dts = time;
  // The length of one frame: 400,000 at 25 frames a second, 333,667 at 30000/1001.
  packet->duration = av_rescale_q(1, av_inv_q(frameRate_), TimeBase);
  packet->flags |= AV_PKT_FLAG_KEY;
  ready_.push_back(std::move(packet));
}

void DvdReader::OpenAudioDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(DecoderOf(track_->format, stream));
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!codec || !ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0) return;
  // The stream's parameters have just set the demuxer's codec id. It may differ from the one
  // chosen by DecoderOf, and avcodec_open2 refuses a mismatch.
  ctx->codec_id = codec->id;
  ctx->pkt_timebase = stream->time_base;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return;
  audioDec_ = std::move(ctx);
  // Ties the decoder to this stream; DecodeAudio skips packets of others, and EmitSound takes its
  // time base from here.
  audioIn_ = stream->index;
}

void DvdReader::DecodeAudio(const AVPacket* packet) {
  if (!audioDec_) {
    if (!packet) return;
    OpenAudioDecoder(inner_->streams[packet->stream_index]);
    if (!audioDec_) return;
  }
  if (packet && packet->stream_index != audioIn_) return;
  // A damaged packet is skipped. When draining, packet is null and the loop still collects the
  // remaining frames.
  if (avcodec_send_packet(audioDec_.get(), packet) < 0 && packet) return;
  while (avcodec_receive_frame(audioDec_.get(), frame_.get()) >= 0) {
    EmitSound(frame_.get());
    av_frame_unref(frame_.get());
  }
}

void DvdReader::EmitSound(const AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  const int frames = frame->nb_samples;
  if (channels <= 0 || frames <= 0) return;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  // The sound is first interleaved as 16-bit samples in the source's channel count, because
  // RemixFrames works on that layout.
  samples_.resize(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) samples_[static_cast<size_t>(i) * channels + c] = SampleOf(frame, format, c, i);
  const int16_t* out = samples_.data();
  if (channels != channels_) {
    mixed_.resize(static_cast<size_t>(frames) * channels_);
    RemixFrames(samples_.data(), frames, channels, mixed_.data(), channels_);
    out = mixed_.data();
  }
  // Two bytes per sample: 1536 frames of stereo take 6144 bytes.
  const int size = frames * channels_ * 2;
  PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), size) < 0) return;
  std::memcpy(packet->data, out, static_cast<size_t>(size));
  const AVRational tb = inner_->streams[audioIn_]->time_base;
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  int64_t time = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pts, tb, TimeBase);
  // Frames that share their packet's time, or come without one, follow on
  // from the one before: sound runs without gaps or overlaps.
  if (nextSound_ != AV_NOPTS_VALUE && (time == AV_NOPTS_VALUE || std::llabs(time - nextSound_) < SoundJitter))
    time = nextSound_;
  packet->stream_index = audioOut_;
  packet->pts = packet->dts = time;
  packet->duration =
      av_rescale_q(frames, AVRational{1, frame->sample_rate > 0 ? frame->sample_rate : sampleRate_}, TimeBase);
  // Where the next sound should start: 1536 frames at 48 kHz last 320,000, so after 10,000,000 it
  // is 10,320,000. A frame stamped 10,320,300 is moved to that time, while one stamped 12,000,000
  // is beyond the jitter limit and keeps its own.
  nextSound_ = time == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : time + packet->duration;
  packet->flags |= AV_PKT_FLAG_KEY;
  ready_.push_back(std::move(packet));
}

void DvdReader::OpenSubtitleDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!codec || !ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0) return;
  ctx->pkt_timebase = stream->time_base;
  AVDictionary* options = nullptr;
  // The subpicture packets carry colour indexes but not the colours themselves, so the title's
  // palette has to be given when the decoder opens.
  av_dict_set(&options, "palette", PaletteText(stream_->Title().palette).c_str(), 0);
  const int ret = avcodec_open2(ctx.get(), codec, &options);
  // Opening leaves unused options in the dictionary, so it is freed before the result is looked
  // at.
  av_dict_free(&options);
  if (ret < 0) return;
  subtitleDec_ = std::move(ctx);
  subtitleIn_ = stream->index;
}

void DvdReader::DecodeSubtitle(const AVPacket* packet) {
  if (!subtitleDec_) OpenSubtitleDecoder(inner_->streams[packet->stream_index]);
  if (!subtitleDec_ || packet->stream_index != subtitleIn_) return;
  AVSubtitle subtitle{};
  int got = 0;
  if (avcodec_decode_subtitle2(subtitleDec_.get(), &subtitle, &got, const_cast<AVPacket*>(packet)) < 0 || !got) return;
  const AVRational tb = inner_->streams[subtitleIn_]->time_base;
  // HandlePacket has already taken the offset out of this time, so it compares directly with
  // picture times in EmitPicture.
  const int64_t base = packet->pts != AV_NOPTS_VALUE ? av_rescale_q(packet->pts, tb, TimeBase) : 0;
  SubtitlePicture picture;
  // Display times are milliseconds after the packet's time: 500 adds 5,000,000.
  picture.start = base + static_cast<int64_t>(subtitle.start_display_time) * 10000;
  // An end of 0 or the largest value means no stated end, so the subtitle stays until another
  // replaces it or a seek removes it.
  picture.end = subtitle.end_display_time && subtitle.end_display_time != UINT32_MAX
                    ? base + static_cast<int64_t>(subtitle.end_display_time) * 10000
                    : INT64_MAX;
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect* rect = subtitle.rects[i];
    if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1]) continue;
    SubtitleRect& drawn = picture.rects.emplace_back();
    drawn.x = rect->x;
    drawn.y = rect->y;
    drawn.width = rect->w;
    drawn.height = rect->h;
    // The rows are stored without the decoder's line padding, because DrawSubtitle steps through
    // them by the width alone.
    drawn.index.resize(static_cast<size_t>(rect->w) * rect->h);
    for (int y = 0; y < rect->h; ++y)
      std::memcpy(drawn.index.data() + static_cast<size_t>(y) * rect->w, rect->data[0] + y * rect->linesize[0],
                  static_cast<size_t>(rect->w));
    const auto* colours = reinterpret_cast<const uint32_t*>(rect->data[1]);
    // Entries past the decoder's count keep opacity 0 and draw nothing; the limit of 256 is the
    // size of the palette arrays.
    for (int c = 0; c < std::min(rect->nb_colors, 256); ++c) SetPaletteEntry(drawn, c, colours[c]);
  }
  // The rects above hold their own copies of indexes and colours, so the decoder's memory can go
  // now.
  avsubtitle_free(&subtitle);
  // An empty subpicture ends the one before.
  if (picture.rects.empty())
    subtitle_.reset();
  else
    subtitle_ = std::move(picture);
}

// Null packets make the decoders give up what they hold back. A decoder that was never opened has
// nothing to give.
void DvdReader::Drain() {
  if (videoDec_) DecodeVideo(nullptr);
  if (audioDec_) DecodeAudio(nullptr);
}

int DvdReader::Seek(int streamIndex, int64_t timestamp, bool givenByte) {
  // Without a stream index the timestamp is in microseconds; otherwise it is in the 100 ns units
  // of the output streams.
  const AVRational tb = streamIndex < 0 ? AV_TIME_BASE_Q : TimeBase;
  int64_t target = av_rescale_q(timestamp, tb, TimeBase);
  // The position is measured from the title's start: a target of 600,000,000 with a start of
  // 5,000,000 asks for the byte at 59.5 seconds.
  int64_t byte = stream_->ByteOfTime(static_cast<double>(target - start_) / 1e7);
  if (givenByte) {
    byte = std::clamp<int64_t>(timestamp, 0, stream_->Size());
    target = Timeline::NoTime;  // no time to aim at: the offset stays
  }
  // The lower and upper limits equal the target, so the demuxer is asked for exactly this byte.
  const int ret = avformat_seek_file(inner_, -1, byte, byte, byte, AVSEEK_FLAG_BYTE);
  // Returning before anything is reset leaves the queue and the decoders as they were when the
  // seek fails.
  if (ret < 0) return ret;
  // Drops pictures from before the seek, and lets a decoder that was drained at the end accept
  // packets again.
  if (videoDec_) avcodec_flush_buffers(videoDec_.get());
  if (audioDec_) avcodec_flush_buffers(audioDec_.get());
  ready_.clear();
  subtitle_.reset();
  ended_ = false;
  // Without this, sound landing close to the old position would be pulled onto the old run of
  // times.
  nextSound_ = AV_NOPTS_VALUE;
  // Done after the move, so that the next timed packet is measured against the target and not
  // against the last packet before the seek.
  timeline_.Resync(target);
  return 0;
}

}  // namespace zv::dvd::plugin
