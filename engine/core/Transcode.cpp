// The transcode loop: choosing the input to read, timestamp corrections,
// dispatching packets to the decoders or the stream-copy writer, subtitles,
// joining inputs one after another, and the end of the conversion.
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Outputs.h"
#include "engine/core/Transcode.h"

namespace zv::engine {
namespace {

// The unit of the stream clocks, start times and file offsets; packets are in their stream's own
// time base and are rescaled at the border.
constexpr AVRational MicroSeconds{1, AV_TIME_BASE};
constexpr int SubtitleBufferSize = 1024 * 1024;

// Sends one packet on without decoding it. It works on a new reference, because the same input
// packet may go to several outputs and each needs its own times and stream index.
void CopyPacket(Transcoder& task, InputStream& ist, OutputStream& ost, const AVPacket* packet) {
  const OutputFile& of = *task.tables.outputFiles[ost.fileIndex];
  const AVRational outTb = ost.st->time_base;
  const int64_t start = ff::av_rescale_q(of.startTime, MicroSeconds, outTb);
  // A stream that starts on a non-key picture cannot be decoded from there, so such packets are
  // dropped until the first one is written. WritePacket raises frameNumber, which ends this test.
  if (ost.frameNumber == 0 && !(packet->flags & AV_PKT_FLAG_KEY) && !ost.copyInitialNonkeyframes) return;

  const AVMediaType type = ost.st->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) task.stats.audioSize += packet->size;
  if (type == AVMEDIA_TYPE_VIDEO) {
    task.stats.videoSize += packet->size;
    ++ost.syncOpts;
  }

  PacketPtr out = MakePacket();
  if (ff::av_packet_ref(out.get(), packet) < 0) task.RaiseError("Could not copy a packet.");
  out->stream_index = ost.index;
  const AVRational inTb = ist.st->time_base;
  // The output's start time becomes zero. With a packet at 90000 in 1/90000, an output in 1/1000
  // and a start of 0.5 s, this gives 1000 - 500 = 500.
  out->pts = packet->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(packet->pts, inTb, outTb) - start : AV_NOPTS_VALUE;
  // Without a decoding time the input stream's clock stands in, which ProcessPacket has just set
  // for this packet.
  out->dts = (packet->dts == AV_NOPTS_VALUE ? ff::av_rescale_q(ist.pts, MicroSeconds, outTb)
                                            : ff::av_rescale_q(packet->dts, inTb, outTb)) -
             start;
  out->duration = ff::av_rescale_q(packet->duration, inTb, outTb);
  // Some muxers cannot place a packet without a presentation time.
  if (out->pts == AV_NOPTS_VALUE) out->pts = out->dts;

  KeepJoinedTimesMonotonic(task, ost, out.get());
  WritePacket(task, ost, out.get());
}

// Decodes one packet, or drains the decoder when packet is null, and encodes the result once for
// each output that takes this stream. A negative return is the decoder's error; zero or more with
// gotOutput false means no subtitle came out.
int DecodeSubtitle(Transcoder& task, InputStream& ist, const AVPacket* packet, bool& gotOutput) {
  PacketPtr empty;
  // The decoder is always given a packet; an empty one asks it for what it still holds.
  if (!packet) {
    empty = MakePacket();
    packet = empty.get();
  }
  AVSubtitle subtitle{};
  int got = 0;
  const int ret = ff::avcodec_decode_subtitle2(ist.decCtx.get(), &subtitle, &got, const_cast<AVPacket*>(packet));
  gotOutput = got;
  if (ret < 0 || !got) return ret;
  WaitNativeRate(task, ist);
  // Frees the rectangles on every way out from here on, a raised error included.
  std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> owner(&subtitle, [](AVSubtitle* s) { ff::avsubtitle_free(s); });

  for (size_t i = 0; i < task.tables.outputStreams.size(); ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    if (!ost.encodingNeeded || !CheckOutputConstraints(task, ist, ost)) continue;
    if (ist.pts == AV_NOPTS_VALUE) {
      EngineLogger().Log(&task, LogLevel::Error, "Subtitle packets must have a pts");
      if (task.settings.exitOnError) task.RaiseError("Subtitle packets must have a pts");
      continue;
    }
    if (task.subtitleBuffer.empty()) task.subtitleBuffer.resize(SubtitleBufferSize);
    AVCodecContext* enc = ost.encCtx.get();
    // DVB subtitles are sent twice: once to show, once to clear.
    const int passes = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    const uint32_t startDisplay = subtitle.start_display_time;
    const uint32_t endDisplay = subtitle.end_display_time;
    for (int pass = 0; pass < passes; ++pass) {
      // A shallow copy: it shares the rectangles with subtitle, which stays their only owner. The
      // fields changed below must start afresh in the second pass.
      AVSubtitle copy = subtitle;
      copy.pts = ist.pts + ff::av_rescale_q(startDisplay, AVRational{1, 1000}, MicroSeconds);
      // Display times are milliseconds relative to the pts. The start moves into the pts, so a
      // subtitle at 10 s shown from 500 to 2500 becomes one at 10.5 s shown from 0 to 2000.
      copy.end_display_time = endDisplay - startDisplay;
      copy.start_display_time = 0;
      // A subtitle without rectangles is the one that clears the screen.
      if (pass == 1) copy.num_rects = 0;
      const int size = ff::avcodec_encode_subtitle(enc, task.subtitleBuffer.data(), SubtitleBufferSize, &copy);
      if (size < 0) task.RaiseError("Subtitle encoding failed");
      PacketPtr pkt = MakePacket();
      if (ff::av_new_packet(pkt.get(), size) < 0) task.RaiseError("Subtitle encoding failed");
      std::memcpy(pkt->data, task.subtitleBuffer.data(), static_cast<size_t>(size));
      pkt->pts = ff::av_rescale_q(copy.pts, MicroSeconds, ost.st->time_base);
      if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE)
        pkt->pts += ff::av_rescale_q(pass == 0 ? startDisplay : endDisplay, AVRational{1, 1000}, ost.st->time_base);
      pkt->dts = pkt->pts;
      // The muxers time a cue by its packet (MP4 loses the next one without).
      if (enc->codec_id != AV_CODEC_ID_DVB_SUBTITLE)
        pkt->duration = ff::av_rescale_q(copy.end_display_time, AVRational{1, 1000}, ost.st->time_base);
      WritePacket(task, ost, pkt.get());
    }
  }
  return ret;
}

