// The audio path: decoding, the audio hook, volume, resampling and audio
// sync, the FIFO that cuts encoder frames, and encoding.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/DecodeLoop.h"
#include "engine/core/Transcode.h"

namespace zv::engine {
namespace {

// Decoded frames enter through DecodeAudio, which settles their time in microseconds, lets the
// hook and the volume change them in place and offers them to the outputs. For each output
// AudioOut trims, resamples and aligns a frame, EncodeFromFifo cuts it to the encoder's size, and
// EncodeAudioFrame stamps it from ost.syncOpts, a running count of samples. Samples can wait in
// two places, the resampler and the FIFO, and the sync arithmetic has to allow for both.
// FlushAudioEncoder empties them in that order once the input has ended, and must come after the
// last frame.
constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

// count is in samples of type T, not bytes, and the result is written over the input, so the
// buffer must be writable.
template <typename T, typename F>
void ScaleSamples(uint8_t* data, size_t count, F scale) {
  T* samples = reinterpret_cast<T*>(data);
  for (size_t i = 0; i < count; ++i) samples[i] = scale(samples[i]);
}

// Volume on every plane, packed or planar: 256 keeps the samples as they are.
void AdjustVolume(Transcoder& task, AVFrame* frame) {
  const int volume = task.settings.audioVolume;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const bool planar = ff::av_sample_fmt_is_planar(format);
  const int channels = frame->ch_layout.nb_channels;
  const int planes = planar ? channels : 1;
  // A packed format keeps all channels in one plane, a planar one has a plane per channel. For
  // 1024 stereo samples that is one plane of 2048 values, or two planes of 1024.
  const size_t count = static_cast<size_t>(frame->nb_samples) * (planar ? 1 : channels);
  for (int p = 0; p < planes; ++p) {
    uint8_t* data = frame->extended_data[p];
    // Integer formats work in 1/256 steps: adding 128 before the shift rounds, and the clamp stops
    // loud samples from wrapping around. With volume 512 a 16-bit sample of 20000 becomes 40000
    // and is held at 32767.
    switch (ff::av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8:
        // Unsigned 8-bit audio is silent at 128, so the scaling is done around that centre: at
        // volume 128 a sample of 228 gives 100, halved to 50, and is stored as 178.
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
          // The product needs 64 bits: a large 32-bit sample times the volume does not fit in an
          // int.
          return static_cast<int32_t>(std::clamp<int64_t>((int64_t{s} * volume + 128) >> 8, INT32_MIN, INT32_MAX));
        });
        break;
      case AV_SAMPLE_FMT_FLT:
        // Floating-point samples are not clamped, so a volume above 256 can push them past 1.0.
        ScaleSamples<float>(data, count, [volume](float s) { return s * (volume / 256.0f); });
        break;
      case AV_SAMPLE_FMT_DBL:
        ScaleSamples<double>(data, count, [volume](double s) { return s * (volume / 256.0); });
        break;
      default:
        task.RaiseErrorFmt("Audio volume adjustment on sample format %s is not supported.",
                           ff::av_get_sample_fmt_name(format));
    }
  }
}

// The hook sees interleaved samples of the decoder's format family, whatever
// the decoder's layout in memory; what it changes goes back into the frame.
void CallAudioHook(Transcoder& task, InputStream& ist, AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const AVSampleFormat packed = ff::av_get_packed_sample_fmt(format);
  const int channels = frame->ch_layout.nb_channels;
  const int bps = ff::av_get_bytes_per_sample(format);
  // Bytes over all channels: 1024 samples of 16-bit stereo make 2 * 1024 * 2 = 4096.
  const int size = bps * frame->nb_samples * channels;
  if (!ff::av_sample_fmt_is_planar(format)) {
    // Packed samples are already interleaved, so the hook gets the frame's own memory and its
    // changes need no copying back.
    task.callbacks.onAudioHook(&task, frame->extended_data[0], ist.pts, size, frame->sample_rate, channels, packed);
    return;
  }
  // Planar samples go through a temporary buffer where sample s of channel c sits at (s * channels
  // + c) * bps: for stereo float, sample 3 of channel 1 is at byte 28. The second loop reverses
  // the same mapping, so the hook must keep the size and layout.
  std::vector<uint8_t> interleaved(static_cast<size_t>(size));
  for (int s = 0; s < frame->nb_samples; ++s)
    for (int c = 0; c < channels; ++c)
      std::memcpy(&interleaved[(static_cast<size_t>(s) * channels + c) * bps], frame->extended_data[c] + s * bps, bps);
  task.callbacks.onAudioHook(&task, interleaved.data(), ist.pts, size, frame->sample_rate, channels, packed);
  for (int s = 0; s < frame->nb_samples; ++s)
    for (int c = 0; c < channels; ++c)
      std::memcpy(frame->extended_data[c] + s * bps, &interleaved[(static_cast<size_t>(s) * channels + c) * bps], bps);
}

