// The audio path: decoding, the audio hook, volume, resampling and audio
// sync, the FIFO that cuts encoder frames, and encoding.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "FFLog.h"
#include "FFUtils.h"
#include "Transcode.h"

namespace zv {
namespace {

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

template <typename T, typename F>
void ScaleSamples(uint8_t* AData, size_t ACount, F AScale) {
  T* samples = reinterpret_cast<T*>(AData);
  for (size_t i = 0; i < ACount; ++i) samples[i] = AScale(samples[i]);
}

// Volume on every plane, packed or planar: 256 keeps the samples as they are.
void AdjustVolume(TCustomFFmpeg& AFF, AVFrame* AFrame) {
  const int volume = AFF.AudioVolume;
  const auto format = static_cast<AVSampleFormat>(AFrame->format);
  const bool planar = ff::av_sample_fmt_is_planar(format);
  const int channels = AFrame->ch_layout.nb_channels;
  const int planes = planar ? channels : 1;
  const size_t count = static_cast<size_t>(AFrame->nb_samples) * (planar ? 1 : channels);
  for (int p = 0; p < planes; ++p) {
    uint8_t* data = AFrame->extended_data[p];
    switch (ff::av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8:
        ScaleSamples<uint8_t>(data, count, [volume](uint8_t s) {
          return static_cast<uint8_t>(std::clamp((((s - 128) * volume + 128) >> 8) + 128, 0, 255));
        });
        break;
      case AV_SAMPLE_FMT_S16:
        ScaleSamples<int16_t>(data, count, [volume](int16_t s) {
          return static_cast<int16_t>(std::clamp((s * volume + 128) >> 8, -32768, 32767));
        });
        break;
      case AV_SAMPLE_FMT_S32:
        ScaleSamples<int32_t>(data, count, [volume](int32_t s) {
          return static_cast<int32_t>(std::clamp<int64_t>((int64_t{s} * volume + 128) >> 8, INT32_MIN, INT32_MAX));
        });
        break;
      case AV_SAMPLE_FMT_FLT:
        ScaleSamples<float>(data, count, [volume](float s) { return s * (volume / 256.0f); });
        break;
      case AV_SAMPLE_FMT_DBL:
        ScaleSamples<double>(data, count, [volume](double s) { return s * (volume / 256.0); });
        break;
      default:
        AFF.RaiseErrorFmt("Audio volume adjustment on sample format %s is not supported.",
                          ff::av_get_sample_fmt_name(format));
    }
  }
}

// The hook sees interleaved samples of the decoder's format family, whatever
// the decoder's layout in memory; what it changes goes back into the frame.
void CallAudioHook(TCustomFFmpeg& AFF, TInputStream& AIst, AVFrame* AFrame) {
  const auto format = static_cast<AVSampleFormat>(AFrame->format);
  const AVSampleFormat packed = ff::av_get_packed_sample_fmt(format);
  const int channels = AFrame->ch_layout.nb_channels;
  const int bps = ff::av_get_bytes_per_sample(format);
  const int size = bps * AFrame->nb_samples * channels;
  if (!ff::av_sample_fmt_is_planar(format)) {
    AFF.OnAudioHook(&AFF, AFrame->extended_data[0], AIst.Pts, size, AFrame->sample_rate, channels, packed);
    return;
  }
  std::vector<uint8_t> interleaved(static_cast<size_t>(size));
  for (int s = 0; s < AFrame->nb_samples; ++s)
    for (int c = 0; c < channels; ++c)
      std::memcpy(&interleaved[(static_cast<size_t>(s) * channels + c) * bps], AFrame->extended_data[c] + s * bps, bps);
  AFF.OnAudioHook(&AFF, interleaved.data(), AIst.Pts, size, AFrame->sample_rate, channels, packed);
  for (int s = 0; s < AFrame->nb_samples; ++s)
    for (int c = 0; c < channels; ++c)
      std::memcpy(AFrame->extended_data[c] + s * bps, &interleaved[(static_cast<size_t>(s) * channels + c) * bps], bps);
}

void EncodeAudioFrame(TCustomFFmpeg& AFF, TOutputStream& AOst, AVFrame* AFrame) {
  AVCodecContext* enc = AOst.EncCtx.get();
  if (AFrame) AFrame->pts = AOst.SyncOpts;
  int ret = ff::avcodec_send_frame(enc, AFrame);
  if (ret < 0 && ret != AVERROR_EOF) AFF.RaiseError("Audio encoding failed");
  TPacketPtr pkt = MakePacket();
  while ((ret = ff::avcodec_receive_packet(enc, pkt.get())) >= 0) {
    ff::av_packet_rescale_ts(pkt.get(), enc->time_base, AOst.St->time_base);
    KeepJoinedTimesMonotonic(AFF, AOst, pkt.get());
    AFF.AudioSize += pkt->size;
    NoteCodedPacket(AOst, pkt.get());
    WritePacket(AFF, AOst, pkt.get());
  }
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) AFF.RaiseError("Audio encoding failed");
  if (AFrame) AOst.SyncOpts += AFrame->nb_samples;
}

TFramePtr AllocAudioFrame(TCustomFFmpeg& AFF, const AVCodecContext* AEnc, int ASamples) {
  TFramePtr frame = MakeFrame();
  frame->format = AEnc->sample_fmt;
  frame->sample_rate = AEnc->sample_rate;
  frame->nb_samples = ASamples;
  if (!frame || ff::av_channel_layout_copy(&frame->ch_layout, &AEnc->ch_layout) < 0 ||
      ff::av_frame_get_buffer(frame.get(), 0) < 0)
    AFF.RaiseError("out-of-memory in encode_audio_frame()");
  return frame;
}

// Encoder-sized frames out of the FIFO (or everything for variable sizes).
void EncodeFromFifo(TCustomFFmpeg& AFF, TOutputStream& AOst, AVFrame* AConverted) {
  AVCodecContext* enc = AOst.EncCtx.get();
  if ((enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size <= 0) {
    EncodeAudioFrame(AFF, AOst, AConverted);
    return;
  }
  TAudioFifoPtr& fifo = AOst.Shared().Fifo;
  if (!fifo) fifo.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size));
  if (!fifo || ff::av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(AConverted->extended_data),
                                       AConverted->nb_samples) < AConverted->nb_samples)
    AFF.RaiseError("av_fifo_realloc2() failed");
  while (ff::av_audio_fifo_size(fifo.get()) >= enc->frame_size) {
    TFramePtr frame = AllocAudioFrame(AFF, enc, enc->frame_size);
    ff::av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), enc->frame_size);
    EncodeAudioFrame(AFF, AOst, frame.get());
  }
}