// Microseconds one packet of a copied stream lasts.
int64_t CopiedPacketDuration(const InputStream& ist, const AVPacket* packet) {
  const AVCodecParameters* par = ist.st->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) return FrameDurationOf(ist, packet);
  // 1024 samples at 48000 Hz last 21333 microseconds. The rate is tested because it is the
  // divisor; an unknown frame size of 0 gives a duration of 0.
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0)
    return int64_t{AV_TIME_BASE} * par->frame_size / par->sample_rate;
  return 0;
}

// Moves the stream's clock and hands the packet to a decoder or to the copying outputs. ist.pts is
// the time of the current data and nextPts the time expected for what follows, both in
// microseconds. A null packet drains the decoder and copies nothing.
int ProcessPacket(Transcoder& task, int istIndex, const AVPacket* packet) {
  InputStream& ist = *task.tables.inputStreams[istIndex];
  const AVMediaType type = ist.st->codecpar->codec_type;
  if (ist.nextPts == AV_NOPTS_VALUE) ist.nextPts = ist.pts;

  int64_t pktPts = AV_NOPTS_VALUE, pktDts = AV_NOPTS_VALUE;
  if (packet) {
    if (packet->dts != AV_NOPTS_VALUE) {
      pktDts = ff::av_rescale_q(packet->dts, ist.st->time_base, MicroSeconds);
      // Decoded video is left out because decoding times run ahead of the display order when
      // pictures are reordered; DecodeVideo gets both packet times instead.
      if (!(type == AVMEDIA_TYPE_VIDEO && ist.decodingNeeded)) ist.nextPts = ist.pts = pktDts;
    }
    if (packet->pts != AV_NOPTS_VALUE) pktPts = ff::av_rescale_q(packet->pts, ist.st->time_base, MicroSeconds);
  }

  if (ist.decodingNeeded) {
    ist.pts = ist.nextPts;
    bool got = false;
    int ret;
    switch (type) {
      case AVMEDIA_TYPE_AUDIO:
        ret = DecodeAudio(task, ist, packet, got);
        break;
      case AVMEDIA_TYPE_VIDEO:
        ret = DecodeVideo(task, ist, packet, pktPts, pktDts, got);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ret = DecodeSubtitle(task, ist, packet, got);
        break;
      default:
        return -1;
    }
    if (ret < 0) return ret;
  } else if (packet) {
    WaitNativeRate(task, ist);
    ist.pts = ist.nextPts;
    // A prediction only: a decoding time on the next packet replaces it, and ShiftTimestamps
    // measures jumps against it.
    ist.nextPts += CopiedPacketDuration(ist, packet);
  }

  if (packet)
    for (auto& owned : task.tables.outputStreams) {
      OutputStream& ost = *owned;
      // Encoded outputs are served from the decoded data, so only copying ones remain.
      // CheckOutputConstraints comes last since it can also mark the output as past its recording
      // time.
      if (ost.sourceIndex != istIndex || ost.encodingNeeded || !CheckOutputConstraints(task, ist, ost)) continue;
      CopyPacket(task, ist, ost, packet);
    }
  return 0;
}