void EncodeAudioFrame(Transcoder& task, OutputStream& ost, AVFrame* frame) {
  AVCodecContext* enc = ost.encCtx.get();
  // The time is a count of samples, and the packets are later rescaled from enc->time_base, so the
  // two agree only while that time base is one tick per sample. A null frame carries no time: it
  // tells the encoder to hand out what it still holds.
  if (frame) frame->pts = ost.syncOpts;
  EncodeFrame(task, ost, frame, "Audio encoding failed", [&](AVPacket* pkt) {
    ff::av_packet_rescale_ts(pkt, enc->time_base, ost.st->time_base);
    KeepJoinedTimesMonotonic(task, ost, pkt);
    task.stats.audioSize += pkt->size;
    NoteCodedPacket(ost, pkt);
    WritePacket(task, ost, pkt);
  });
  // Advanced after encoding so that the next frame starts where this one ends: two frames of 1024
  // samples are stamped 0 and 1024.
  if (frame) ost.syncOpts += frame->nb_samples;
}

FramePtr AllocAudioFrame(Transcoder& task, const AVCodecContext* enc, int samples) {
  FramePtr frame = MakeFrame();
  // Format, sample count and channel layout have to be in place before av_frame_get_buffer, which
  // works out the size of the planes from them.
  frame->format = enc->sample_fmt;
  frame->sample_rate = enc->sample_rate;
  frame->nb_samples = samples;
  if (!frame || ff::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
      ff::av_frame_get_buffer(frame.get(), 0) < 0)
    task.RaiseError("out-of-memory in encode_audio_frame()");
  return frame;
}

// Encoder-sized frames out of the FIFO (or everything for variable sizes).
void EncodeFromFifo(Transcoder& task, OutputStream& ost, AVFrame* converted) {
  AVCodecContext* enc = ost.encCtx.get();
  // Encoders that take any frame size, or state none, get the samples as they come and the FIFO is
  // not used.
  if ((enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size <= 0) {
    EncodeAudioFrame(task, ost, converted);
    return;
  }
  AudioFifoPtr& fifo = ost.Shared().fifo;
  // Made on first use, in the encoder's sample format and channel count, so what is written to it
  // must already be in that form. The size given is only a start, since av_audio_fifo_write
  // enlarges the FIFO when needed.
  if (!fifo) fifo.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size));
  if (!fifo || ff::av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->extended_data),
                                       converted->nb_samples) < converted->nb_samples)
    task.RaiseError("av_fifo_realloc2() failed");
  // What is left below one encoder frame stays for the next call or the flush. With a frame size
  // of 1024, an input of 1152 samples gives one frame and leaves 128.
  while (ff::av_audio_fifo_size(fifo.get()) >= enc->frame_size) {
    FramePtr frame = AllocAudioFrame(task, enc, enc->frame_size);
    ff::av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), enc->frame_size);
    EncodeAudioFrame(task, ost, frame.get());
  }
}

// The text is also compared by AudioOut to notice a changed layout, so a layout that can't be
// described still needs a usable name.
std::string LayoutName(const AVChannelLayout& layout) {
  char name[128] = "";
  if (ff::av_channel_layout_describe(&layout, name, sizeof name) < 0) return Fmt("%d channels", layout.nb_channels);
  return name;
}

const char* SampleFmtName(AVSampleFormat format) {
  const char* name = ff::av_get_sample_fmt_name(format);
  return name ? name : "none";
}

}  // namespace