std::string LayoutName(const AVChannelLayout& ALayout) {
  char name[128] = "";
  if (ff::av_channel_layout_describe(&ALayout, name, sizeof name) < 0) return Fmt("%d channels", ALayout.nb_channels);
  return name;
}

const char* SampleFmtName(AVSampleFormat AFormat) {
  const char* name = ff::av_get_sample_fmt_name(AFormat);
  return name ? name : "none";
}

// The samples a resampler still holds, encoded before it goes.
void DrainResampler(TCustomFFmpeg& AFF, TOutputStream& AOst) {
  if (!AOst.Swr) return;
  const AVCodecContext* enc = AOst.EncCtx.get();
  for (;;) {
    const int room = ff::swr_get_out_samples(AOst.Swr.get(), 0);
    if (room <= 0) return;
    TFramePtr converted = AllocAudioFrame(AFF, enc, room);
    const int samples = ff::swr_convert(AOst.Swr.get(), converted->extended_data, room, nullptr, 0);
    if (samples <= 0) return;
    converted->nb_samples = samples;
    EncodeFromFifo(AFF, AOst, converted.get());
  }
}

void BuildResampler(TCustomFFmpeg& AFF, TOutputStream& AOst, const AVFrame* AFrame) {
  AVCodecContext* enc = AOst.EncCtx.get();
  SwrContext* swr = nullptr;
  AVChannelLayout input{};
  ff::av_channel_layout_copy(&input, &AFrame->ch_layout);
  if (input.order == AV_CHANNEL_ORDER_UNSPEC) {
    const int count = input.nb_channels;
    ff::av_channel_layout_uninit(&input);
    ff::av_channel_layout_default(&input, count);
  }
  int ret = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &input,
                                     static_cast<AVSampleFormat>(AFrame->format), AFrame->sample_rate, 0, nullptr);
  ff::av_channel_layout_uninit(&input);
  TSwrPtr owner(swr);
  if (ret >= 0 && AOst.AudioChannelsMapped) {
    ff::swr_set_channel_mapping(swr, AOst.AudioChannelsMap);
    AVChannelLayout used{};
    ff::av_channel_layout_default(&used, AOst.AudioChannelsMapped);
    ff::av_opt_set_chlayout(swr, "uchl", &used, 0);
    ff::av_channel_layout_uninit(&used);
  }
  if (ret >= 0) ff::av_opt_set_double(swr, "rmvol", AOst.RematrixVolume, 0);
  if (ret >= 0 && AFF.AudioSyncMethod > 1) ff::av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
  if (ret >= 0 && (ret = ff::swr_init(swr)) < 0) {
    FFLogger().Log(&AFF, llFatal, "swr_init() failed");
    owner.reset();
  }
  if (ret < 0 || !owner)
    AFF.RaiseErrorFmt("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", AFrame->ch_layout.nb_channels,
                      AFrame->sample_rate, enc->ch_layout.nb_channels, enc->sample_rate);
  AOst.Swr = std::move(owner);
}