// Drains the encoders of the first count output records. In a joined conversion ChangeInput has
// already marked the ended groups' records, so the shared encoders are drained through the last
// group only.
void FlushEncoders(Transcoder& task, size_t count) {
  for (size_t i = 0; i < count && i < task.tables.outputStreams.size(); ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    if (ost.flushed) continue;
    // Set before the work and for copied streams too, so a second call passes over the record.
    ost.flushed = true;
    if (!ost.encodingNeeded) continue;
    switch (ost.encCtx->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        FlushAudioEncoder(task, ost);
        break;
      case AVMEDIA_TYPE_VIDEO:
        FlushVideoEncoder(task, ost);
        break;
      default:
        break;
    }
  }
}

// Input ended of a joined conversion is at its end; the next one follows
// with the timing of this group carried over.
void ChangeInput(Transcoder& task, int ended) {
  const InputFile& file = *task.tables.inputFiles[ended];
  for (int i = file.istIndex; i < file.istIndex + file.nbStreams; ++i) {
    InputStream& ist = *task.tables.inputStreams[i];
    if (!ist.decodingNeeded || ist.flushed) continue;
    // The null packet brings out the decoder's last frames while this group is still the current
    // one. The flushed mark then keeps Transcode from draining the decoder again at the end.
    ProcessPacket(task, i, nullptr);
    ff::avcodec_flush_buffers(ist.decCtx.get());
    ist.flushed = true;
  }
  // The shared encoders stay open: a drained encoder takes no further
  // pictures, and one opened again could describe its stream differently
  // from the header already written. The next group simply goes on feeding
  // them, and only the last group drains them at the end.
  const size_t group = static_cast<size_t>(task.tables.joinStreamCount);
  // With two streams per group and input 1 ended, records 0 to 3 are marked.
  for (size_t i = 0; i < (ended + 1) * group; ++i) task.tables.outputStreams[i]->flushed = true;
  // What the ended group's resamplers hold belongs before the next group's samples.
  for (size_t i = ended * group; i < (ended + 1) * group; ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    if (ost.encodingNeeded && ost.encCtx->codec_type == AVMEDIA_TYPE_AUDIO) DrainResampler(task, ost);
  }

  // Every later record copies from the one a group before it. Going upwards carries the state
  // through to the last group: with two streams per group, record 2 takes from 0 and record 4 then
  // from 2.
  for (size_t i = (ended + 1) * group; i < task.tables.outputStreams.size(); ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    const OutputStream& before = *task.tables.outputStreams[i - group];
    ost.syncOpts = before.syncOpts;
    ost.audioTimed = before.audioTimed;
    ost.frameNumber = before.frameNumber;
    ost.lastMuxPts = before.lastMuxPts;
    ost.lastMuxDts = before.lastMuxDts;
    ost.endPts = before.endPts;
    if (ost.syncIst >= 0 && before.syncIst >= 0)
      task.tables.inputStreams[ost.syncIst]->pts = task.tables.inputStreams[before.syncIst]->pts;
  }
  // The streams may have different time bases, so their ends are compared in seconds.
  double end = 0;
  for (size_t i = ended * group; i < (ended + 1) * group; ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    end = std::max(end, static_cast<double>(ost.endPts) * av_q2d(ost.st->time_base));
    ost.groupFinished = true;
  }
  // The next input starts where the longest stream ended, so nothing overlaps: ends of 10.00 s for
  // video and 10.02 s for audio shift it by 10020000 microseconds.
  task.tables.inputFiles[ended + 1]->tsOffset += std::llround(end * AV_TIME_BASE);
}