// The samples a resampler still holds, encoded before it goes.
void DrainResampler(Transcoder& task, OutputStream& ost) {
  if (!ost.swr) return;
  const AVCodecContext* enc = ost.encCtx.get();
  for (;;) {
    // With no new input this is an upper bound on what the resampler can still give; the true
    // number comes from swr_convert.
    const int room = ff::swr_get_out_samples(ost.swr.get(), 0);
    if (room <= 0) return;
    FramePtr converted = AllocAudioFrame(task, enc, room);
    // Null input makes the resampler release its held samples. The loop ends when it has none
    // left.
    const int samples = ff::swr_convert(ost.swr.get(), converted->extended_data, room, nullptr, 0);
    if (samples <= 0) return;
    converted->nb_samples = samples;
    EncodeFromFifo(task, ost, converted.get());
  }
}

namespace {

void BuildResampler(Transcoder& task, OutputStream& ost, const AVFrame* frame) {
  AVCodecContext* enc = ost.encCtx.get();
  SwrContext* swr = nullptr;
  AVChannelLayout input{};
  ff::av_channel_layout_copy(&input, &frame->ch_layout);
  // An unspecified layout gives a channel count but no positions, so the default layout for that
  // count stands in for it, such as stereo for 2.
  if (input.order == AV_CHANNEL_ORDER_UNSPEC) {
    const int count = input.nb_channels;
    ff::av_channel_layout_uninit(&input);
    ff::av_channel_layout_default(&input, count);
  }
  int ret = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &input,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  ff::av_channel_layout_uninit(&input);
  // Takes ownership at once, so that an error raised below still frees the context.
  SwrPtr owner(swr);
  // The mapping and the options below must be set before swr_init, which builds the conversion
  // from them.
  if (ret >= 0 && ost.audioChannelsMapped) {
    ff::swr_set_channel_mapping(swr, ost.audioChannelsMap);
    AVChannelLayout used{};
    ff::av_channel_layout_default(&used, ost.audioChannelsMapped);
    ff::av_opt_set_chlayout(swr, "uchl", &used, 0);
    ff::av_channel_layout_uninit(&used);
  }
  if (ret >= 0) ff::av_opt_set_double(swr, "rmvol", ost.rematrixVolume, 0);
  // Forces the resampling stage even when both rates are equal, because drift compensation in
  // AudioOut works by stretching or squeezing the samples there.
  if (ret >= 0 && task.settings.audioSyncMethod > 1) ff::av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
  if (ret >= 0 && (ret = ff::swr_init(swr)) < 0) {
    EngineLogger().Log(&task, LogLevel::Fatal, "swr_init() failed");
    owner.reset();
  }
  if (ret < 0 || !owner)
    task.RaiseErrorFmt("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", frame->ch_layout.nb_channels,
                       frame->sample_rate, enc->ch_layout.nb_channels, enc->sample_rate);
  // Stored only once set up, so a failed attempt never leaves a half-made resampler on the stream.
  ost.swr = std::move(owner);
}

// A frame of the same format that starts drop samples later (drop < 0:
// with -drop samples of silence in front).
FramePtr ShiftedFrame(Transcoder& task, const AVFrame* givenFrame, int drop) {
  const auto format = static_cast<AVSampleFormat>(givenFrame->format);
  // For a frame of 1024 samples, drop 100 leaves 924 and drop -100 gives 1124. Callers must keep
  // drop below the frame's own count, or nothing would be left to allocate.
  const int samples = givenFrame->nb_samples - drop;
  FramePtr frame = MakeFrame();
  frame->format = format;
  frame->sample_rate = givenFrame->sample_rate;
  frame->nb_samples = samples;
  if (ff::av_channel_layout_copy(&frame->ch_layout, &givenFrame->ch_layout) < 0 ||
      ff::av_frame_get_buffer(frame.get(), 0) < 0)
    task.RaiseError("Out of memory in do_audio_out()");
  const int channels = givenFrame->ch_layout.nb_channels;
  if (drop >= 0) {
    ff::av_samples_copy(frame->extended_data, givenFrame->extended_data, 0, drop, samples, channels, format);
  } else {
    ff::av_samples_set_silence(frame->extended_data, 0, -drop, channels, format);
    ff::av_samples_copy(frame->extended_data, givenFrame->extended_data, -drop, 0, givenFrame->nb_samples, channels,
                        format);
  }
  return frame;
}

void AudioOut(Transcoder& task, OutputStream& ost, InputStream& ist, AVFrame* frame) {
  AVCodecContext* enc = ost.encCtx.get();
  // Samples before the output's start (after a seek that landed early) are
  // not encoded: written with times before 0 they would shift the whole file.
  FramePtr trimmed;
  int64_t trimmedTime = 0;  // microseconds cut off the front
  const int64_t early = task.tables.outputFiles[ost.fileIndex]->startTime - ist.pts;
  if (early > 0) {
    trimmedTime = early;
    // Rounded up so that no sample from before the start remains: 1000 microseconds at 44100 Hz
    // are 44.1 samples, so 45 are cut.
    const int64_t drop = ff::av_rescale_rnd(early, frame->sample_rate, AV_TIME_BASE, AV_ROUND_UP);
    if (drop >= frame->nb_samples) return;
    trimmed = ShiftedFrame(task, frame, static_cast<int>(drop));
    frame = trimmed.get();
  }
  const auto inFormat = static_cast<AVSampleFormat>(frame->format);
  const int inChannels = frame->ch_layout.nb_channels;
  const int inRate = frame->sample_rate;

  // Settled by what the frames really are: a joined input encodes through
  // its twin's encoder, whose set-up compared another decoder.
  const bool needResample = enc->sample_fmt != inFormat || enc->sample_rate != inRate ||
                            ff::av_channel_layout_compare(&enc->ch_layout, &frame->ch_layout) != 0 ||
                            ost.audioChannelsMapped || task.settings.audioSyncMethod > 1;
  const std::string inLayout = LayoutName(frame->ch_layout);
  // The first frame's layout is adopted here, so the layout alone does not count as a change on
  // that frame.
  if (ost.resampleLayout.empty()) ost.resampleLayout = inLayout;
  const bool changed = ost.resampleSampleFmt != inFormat || ost.resampleChannels != inChannels ||
                       ost.resampleSampleRate != inRate || ost.resampleLayout != inLayout;
  // A resampler lives as long as the frames keep their form: made anew for
  // every frame, it dropped the samples it held back.
  if ((needResample && !ost.swr) || changed) {
    if (changed) {
      std::string layouts;
      if (ost.resampleLayout != inLayout) layouts = ", layout " + ost.resampleLayout + " to " + inLayout;
      EngineLogger().LogFmt(&task, LogLevel::Info,
                            "Input stream #%d:%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d%s",
                            ist.fileIndex, ist.st->index, ost.resampleSampleRate, SampleFmtName(ost.resampleSampleFmt),
                            ost.resampleChannels, inRate, SampleFmtName(inFormat), inChannels, layouts.c_str());
      ost.resampleSampleFmt = inFormat;
      ost.resampleChannels = inChannels;
      ost.resampleSampleRate = inRate;
      ost.resampleLayout = inLayout;
      // The held samples belong before this frame, and only the old resampler can release them, so
      // they are drained before it is dropped.
      DrainResampler(task, ost);
      ost.swr.reset();
    }
    ost.audioResample = needResample;
    if (ost.audioResample) BuildResampler(task, ost, frame);
  }
  if (!ost.audioResample && inFormat != enc->sample_fmt)
    throw std::logic_error("audio formats differ without a resampler");

  FramePtr shifted;
  // Samples waiting in the FIFO are not yet counted in ost.syncOpts, so they are subtracted
  // wherever this frame's time is compared with it.
  const int fifoSamples = ost.Shared().fifo ? ff::av_audio_fifo_size(ost.Shared().fifo.get()) : 0;
  // When the stream is its own sync source, the time cut off the front is added back, giving the
  // time of the first sample kept.
  const int64_t syncPts =
      ost.syncIst == ost.sourceIndex ? ist.pts + trimmedTime : task.tables.inputStreams[ost.syncIst]->pts;
  const double syncTime =
      static_cast<double>(syncPts - task.tables.outputFiles[ost.fileIndex]->startTime) / AV_TIME_BASE;
  // Samples still in the resampler come out before this frame's.
  const int64_t resamplerDelay = ost.swr ? ff::swr_get_delay(ost.swr.get(), enc->sample_rate) : 0;
  if (task.settings.audioSyncMethod == 0) {
    // The samples produced are the timeline: input times (often cut to the
    // container's precision) only move it where they show a real gap or
    // overlap, larger than one tick of the input's time base.
    const int64_t expected = std::llround(enc->sample_rate * syncTime) - fifoSamples - resamplerDelay;
    // With millisecond times and a 48000 Hz encoder one tick is 48 samples, so differences up to
    // 49 are taken as rounding and ignored.
    const int64_t tolerance = ff::av_rescale_q_rnd(1, ist.st->time_base, AVRational{1, enc->sample_rate},
                                                   static_cast<AVRounding>(AV_ROUND_UP)) +
                              1;
    // The first frame sets the count from its time. Later a real gap moves only the count: no
    // samples are added or removed in this mode.
    if (!ost.audioTimed || std::llabs(expected - ost.syncOpts) > tolerance) ost.syncOpts = expected;
    ost.audioTimed = true;
  } else {
    // Positive when the input is later than the output has reached, which calls for silence;
    // negative when it overlaps what was already produced.
    const double delta = enc->sample_rate * syncTime - static_cast<double>(ost.syncOpts) - fifoSamples - resamplerDelay;
    // The same distance in samples at the input's rate, since the frame is cut or padded before
    // resampling: 480 samples at 48000 Hz are 441 at 44100 Hz.
    const int inputDelta = static_cast<int>(delta * inRate / enc->sample_rate);
    if (std::fabs(delta) > 50) {
      // A large drift is corrected at once by cutting or padding, and at the start of the input
      // any drift over 50 samples is. The threshold is in seconds: 0.1 at 48000 Hz means 4800
      // samples.
      if (ist.isStart || std::fabs(delta) > task.settings.audioDriftThreshold * enc->sample_rate) {
        if (inputDelta < 0) {
          const int drop = std::min(-inputDelta, frame->nb_samples);
          EngineLogger().LogFmt(&task, LogLevel::Verbose, "discarding %d audio samples", drop);
          // The whole frame overlaps and is dropped. isStart stays set, so the next frame can
          // still be corrected as the start.
          if (drop >= frame->nb_samples) return;
          shifted = ShiftedFrame(task, frame, drop);
          frame = shifted.get();
          ist.isStart = false;
        } else if (inputDelta > 0) {
          ist.isStart = false;
          shifted = ShiftedFrame(task, frame, -inputDelta);
          frame = shifted.get();
          EngineLogger().LogFmt(&task, LogLevel::Verbose, "adding %d audio samples of silence", inputDelta);
        }
      } else if (task.settings.audioSyncMethod > 1) {
        // Smaller drift is spread over one second of output, by at most audioSyncMethod samples:
        // with a method of 1000, a delta of -1500 is compensated by -1000.
        const int compensation =
            std::clamp(static_cast<int>(delta), -task.settings.audioSyncMethod, task.settings.audioSyncMethod);
        if (!ost.audioResample || !ost.swr) throw std::logic_error("drift compensation without a resampler");
        EngineLogger().LogFmt(&task, LogLevel::Verbose, "compensating audio timestamp drift:%f compensation:%d in:%d",
                              delta, compensation, enc->sample_rate);
        ff::swr_set_compensation(ost.swr.get(), compensation, enc->sample_rate);
      }
    }
  }

  if (!ost.audioResample) {
    EncodeFromFifo(task, ost, frame);
    return;
  }
  const int room = ff::swr_get_out_samples(ost.swr.get(), frame->nb_samples);
  if (room < 0) task.RaiseError("Buffer sizes too large in do_audio_out()");
  // The bound can be 0, but a frame buffer can't be allocated for no samples, so at least one is
  // asked for.
  FramePtr converted = AllocAudioFrame(task, enc, std::max(room, 1));
  const int samples = ff::swr_convert(ost.swr.get(), converted->extended_data, room,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (samples < 0) task.RaiseError("Audio resampling failed");
  // The resampler may keep all of a short input. Those samples come out with a later frame or when
  // it is drained.
  if (samples == 0) return;
  converted->nb_samples = samples;
  EncodeFromFifo(task, ost, converted.get());
}

}  // namespace

int DecodeAudio(Transcoder& task, InputStream& ist, const AVPacket* packet, bool& gotOutput) {
  return DecodePacket(task, ist, packet, gotOutput, [&](AVFrame* frame, int) {
    if (frame->nb_samples < 1) task.RaiseErrorFmt("the decoder \"%s\" return bad result.", ist.dec->name);
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
      EngineLogger().LogFmt(&task, LogLevel::Warning,
                            "Input stream #%d:%d: samples without a rate or channels are skipped", ist.fileIndex,
                            ist.st->index);
      // The rate is a divisor below, so such a frame can't be timed; it is passed over without an
      // error.
      return 0;
    }
    if (frame->pts != AV_NOPTS_VALUE) {
      // Times rounded to the container's precision (milliseconds in MKV)
      // would open gaps and overlaps of a few samples between frames that
      // follow each other: consistent frames keep their exact durations.
      const AVRational sampleTb{1, frame->sample_rate};
      // lastSamplePts counts in units of one sample, so it means nothing after a change of rate,
      // and the tracking starts again from the frame's own time.
      if (ist.lastSampleRate != frame->sample_rate) ist.lastSamplePts = AV_NOPTS_VALUE;
      ist.lastSampleRate = frame->sample_rate;
      // At 48000 Hz, frames of 1024 samples stamped 0, 21 and 43 ms would start at 0, 1008 and
      // 2064 if simply converted. Followed this way they start at 0, 1024 and 2048.
      const int64_t start = ff::av_rescale_delta(ist.st->time_base, frame->pts, sampleTb, frame->nb_samples,
                                                 &ist.lastSamplePts, sampleTb);
      ist.pts = ff::av_rescale_q(start, sampleTb, MicroSeconds);
    } else {
      // A frame without a time is taken to follow directly on the one before it.
      ist.pts = ist.nextPts;
    }
    ist.nextPts = ist.pts + int64_t{AV_TIME_BASE} * frame->nb_samples / frame->sample_rate;

    // The hook and the volume change the samples in place.
    if ((task.callbacks.onAudioHook || task.settings.audioVolume != 256) && ff::av_frame_make_writable(frame) < 0)
      return AVERROR(ENOMEM);
    // The hook runs before the volume, so it sees the samples at their decoded level.
    if (task.callbacks.onAudioHook) CallAudioHook(task, ist, frame);
    if (task.settings.audioVolume != 256) AdjustVolume(task, frame);
    WaitNativeRate(task, ist);
    // The outputs share this one frame. Encoding without a resampler can overwrite its pts with
    // the output's own count, so AudioOut must take its times from ist.pts and not from the frame.
    for (auto& owned : task.tables.outputStreams) {
      OutputStream& ost = *owned;
      if (ost.encodingNeeded && CheckOutputConstraints(task, ist, ost)) AudioOut(task, ost, ist, frame);
    }
    return 0;
  });
}