// A frame of the same format that starts ADrop samples later (ADrop < 0:
// with -ADrop samples of silence in front).
TFramePtr ShiftedFrame(TCustomFFmpeg& AFF, const AVFrame* AFrame, int ADrop) {
  const auto format = static_cast<AVSampleFormat>(AFrame->format);
  const int samples = AFrame->nb_samples - ADrop;
  TFramePtr frame = MakeFrame();
  frame->format = format;
  frame->sample_rate = AFrame->sample_rate;
  frame->nb_samples = samples;
  if (ff::av_channel_layout_copy(&frame->ch_layout, &AFrame->ch_layout) < 0 || ff::av_frame_get_buffer(frame.get(), 0) < 0)
    AFF.RaiseError("Out of memory in do_audio_out()");
  const int channels = AFrame->ch_layout.nb_channels;
  if (ADrop >= 0) {
    ff::av_samples_copy(frame->extended_data, AFrame->extended_data, 0, ADrop, samples, channels, format);
  } else {
    ff::av_samples_set_silence(frame->extended_data, 0, -ADrop, channels, format);
    ff::av_samples_copy(frame->extended_data, AFrame->extended_data, -ADrop, 0, AFrame->nb_samples, channels, format);
  }
  return frame;
}

void AudioOut(TCustomFFmpeg& AFF, TOutputStream& AOst, TInputStream& AIst, AVFrame* AFrame) {
  AVCodecContext* enc = AOst.EncCtx.get();
  // Samples before the output's start (after a seek that landed early) are
  // not encoded: written with times before 0 they would shift the whole file.
  TFramePtr trimmed;
  int64_t trimmedTime = 0;  // microseconds cut off the front
  const int64_t early = AFF.OutputFiles[AOst.FileIndex]->StartTime - AIst.Pts;
  if (early > 0) {
    trimmedTime = early;
    const int64_t drop = ff::av_rescale_rnd(early, AFrame->sample_rate, AV_TIME_BASE, AV_ROUND_UP);
    if (drop >= AFrame->nb_samples) return;
    trimmed = ShiftedFrame(AFF, AFrame, static_cast<int>(drop));
    AFrame = trimmed.get();
  }
  const auto inFormat = static_cast<AVSampleFormat>(AFrame->format);
  const int inChannels = AFrame->ch_layout.nb_channels;
  const int inRate = AFrame->sample_rate;

  // Settled by what the frames really are: a joined input encodes through
  // its twin's encoder, whose set-up compared another decoder.
  const bool needResample = enc->sample_fmt != inFormat || enc->sample_rate != inRate ||
                            ff::av_channel_layout_compare(&enc->ch_layout, &AFrame->ch_layout) != 0 ||
                            AOst.AudioChannelsMapped || AFF.AudioSyncMethod > 1;
  const std::string inLayout = LayoutName(AFrame->ch_layout);
  if (AOst.ResampleLayout.empty()) AOst.ResampleLayout = inLayout;
  const bool changed = AOst.ResampleSampleFmt != inFormat || AOst.ResampleChannels != inChannels ||
                       AOst.ResampleSampleRate != inRate || AOst.ResampleLayout != inLayout;
  // A resampler lives as long as the frames keep their form: made anew for
  // every frame, it dropped the samples it held back.
  if ((needResample && !AOst.Swr) || changed) {
    if (changed) {
      std::string layouts;
      if (AOst.ResampleLayout != inLayout) layouts = ", layout " + AOst.ResampleLayout + " to " + inLayout;
      FFLogger().LogFmt(&AFF, llInfo, "Input stream #%d:%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d%s",
                        AIst.FileIndex, AIst.St->index, AOst.ResampleSampleRate,
                        SampleFmtName(AOst.ResampleSampleFmt), AOst.ResampleChannels, inRate, SampleFmtName(inFormat),
                        inChannels, layouts.c_str());
      AOst.ResampleSampleFmt = inFormat;
      AOst.ResampleChannels = inChannels;
      AOst.ResampleSampleRate = inRate;
      AOst.ResampleLayout = inLayout;
      DrainResampler(AFF, AOst);
      AOst.Swr.reset();
    }
    AOst.AudioResample = needResample;
    if (AOst.AudioResample) BuildResampler(AFF, AOst, AFrame);
  }
  if (!AOst.AudioResample && inFormat != enc->sample_fmt) throw std::logic_error("audio formats differ without a resampler");

  TFramePtr shifted;
  const int fifoSamples = AOst.Shared().Fifo ? ff::av_audio_fifo_size(AOst.Shared().Fifo.get()) : 0;
  const int64_t syncPts = AOst.SyncIst == AOst.SourceIndex ? AIst.Pts + trimmedTime : AFF.InputStreams[AOst.SyncIst]->Pts;
  const double syncTime = static_cast<double>(syncPts - AFF.OutputFiles[AOst.FileIndex]->StartTime) / AV_TIME_BASE;
  if (AFF.AudioSyncMethod == 0) {
    AOst.SyncOpts = std::llround(enc->sample_rate * syncTime) - fifoSamples;
  } else {
    const double delta = enc->sample_rate * syncTime - static_cast<double>(AOst.SyncOpts) - fifoSamples;
    const int inputDelta = static_cast<int>(delta * inRate / enc->sample_rate);
    if (std::fabs(delta) > 50) {
      if (AIst.IsStart || std::fabs(delta) > AFF.AudioDriftThreshold * enc->sample_rate) {
        if (inputDelta < 0) {
          const int drop = std::min(-inputDelta, AFrame->nb_samples);
          FFLogger().LogFmt(&AFF, llVerbose, "discarding %d audio samples", drop);
          if (drop >= AFrame->nb_samples) return;
          shifted = ShiftedFrame(AFF, AFrame, drop);
          AFrame = shifted.get();
          AIst.IsStart = false;
        } else if (inputDelta > 0) {
          AIst.IsStart = false;
          shifted = ShiftedFrame(AFF, AFrame, -inputDelta);
          AFrame = shifted.get();
          FFLogger().LogFmt(&AFF, llVerbose, "adding %d audio samples of silence", inputDelta);
        }
      } else if (AFF.AudioSyncMethod > 1) {
        const int compensation = std::clamp(static_cast<int>(delta), -AFF.AudioSyncMethod, AFF.AudioSyncMethod);
        if (!AOst.AudioResample || !AOst.Swr) throw std::logic_error("drift compensation without a resampler");
        FFLogger().LogFmt(&AFF, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                          compensation, enc->sample_rate);
        ff::swr_set_compensation(AOst.Swr.get(), compensation, enc->sample_rate);
      }
    }
  }

  if (!AOst.AudioResample) {
    EncodeFromFifo(AFF, AOst, AFrame);
    return;
  }
  const int room = ff::swr_get_out_samples(AOst.Swr.get(), AFrame->nb_samples);
  if (room < 0) AFF.RaiseError("Buffer sizes too large in do_audio_out()");
  TFramePtr converted = AllocAudioFrame(AFF, enc, std::max(room, 1));
  const int samples = ff::swr_convert(AOst.Swr.get(), converted->extended_data, room,
                                      const_cast<const uint8_t**>(AFrame->extended_data), AFrame->nb_samples);
  if (samples < 0) AFF.RaiseError("Audio resampling failed");
  if (samples == 0) return;
  converted->nb_samples = samples;
  EncodeFromFifo(AFF, AOst, converted.get());
}

}  // namespace