// The input to read next, or -1.
int ChooseInput(Transcoder& task, const std::vector<char>& noPacket) {
  // Picks the input behind the output stream that has been written least far, which keeps the
  // outputs level for interleaving. With inputSync the lowest input clock decides instead. Inputs
  // marked in noPacket, and outputs past their time or size limit, do not take part.
  int chosen = -1;
  double outputMin = 1e100;
  int64_t inputMin = INT64_MAX;
  for (auto& owned : task.tables.outputStreams) {
    OutputStream& ost = *owned;
    if (ost.sourceIndex < 0) continue;
    const OutputFile& of = *task.tables.outputFiles[ost.fileIndex];
    const InputStream& ist = *task.tables.inputStreams[ost.sourceIndex];
    if (ost.isPastRecordingTime || noPacket[ist.fileIndex]) continue;
    if (of.limitReached) continue;
    const double outputTime = static_cast<double>(ost.endPts) * av_q2d(ost.st->time_base);
    if (!task.tables.inputFiles[ist.fileIndex]->eofReached) {
      // Both minima are kept up; the setting only decides which of them may change the choice.
      if (ist.pts < inputMin) {
        inputMin = ist.pts;
        if (task.settings.inputSync) chosen = ist.fileIndex;
      }
      if (outputTime < outputMin) {
        outputMin = outputTime;
        if (!task.settings.inputSync) chosen = ist.fileIndex;
      }
    }
    // One stream at its frame limit ends its whole output file. The marks take effect for streams
    // visited later in this round and in later calls; a choice already made stands.
    if (ost.frameNumber >= ost.maxFrames)
      for (auto& other : task.tables.outputStreams)
        if (other->fileIndex == ost.fileIndex) other->isPastRecordingTime = true;
  }
  return chosen;
}

bool GroupReachedMaxFrames(const Transcoder& task, int input) {
  // An input's records lie side by side, from input * group up to the next multiple. ChangeInput
  // carries frameNumber over, so the limit counts the joined output as a whole and not one input.
  const size_t group = static_cast<size_t>(task.tables.joinStreamCount);
  for (size_t i = input * group; i < (input + 1) * group && i < task.tables.outputStreams.size(); ++i)
    if (task.tables.outputStreams[i]->frameNumber >= task.tables.outputStreams[i]->maxFrames) return true;
  return false;
}

void ShiftTimestamps(Transcoder& task, InputFile& file, InputStream& ist, AVPacket* packet) {
  // Puts a packet on the task's timeline in three steps: the file's offset, the stream's scale,
  // then a correction for jumps. It must run before ProcessPacket, whose clocks are built on the
  // shifted times.
  const AVRational tb = ist.st->time_base;
  const int64_t offset = ff::av_rescale_q(file.tsOffset, MicroSeconds, tb);
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
  if (ist.tsScale != 1.0) {
    // The offset is already in, so it is scaled as well: 1000 with an offset of 500 and a scale of
    // 2 gives 3000.
    if (packet->pts != AV_NOPTS_VALUE) packet->pts = std::llround(static_cast<double>(packet->pts) * ist.tsScale);
    if (packet->dts != AV_NOPTS_VALUE) packet->dts = std::llround(static_cast<double>(packet->dts) * ist.tsScale);
  }

  // Jumps are mended only in formats that declare them possible, and not when timestamps are to be
  // copied as they are. Without a decoding time or a predicted one there is nothing to compare.
  if (packet->dts == AV_NOPTS_VALUE || ist.nextPts == AV_NOPTS_VALUE ||
      !(file.ctx->iformat->flags & AVFMT_TS_DISCONT) || task.settings.copyTs)
    return;
  const int64_t dts = ff::av_rescale_q(packet->dts, tb, MicroSeconds);
  // With 60 s expected, a packet at 5 s and a threshold of 10 s, delta is -55 s: the file's offset
  // grows by 55 s and the packet moves to 60 s. Later packets get the new offset at the top, so
  // they no longer look like a jump.
  const int64_t delta = dts - ist.nextPts;
  const int64_t threshold = static_cast<int64_t>(task.settings.dtsDeltaThreshold * AV_TIME_BASE);
  // Subtitles may leap forward, since long gaps between them are normal. The last test catches a
  // step back of more than a microsecond behind the current time, however small against the
  // threshold.
  if (delta < -threshold || (delta > threshold && ist.st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) ||
      dts + 1 < ist.pts) {
    file.tsOffset -= delta;
    EngineLogger().LogFmt(&task, LogLevel::Debug, "timestamp discontinuity %lld, new offset= %lld",
                          static_cast<long long>(delta), static_cast<long long>(file.tsOffset));
    packet->dts -= ff::av_rescale_q(delta, MicroSeconds, tb);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= ff::av_rescale_q(delta, MicroSeconds, tb);
  }
}

}  // namespace