void FlushAudioEncoder(Transcoder& task, OutputStream& ost) {
  AVCodecContext* enc = ost.encCtx.get();
  if (!ff::avcodec_is_open(enc)) return;
  // Comes first because the drained samples may go into the FIFO, which is emptied next.
  DrainResampler(task, ost);
  if (enc->frame_size <= 1) return;  // nothing held back
  AVAudioFifo* fifo = ost.Shared().fifo.get();
  if (fifo && ff::av_audio_fifo_size(fifo) > 0) {
    const int left = ff::av_audio_fifo_size(fifo);
    const bool shortLast =
        enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    // With 300 samples left and a frame size of 1024, an encoder that accepts a short last frame
    // gets 300; others get 1024, of which 724 are silence.
    const int samples = shortLast ? left : std::max(left, enc->frame_size);
    FramePtr frame = AllocAudioFrame(task, enc, samples);
    // Silence is laid down first and the real samples are read over its front. The other way round
    // would erase them.
    ff::av_samples_set_silence(frame->extended_data, 0, samples, enc->ch_layout.nb_channels, enc->sample_fmt);
    ff::av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), left);
    EncodeAudioFrame(task, ost, frame.get());
  }
  // Ends the encoder's input, so it has to follow the last samples.
  EncodeAudioFrame(task, ost, nullptr);
}

}  // namespace zv::engine