int DecodeAudio(TCustomFFmpeg& AFF, TInputStream& AIst, const AVPacket* APacket, bool& AGotOutput) {
  AVCodecContext* dec = AIst.DecCtx.get();
  AGotOutput = false;
  int ret = ff::avcodec_send_packet(dec, APacket);
  if (ret < 0 && ret != AVERROR_EOF) return ret;
  if (!AIst.DecodedFrame) AIst.DecodedFrame = MakeFrame();
  if (!AIst.DecodedFrame) return AVERROR(ENOMEM);
  AVFrame* frame = AIst.DecodedFrame.get();
  int frames = 0;
  while ((ret = ff::avcodec_receive_frame(dec, frame)) >= 0) {
    AGotOutput = true;
    if (++frames == 2 && APacket) {
      FFLogger().LogFmt(&AFF, AIst.ShowedMultiPacketWarning ? llVerbose : llWarning,
                        "Multiple frames in a packet from stream %d", AIst.St->index);
      AIst.ShowedMultiPacketWarning = true;
    }
    if (frame->nb_samples < 1) AFF.RaiseErrorFmt("the decoder \"%s\" return bad result.", AIst.Dec->name);
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
      FFLogger().LogFmt(&AFF, llWarning, "Input stream #%d:%d: samples without a rate or channels are skipped",
                        AIst.FileIndex, AIst.St->index);
      ff::av_frame_unref(frame);
      continue;
    }
    if (frame->pts != AV_NOPTS_VALUE) AIst.Pts = ff::av_rescale_q(frame->pts, AIst.St->time_base, MicroSeconds);
    else AIst.Pts = AIst.NextPts;
    AIst.NextPts = AIst.Pts + int64_t{AV_TIME_BASE} * frame->nb_samples / frame->sample_rate;

    // The hook and the volume change the samples in place.
    if ((AFF.OnAudioHook || AFF.AudioVolume != 256) && ff::av_frame_make_writable(frame) < 0) return AVERROR(ENOMEM);
    if (AFF.OnAudioHook) CallAudioHook(AFF, AIst, frame);
    if (AFF.AudioVolume != 256) AdjustVolume(AFF, frame);
    WaitNativeRate(AFF, AIst);
    for (auto& owned : AFF.OutputStreams) {
      TOutputStream& ost = *owned;
      if (ost.EncodingNeeded && CheckOutputConstraints(AFF, AIst, ost)) AudioOut(AFF, ost, AIst, frame);
    }
    ff::av_frame_unref(frame);
  }
  return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
}

void FlushAudioEncoder(TCustomFFmpeg& AFF, TOutputStream& AOst) {
  AVCodecContext* enc = AOst.EncCtx.get();
  if (!ff::avcodec_is_open(enc)) return;
  AVAudioFifo* fifo = AOst.Shared().Fifo.get();
  if (fifo && ff::av_audio_fifo_size(fifo) > 0) {
    const int left = ff::av_audio_fifo_size(fifo);
    const bool shortLast = enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const int samples = shortLast ? left : std::max(left, enc->frame_size);
    TFramePtr frame = AllocAudioFrame(AFF, enc, samples);
    ff::av_samples_set_silence(frame->extended_data, 0, samples, enc->ch_layout.nb_channels, enc->sample_fmt);
    ff::av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), left);
    EncodeAudioFrame(AFF, AOst, frame.get());
  }
  EncodeAudioFrame(AFF, AOst, nullptr);
}

}  // namespace zv