// Tells whether the output takes data of this input stream at its present time. It also records
// the end of the recording time, which ChooseInput reads to stop asking for this output.
bool CheckOutputConstraints(Transcoder& task, InputStream& ist, OutputStream& ost) {
  if (ost.sourceIndex < 0 || task.tables.inputStreams[ost.sourceIndex].get() != &ist) return false;
  const OutputFile& of = *task.tables.outputFiles[ost.fileIndex];
  if (of.startTime && ist.pts < of.startTime) return false;
  // With a start of 5 s and a recording time of 10 s the output ends once the input clock reaches
  // 15 s.
  if (of.recordingTime != NoLimit64 && ist.pts >= of.recordingTime + of.startTime) {
    ost.isPastRecordingTime = true;
    return false;
  }
  return true;
}

void WaitNativeRate(Transcoder& task, InputStream& ist) {
  if (!task.tables.inputFiles[ist.fileIndex]->rateEmu) return;
  const int64_t position = ist.pts;
  const int64_t elapsed = ff::av_gettime() - ist.start;
  // Sleeps off the lead over the wall clock: at position 2000000 with 1500000 elapsed it waits
  // half a second. Leads of up to a millisecond are let pass.
  if (position > elapsed + 1000) ff::av_usleep(static_cast<unsigned>(position - elapsed));
}

void KeepJoinedTimesMonotonic(Transcoder& task, OutputStream& ost, AVPacket* packet) {
  if (!task.tables.joinMode) return;
  if (packet->dts == AV_NOPTS_VALUE) packet->dts = packet->pts;
  if (packet->dts == AV_NOPTS_VALUE) return;
  // After a last time of 100, a packet with dts 98 and pts 99 leaves with both at 101. This lets
  // the first packets of a new group overlap the end of the one before.
  if (ost.lastMuxDts != AV_NOPTS_VALUE && packet->dts <= ost.lastMuxDts) packet->dts = ost.lastMuxDts + 1;
  if (packet->pts == AV_NOPTS_VALUE || packet->pts < packet->dts) packet->pts = packet->dts;
}

// Takes over what the encoder reported with a packet: a 32-bit quality and a picture type, then
// 64-bit error sums from byte 8 on, numbers in little-endian order. A packet without the data
// leaves the earlier values standing.
void NoteCodedPacket(OutputStream& ost, const AVPacket* packet) {
  size_t size = 0;
  const uint8_t* stats = ff::av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!stats || size < 5) return;
  ost.codedQuality = static_cast<int>(stats[0] | stats[1] << 8 | stats[2] << 16 | uint32_t{stats[3]} << 24);
  ost.codedPictType = stats[4];
  const int errors = std::min<int>(stats[5], 3);
  // The size test ends the loop when the data is shorter than its count says: 24 bytes hold two
  // values.
  for (int i = 0; i < errors && size >= 8 + 8 * static_cast<size_t>(i + 1); ++i) {
    uint64_t value = 0;
    for (int b = 0; b < 8; ++b) value |= uint64_t{stats[8 + 8 * i + b]} << (8 * b);
    ost.codedError[i] = value;
  }
}

namespace {

// A file cut short while it is read ends like a whole one; half a source
// must not pass for a finished conversion.
void CheckNotShortened(Transcoder& task, const InputFile& file) {
  // The size at opening is -1 when unknown, and then nothing can be judged. A failed size query
  // gives a negative number and is passed over too; a file that has grown is no error.
  if (file.sizeAtOpen <= 0 || !file.ctx->pb) return;
  const int64_t now = ff::avio_size(file.ctx->pb);
  if (now >= 0 && now < file.sizeAtOpen)
    task.RaiseErrorFmt("%s: the file became shorter while it was read (%lld of %lld bytes)", file.ctx->url,
                       static_cast<long long>(now), static_cast<long long>(file.sizeAtOpen));
}

// Muxers refuse a decoding time that goes back (or stands still, unless
// they take equal ones) and presentation before decoding. Damaged input and
// input whose times jump give such packets, copied or encoded alike: they
// are mended here, just before the muxer.
void KeepTimesMonotonic(Transcoder& task, OutputStream& ost, const AVFormatContext* oc, AVPacket* packet) {
  const int flags = oc->oformat->flags;
  if (flags & AVFMT_NOTIMESTAMPS) return;
  const int64_t last = ost.lastMuxDts;
  if (packet->dts != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE && packet->dts > packet->pts) {
    // One of the two is wrong: the middle of them and the first time the
    // stream allows is the likeliest.
    const int64_t allowed = last != AV_NOPTS_VALUE ? last + 1 : std::min(packet->pts, packet->dts);
    // This is the middle one of the three. With pts 100, dts 110 and a last time of 104, the first
    // allowed time is 105 and both become 105.
    const int64_t guess =
        std::max(std::min(packet->pts, packet->dts), std::min(std::max(packet->pts, packet->dts), allowed));
    EngineLogger().LogFmt(&task, LogLevel::Warning,
                          "Output stream %d:%d: decoding time %lld after presentation time %lld; both set to %lld",
                          ost.fileIndex, ost.index, static_cast<long long>(packet->dts),
                          static_cast<long long>(packet->pts), static_cast<long long>(guess));
    packet->pts = packet->dts = guess;
  }
  const AVMediaType type = ost.st->codecpar->codec_type;
  if (packet->dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE) {
    // Subtitles and data may share a time with the packet before.
    const bool strict = !(flags & AVFMT_TS_NONSTRICT) && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO);
    // After a last time of 105 a strict stream needs at least 106, a loose one may repeat 105.
    const int64_t least = last + (strict ? 1 : 0);
    if (packet->dts < least) {
      // Audio times rounded to the stream's time base go back a tick now and then.
      const LogLevel level =
          least - packet->dts > 2 || type == AVMEDIA_TYPE_VIDEO ? LogLevel::Warning : LogLevel::Debug;
      const std::string message =
          Fmt("Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; changing to %lld. This may "
              "result in incorrect timestamps in the output file.",
              ost.fileIndex, ost.index, static_cast<long long>(last), static_cast<long long>(packet->dts),
              static_cast<long long>(least));
      EngineLogger().Log(&task, level, message);
      if (task.settings.exitOnError) task.RaiseError(message);
      // The presentation time is lifted along, or it could fall behind the raised decoding time.
      if (packet->pts != AV_NOPTS_VALUE) packet->pts = std::max(packet->pts, least);
      packet->dts = least;
    }
  }
  // Kept for the next packet, which is measured against the time really handed to the muxer.
  // KeepJoinedTimesMonotonic uses the same value.
  if (packet->dts != AV_NOPTS_VALUE) ost.lastMuxDts = packet->dts;
  if (packet->pts != AV_NOPTS_VALUE) ost.lastMuxPts = packet->pts;
}

}  // namespace

// -fs: the size is judged by what was written and what the muxer still
// holds back for interleaving, which is written whatever comes after it.
bool SizeLimitReached(Transcoder& task, OutputFile& file) {
  // Once reached, the limit stays reached.
  if (file.limitReached || file.limitFilesize == NoLimit64 || !file.ctx->pb) return file.limitReached;
  int64_t handed = 0, header = 0;
  for (const auto& record : task.tables.outputFiles)
    if (record->ctx == file.ctx) {  // joined records share one file
      handed += record->handedBytes;
      header = std::max(header, record->headerBytes);
    }
  // A seek by zero from the current place only reports the position.
  const int64_t written = ff::avio_seek(file.ctx->pb, 0, SEEK_CUR);
  // The larger figure counts. With a limit of 1000000, 900000 bytes written, a header of 1000 and
  // 1005000 handed over, the sum of 1006000 already ends the file.
  file.limitReached = std::max(written, header + handed) >= file.limitFilesize;
  return file.limitReached;
}

// The last station before the muxer for copied and encoded packets: counts the packet, runs the
// bit-stream filters, mends the times and writes. The content is moved out of packet, so the
// caller must not read it afterwards.
void WritePacket(Transcoder& task, OutputStream& ost, AVPacket* packet) {
  const AVMediaType type = ost.st->codecpar->codec_type;
  // Encoded video is neither counted nor limited here; for other streams one packet counts as one
  // frame.
  if (!(type == AVMEDIA_TYPE_VIDEO && ost.encodingNeeded)) {
    if (ost.frameNumber >= ost.maxFrames) {
      ff::av_packet_unref(packet);
      return;
    }
    ++ost.frameNumber;
  }
  packet->stream_index = ost.index;
  AVFormatContext* oc = task.tables.outputFiles[ost.fileIndex]->ctx;

  std::vector<PacketPtr> ready;
  // Joined groups use group 0's filters, so what a filter holds back carries on from one group to
  // the next.
  auto& filters = ost.Shared().bitstreamFilters;
  if (filters.empty()) {
    ready.push_back(MakePacket());
    ff::av_packet_move_ref(ready.back().get(), packet);
  } else {
    // Each filter may hold packets back or give several for one.
    std::vector<PacketPtr> stage;
    stage.push_back(MakePacket());
    ff::av_packet_move_ref(stage.back().get(), packet);
    // The output of one filter is the input of the next. If a filter holds everything back, stage
    // becomes empty and nothing is written this time.
    for (BsfPtr& bsf : filters) {
      std::vector<PacketPtr> next;
      for (PacketPtr& pkt : stage) {
        int ret = ff::av_bsf_send_packet(bsf.get(), pkt.get());
        while (ret >= 0) {
          PacketPtr out = MakePacket();
          ret = ff::av_bsf_receive_packet(bsf.get(), out.get());
          if (ret >= 0) next.push_back(std::move(out));
        }
        // EAGAIN is the normal end of the inner loop: the filter wants more input. A packet that
        // fails here is logged and left out unless the task stops on errors.
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
          const std::string message =
              ErrorText(Fmt("Failed to open bitstream filter %s for stream %d with codec %s", bsf->filter->name,
                            ost.index, ost.streamCopy ? "copy" : (ost.enc ? ost.enc->name : "copy")),
                        ret);
          EngineLogger().Log(&task, LogLevel::Error, message);
          if (task.settings.exitOnError) task.RaiseError(message);
        }
      }
      stage = std::move(next);
    }
    ready = std::move(stage);
  }

  OutputFile& file = *task.tables.outputFiles[ost.fileIndex];
  for (PacketPtr& pkt : ready) {
    // Tested ahead of each packet, so the one that crosses the limit is still written and those
    // after it are released with ready.
    if (SizeLimitReached(task, file)) continue;
    // The size is read before the write because av_interleaved_write_frame takes the packet over
    // and leaves it blank.
    file.handedBytes += pkt->size;
    pkt->stream_index = ost.index;
    KeepTimesMonotonic(task, ost, oc, pkt.get());
    // Worked out after the times were mended and before the muxer takes the packet. The maximum
    // below keeps endPts from going back when pictures come in decoding order; ChooseInput and
    // ChangeInput depend on it.
    const int64_t end = (pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts) + pkt->duration;
    if (pkt->pts != AV_NOPTS_VALUE || pkt->dts != AV_NOPTS_VALUE) ost.endPts = std::max(ost.endPts, end);
    task.ArmWriteStart();
    const int ret = ff::av_interleaved_write_frame(oc, pkt.get());
    if (ret < 0) task.RaiseError(ErrorText("av_interleaved_write_frame()", ret));
  }
}

// Runs the whole conversion on the calling thread: set-up, one packet per round of the loop, then
// draining, trailers and closing. A stop request leaves the loop but still goes through the
// ending, so the output gets its trailer.
void Transcoder::Transcode() {
  if (const int ret = TranscodeInit(); ret < 0) {
    // A stop during the set-up is not an error and returns quietly.
    if (run.broken) return;
    const std::string message = run.lastError.empty() ? ErrorText("transcode_init() error", ret) : run.lastError;
    if (run.lastErrorIsOption) throw TranscodeOptionError(message);  // logged as it was found
    RaiseError(message);
  }
  if (run.totalDuration < 0) run.totalDuration = run.longestInputDuration;

  const int64_t startTime = ff::av_gettime();
  int64_t lastReport = startTime;
  int currentInput = 0;
  std::vector<char> noPacket(tables.inputFiles.size(), 0);
  int noPacketCount = 0;
  int timedOut = -1;  // the input whose read timed out
  PacketPtr pkt = MakePacket();

  while (!run.broken) {
    run.pauseGate.Pass();
    int fileIndex;
    if (tables.joinMode) {
      // Frame counts carry over between groups, so reaching the limit ends the joining altogether
      // and not just this input.
      if (GroupReachedMaxFrames(*this, currentInput)) break;
      fileIndex = currentInput;
    } else {
      fileIndex = ChooseInput(*this, noPacket);
      if (fileIndex < 0) {
        // No choice and no waiting input means the outputs have all they can get. Otherwise some
        // input had no data just now: after 10 ms the marks are cleared and it is asked again.
        if (noPacketCount == 0) break;
        std::fill(noPacket.begin(), noPacket.end(), 0);
        noPacketCount = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
    }

    InputFile& file = *tables.inputFiles[fileIndex];
    ArmReadStart();
    const int ret = ReadInputPacket(file.ctx.get(), file.reader.get(), pkt.get());
    if (ret == AVERROR(EAGAIN)) {
      noPacket[fileIndex] = 1;
      ++noPacketCount;
      continue;
    }
    // Tested before the ordinary end, or a stalled source would pass for one that was read to its
    // end. The error is raised at the very bottom, after the output has been completed.
    if (ret < 0 && run.readTimedOut && !run.broken) {
      timedOut = fileIndex;
      break;
    }
    // Every other failure to read counts as the end of the input.
    if (ret < 0) {
      file.eofReached = true;
      CheckNotShortened(*this, file);
      if (!tables.joinMode) {
        if (settings.optShortest) break;
        continue;
      }
      if (currentInput + 1 >= static_cast<int>(tables.inputFiles.size())) break;
      // Runs before currentInput moves on, as it carries state from the ended group to the ones
      // after it.
      ChangeInput(*this, currentInput);
      ++currentInput;
      continue;
    }
    // Time has passed with this read, so inputs that had nothing before may be tried again.
    std::fill(noPacket.begin(), noPacket.end(), 0);
    noPacketCount = 0;

    if (settings.doPktDump)
      ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt.get(), settings.doHexDump, file.ctx->streams[pkt->stream_index]);
    // The index is tested first: a stream that turned up after opening has no entry, and its
    // number would lead into the next file's streams.
    if (pkt->stream_index >= file.nbStreams || tables.inputStreams[file.istIndex + pkt->stream_index]->discard) {
      ff::av_packet_unref(pkt.get());
      continue;
    }
    const int istIndex = file.istIndex + pkt->stream_index;
    InputStream& ist = *tables.inputStreams[istIndex];
    ShiftTimestamps(*this, file, ist, pkt.get());

    if (ProcessPacket(*this, istIndex, pkt.get()) < 0) {
      const std::string message = Fmt("Error while decoding stream #%d:%d (%s)", ist.fileIndex, ist.st->index,
                                      MediaTypeTitle(ist.st->codecpar->codec_type));
      EngineLogger().Log(this, LogLevel::Error, message);
      if (settings.exitOnError) RaiseError(message);
    }
    // Outputs that copied the packet hold references of their own; this drops the loop's so that
    // pkt can be filled again.
    ff::av_packet_unref(pkt.get());

    const int64_t now = ff::av_gettime();
    if (now - lastReport > run.progressInterval) {
      ReportProgress(now, startTime, false, tables.joinMode ? currentInput : fileIndex);
      lastReport = now;
    }
  }

  // The end: decoders and encoders drained, trailers written even after a break.
  run.finalizing = true;
  // Decoders go first because their last frames still feed the encoders; the encoders' last
  // packets must in turn reach the muxer before the trailer. Streams that ChangeInput drained are
  // passed over.
  for (size_t i = 0; i < tables.inputStreams.size(); ++i)
    if (tables.inputStreams[i]->decodingNeeded && !tables.inputStreams[i]->flushed)
      ProcessPacket(*this, static_cast<int>(i), nullptr);
  FlushEncoders(*this, tables.outputStreams.size());
  // Joined records share one muxer context, and its trailer may be written only once.
  const size_t files = tables.joinMode ? std::min<size_t>(1, tables.outputFiles.size()) : tables.outputFiles.size();
  for (size_t i = 0; i < files; ++i) {
    ArmWriteStart();
    if (const int ret = ff::av_write_trailer(tables.outputFiles[i]->ctx); ret < 0)
      RaiseError(ErrorText(Fmt("Error writing trailer of %s", tables.outputFiles[i]->ctx->url), ret));
  }
  ReportProgress(ff::av_gettime(), startTime, true, -1);
  for (size_t i = 0; i < files; ++i) FinishOutputFile(*this, *tables.outputFiles[i]);

  // The workers use the encoder contexts, so they stop before those are closed.
  StopEncodeWorkers(*this);
  for (size_t i = 0; i < EncoderOwnerCount(*this); ++i) {
    OutputStream& ost = *tables.outputStreams[i];
    if (!ost.encodingNeeded) continue;
    // The statistics string belongs to the user of the encoder; avcodec_close does not free it.
    ff::av_freep(&ost.encCtx->stats_in);
    ff::avcodec_close(ost.encCtx.get());
    UnregisterEncoder(&ost);
  }
  for (auto& ost : tables.outputStreams) ost->filters.reset();
  for (auto& ist : tables.inputStreams)
    if (ist->decodingNeeded) {
      ff::avcodec_close(ist->decCtx.get());
      UnregisterDecoder(ist.get());
    }

  // Settled before the time-out is raised below, so a stalled conversion never counts as finished.
  run.finished = !run.broken && timedOut < 0;
  bitBuffer.reset();
  for (auto& ost : tables.outputStreams) {
    ost->fifo.reset();
    ost->swr.reset();
    if (ost->logfile) {
      std::fclose(ost->logfile);
      ost->logfile = nullptr;
    }
  }
  CloseRegisteredCodecs();
  // A stalled source ends the conversion like a stop - what was converted is
  // kept - but the task did not do what it was asked.
  if (timedOut >= 0)
    RaiseError(Fmt("%s: no data for %d s (read time-out); the output ends where the input stalled",
                   tables.inputFiles[timedOut]->ctx->url, run.readTimeout / 1000));
}

}  // namespace zv::engine
