// The transcode loop: choosing the input to read, timestamp corrections,
// dispatching packets to the decoders or the stream-copy writer, subtitles,
// joining inputs one after another, and the end of the conversion.
#include <cmath>
#include <cstring>
#include <thread>

#include "FFLog.h"
#include "FFUtils.h"
#include "Outputs.h"
#include "Transcode.h"

namespace zv {
namespace {

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};
constexpr int SubtitleBufferSize = 1024 * 1024;

void CopyPacket(TCustomFFmpeg& AFF, TInputStream& AIst, TOutputStream& AOst, const AVPacket* APacket) {
  const TOutputFile& of = *AFF.OutputFiles[AOst.FileIndex];
  const AVRational outTb = AOst.St->time_base;
  const int64_t start = ff::av_rescale_q(of.StartTime, MicroSeconds, outTb);
  if (AOst.FrameNumber == 0 && !(APacket->flags & AV_PKT_FLAG_KEY) && !AOst.CopyInitialNonkeyframes) return;

  const AVMediaType type = AOst.St->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) AFF.AudioSize += APacket->size;
  if (type == AVMEDIA_TYPE_VIDEO) {
    AFF.VideoSize += APacket->size;
    ++AOst.SyncOpts;
  }

  TPacketPtr out = MakePacket();
  if (ff::av_packet_ref(out.get(), APacket) < 0) AFF.RaiseError("Could not copy a packet.");
  out->stream_index = AOst.Index;
  const AVRational inTb = AIst.St->time_base;
  out->pts = APacket->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(APacket->pts, inTb, outTb) - start : AV_NOPTS_VALUE;
  out->dts = (APacket->dts == AV_NOPTS_VALUE ? ff::av_rescale_q(AIst.Pts, MicroSeconds, outTb)
                                             : ff::av_rescale_q(APacket->dts, inTb, outTb)) - start;
  out->duration = ff::av_rescale_q(APacket->duration, inTb, outTb);
  // Some muxers cannot place a packet without a presentation time.
  if (out->pts == AV_NOPTS_VALUE) out->pts = out->dts;

  KeepJoinedTimesMonotonic(AFF, AOst, out.get());
  WritePacket(AFF, AOst, out.get());
}

int DecodeSubtitle(TCustomFFmpeg& AFF, TInputStream& AIst, const AVPacket* APacket, bool& AGotOutput) {
  TPacketPtr empty;
  if (!APacket) {
    empty = MakePacket();
    APacket = empty.get();
  }
  AVSubtitle subtitle{};
  int got = 0;
  const int ret = ff::avcodec_decode_subtitle2(AIst.DecCtx.get(), &subtitle, &got, const_cast<AVPacket*>(APacket));
  AGotOutput = got;
  if (ret < 0 || !got) return ret;
  WaitNativeRate(AFF, AIst);
  std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> owner(&subtitle, [](AVSubtitle* s) { ff::avsubtitle_free(s); });

  for (size_t i = 0; i < AFF.OutputStreams.size(); ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    if (!ost.EncodingNeeded || !CheckOutputConstraints(AFF, AIst, ost)) continue;
    if (AIst.Pts == AV_NOPTS_VALUE) {
      FFLogger().Log(&AFF, llError, "Subtitle packets must have a pts");
      if (AFF.ExitOnError) AFF.RaiseError("Subtitle packets must have a pts");
      continue;
    }
    if (AFF.SubtitleBuffer.empty()) AFF.SubtitleBuffer.resize(SubtitleBufferSize);
    AVCodecContext* enc = ost.EncCtx.get();
    // DVB subtitles are sent twice: once to show, once to clear.
    const int passes = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    const uint32_t startDisplay = subtitle.start_display_time;
    const uint32_t endDisplay = subtitle.end_display_time;
    for (int pass = 0; pass < passes; ++pass) {
      AVSubtitle copy = subtitle;
      copy.pts = AIst.Pts + ff::av_rescale_q(startDisplay, AVRational{1, 1000}, MicroSeconds);
      copy.end_display_time = endDisplay - startDisplay;
      copy.start_display_time = 0;
      if (pass == 1) copy.num_rects = 0;
      const int size = ff::avcodec_encode_subtitle(enc, AFF.SubtitleBuffer.data(), SubtitleBufferSize, &copy);
      if (size < 0) AFF.RaiseError("Subtitle encoding failed");
      TPacketPtr pkt = MakePacket();
      if (ff::av_new_packet(pkt.get(), size) < 0) AFF.RaiseError("Subtitle encoding failed");
      std::memcpy(pkt->data, AFF.SubtitleBuffer.data(), static_cast<size_t>(size));
      pkt->pts = ff::av_rescale_q(copy.pts, MicroSeconds, ost.St->time_base);
      if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE)
        pkt->pts += ff::av_rescale_q(pass == 0 ? startDisplay : endDisplay, AVRational{1, 1000}, ost.St->time_base);
      pkt->dts = pkt->pts;
      WritePacket(AFF, ost, pkt.get());
    }
  }
  return ret;
}

// Microseconds one packet of a copied stream lasts.
int64_t CopiedPacketDuration(const TInputStream& AIst, const AVPacket* APacket) {
  const AVCodecParameters* par = AIst.St->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) return FrameDurationOf(AIst, APacket);
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0)
    return int64_t{AV_TIME_BASE} * par->frame_size / par->sample_rate;
  return 0;
}

int ProcessPacket(TCustomFFmpeg& AFF, int AIstIndex, const AVPacket* APacket) {
  TInputStream& ist = *AFF.InputStreams[AIstIndex];
  const AVMediaType type = ist.St->codecpar->codec_type;
  if (ist.NextPts == AV_NOPTS_VALUE) ist.NextPts = ist.Pts;

  int64_t pktPts = AV_NOPTS_VALUE, pktDts = AV_NOPTS_VALUE;
  if (APacket) {
    if (APacket->dts != AV_NOPTS_VALUE) {
      pktDts = ff::av_rescale_q(APacket->dts, ist.St->time_base, MicroSeconds);
      if (!(type == AVMEDIA_TYPE_VIDEO && ist.DecodingNeeded)) ist.NextPts = ist.Pts = pktDts;
    }
    if (APacket->pts != AV_NOPTS_VALUE) pktPts = ff::av_rescale_q(APacket->pts, ist.St->time_base, MicroSeconds);
  }

  if (ist.DecodingNeeded) {
    ist.Pts = ist.NextPts;
    bool got = false;
    int ret;
    switch (type) {
      case AVMEDIA_TYPE_AUDIO: ret = DecodeAudio(AFF, ist, APacket, got); break;
      case AVMEDIA_TYPE_VIDEO: ret = DecodeVideo(AFF, ist, APacket, pktPts, pktDts, got); break;
      case AVMEDIA_TYPE_SUBTITLE: ret = DecodeSubtitle(AFF, ist, APacket, got); break;
      default: return -1;
    }
    if (ret < 0) return ret;
  } else if (APacket) {
    WaitNativeRate(AFF, ist);
    ist.Pts = ist.NextPts;
    ist.NextPts += CopiedPacketDuration(ist, APacket);
  }

  if (APacket)
    for (auto& owned : AFF.OutputStreams) {
      TOutputStream& ost = *owned;
      if (ost.SourceIndex != AIstIndex || ost.EncodingNeeded || !CheckOutputConstraints(AFF, ist, ost)) continue;
      CopyPacket(AFF, ist, ost, APacket);
    }
  return 0;
}

void FlushEncoders(TCustomFFmpeg& AFF, size_t ACount) {
  for (size_t i = 0; i < ACount && i < AFF.OutputStreams.size(); ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    if (ost.Flushed) continue;
    ost.Flushed = true;
    if (!ost.EncodingNeeded) continue;
    switch (ost.EncCtx->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        if (ost.EncCtx->frame_size > 1) FlushAudioEncoder(AFF, ost);
        break;
      case AVMEDIA_TYPE_VIDEO: FlushVideoEncoder(AFF, ost); break;
      default: break;
    }
  }
}

// Input AEnded of a joined conversion is at its end; the next one follows
// with the timing of this group carried over.
void ChangeInput(TCustomFFmpeg& AFF, int AEnded) {
  const TInputFile& file = *AFF.InputFiles[AEnded];
  for (int i = file.IstIndex; i < file.IstIndex + file.NbStreams; ++i) {
    TInputStream& ist = *AFF.InputStreams[i];
    if (!ist.DecodingNeeded || ist.Flushed) continue;
    ProcessPacket(AFF, i, nullptr);
    ff::avcodec_flush_buffers(ist.DecCtx.get());
    ist.Flushed = true;
  }
  // The shared encoders stay open: a drained encoder takes no further
  // pictures, and one opened again could describe its stream differently
  // from the header already written. The next group simply goes on feeding
  // them, and only the last group drains them at the end.
  const size_t group = static_cast<size_t>(AFF.JoinStreamCount);
  for (size_t i = 0; i < (AEnded + 1) * group; ++i) AFF.OutputStreams[i]->Flushed = true;

  for (size_t i = (AEnded + 1) * group; i < AFF.OutputStreams.size(); ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    const TOutputStream& before = *AFF.OutputStreams[i - group];
    ost.SyncOpts = before.SyncOpts;
    ost.FrameNumber = before.FrameNumber;
    ost.LastMuxPts = before.LastMuxPts;
    ost.LastMuxDts = before.LastMuxDts;
    ost.EndPts = before.EndPts;
    if (ost.SyncIst >= 0 && before.SyncIst >= 0) AFF.InputStreams[ost.SyncIst]->Pts = AFF.InputStreams[before.SyncIst]->Pts;
  }
  double end = 0;
  for (size_t i = AEnded * group; i < (AEnded + 1) * group; ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    end = std::max(end, static_cast<double>(ost.EndPts) * av_q2d(ost.St->time_base));
    ost.GroupFinished = true;
  }
  AFF.InputFiles[AEnded + 1]->TsOffset += std::llround(end * AV_TIME_BASE);
}

// The input to read next, or -1.
int ChooseInput(TCustomFFmpeg& AFF, const std::vector<char>& ANoPacket) {
  int chosen = -1;
  double outputMin = 1e100;
  int64_t inputMin = INT64_MAX;
  for (auto& owned : AFF.OutputStreams) {
    TOutputStream& ost = *owned;
    if (ost.SourceIndex < 0) continue;
    const TOutputFile& of = *AFF.OutputFiles[ost.FileIndex];
    const TInputStream& ist = *AFF.InputStreams[ost.SourceIndex];
    if (ost.IsPastRecordingTime || ANoPacket[ist.FileIndex]) continue;
    if (of.Ctx->pb && of.LimitFilesize != NoLimit64 && ff::avio_seek(of.Ctx->pb, 0, SEEK_CUR) >= of.LimitFilesize) continue;
    const double outputTime = static_cast<double>(ost.EndPts) * av_q2d(ost.St->time_base);
    if (!AFF.InputFiles[ist.FileIndex]->EofReached) {
      if (ist.Pts < inputMin) {
        inputMin = ist.Pts;
        if (AFF.InputSync) chosen = ist.FileIndex;
      }
      if (outputTime < outputMin) {
        outputMin = outputTime;
        if (!AFF.InputSync) chosen = ist.FileIndex;
      }
    }
    if (ost.FrameNumber >= ost.MaxFrames)
      for (auto& other : AFF.OutputStreams)
        if (other->FileIndex == ost.FileIndex) other->IsPastRecordingTime = true;
  }
  return chosen;
}

bool GroupReachedMaxFrames(const TCustomFFmpeg& AFF, int AInput) {
  const size_t group = static_cast<size_t>(AFF.JoinStreamCount);
  for (size_t i = AInput * group; i < (AInput + 1) * group && i < AFF.OutputStreams.size(); ++i)
    if (AFF.OutputStreams[i]->FrameNumber >= AFF.OutputStreams[i]->MaxFrames) return true;
  return false;
}

void ShiftTimestamps(TCustomFFmpeg& AFF, TInputFile& AFile, TInputStream& AIst, AVPacket* APacket) {
  const AVRational tb = AIst.St->time_base;
  const int64_t offset = ff::av_rescale_q(AFile.TsOffset, MicroSeconds, tb);
  if (APacket->dts != AV_NOPTS_VALUE) APacket->dts += offset;
  if (APacket->pts != AV_NOPTS_VALUE) APacket->pts += offset;
  if (AIst.TsScale != 1.0) {
    if (APacket->pts != AV_NOPTS_VALUE) APacket->pts = std::llround(static_cast<double>(APacket->pts) * AIst.TsScale);
    if (APacket->dts != AV_NOPTS_VALUE) APacket->dts = std::llround(static_cast<double>(APacket->dts) * AIst.TsScale);
  }

  if (APacket->dts == AV_NOPTS_VALUE || AIst.NextPts == AV_NOPTS_VALUE ||
      !(AFile.Ctx->iformat->flags & AVFMT_TS_DISCONT) || AFF.CopyTs)
    return;
  const int64_t dts = ff::av_rescale_q(APacket->dts, tb, MicroSeconds);
  const int64_t delta = dts - AIst.NextPts;
  const int64_t threshold = static_cast<int64_t>(AFF.DtsDeltaThreshold * AV_TIME_BASE);
  if (delta < -threshold || (delta > threshold && AIst.St->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) ||
      dts + 1 < AIst.Pts) {
    AFile.TsOffset -= delta;
    FFLogger().LogFmt(&AFF, llDebug, "timestamp discontinuity %lld, new offset= %lld", static_cast<long long>(delta),
                      static_cast<long long>(AFile.TsOffset));
    APacket->dts -= ff::av_rescale_q(delta, MicroSeconds, tb);
    if (APacket->pts != AV_NOPTS_VALUE) APacket->pts -= ff::av_rescale_q(delta, MicroSeconds, tb);
  }
}

}  // namespace

bool CheckOutputConstraints(TCustomFFmpeg& AFF, TInputStream& AIst, TOutputStream& AOst) {
  if (AOst.SourceIndex < 0 || AFF.InputStreams[AOst.SourceIndex].get() != &AIst) return false;
  const TOutputFile& of = *AFF.OutputFiles[AOst.FileIndex];
  if (of.StartTime && AIst.Pts < of.StartTime) return false;
  if (of.RecordingTime != NoLimit64 && AIst.Pts >= of.RecordingTime + of.StartTime) {
    AOst.IsPastRecordingTime = true;
    return false;
  }
  return true;
}

void WaitNativeRate(TCustomFFmpeg& AFF, TInputStream& AIst) {
  if (!AFF.InputFiles[AIst.FileIndex]->RateEmu) return;
  const int64_t position = AIst.Pts;
  const int64_t elapsed = ff::av_gettime() - AIst.Start;
  if (position > elapsed + 1000) ff::av_usleep(static_cast<unsigned>(position - elapsed));
}

void KeepJoinedTimesMonotonic(TCustomFFmpeg& AFF, TOutputStream& AOst, AVPacket* APacket) {
  if (!AFF.JoinMode) return;
  if (APacket->dts == AV_NOPTS_VALUE) APacket->dts = APacket->pts;
  if (APacket->dts == AV_NOPTS_VALUE) return;
  if (AOst.LastMuxDts != AV_NOPTS_VALUE && APacket->dts <= AOst.LastMuxDts) APacket->dts = AOst.LastMuxDts + 1;
  if (APacket->pts == AV_NOPTS_VALUE || APacket->pts < APacket->dts) APacket->pts = APacket->dts;
}

void NoteCodedPacket(TOutputStream& AOst, const AVPacket* APacket) {
  size_t size = 0;
  const uint8_t* stats = ff::av_packet_get_side_data(APacket, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!stats || size < 5) return;
  AOst.CodedQuality = static_cast<int>(stats[0] | stats[1] << 8 | stats[2] << 16 | uint32_t{stats[3]} << 24);
  AOst.CodedPictType = stats[4];
  const int errors = std::min<int>(stats[5], 3);
  for (int i = 0; i < errors && size >= 8 + 8 * static_cast<size_t>(i + 1); ++i) {
    uint64_t value = 0;
    for (int b = 0; b < 8; ++b) value |= uint64_t{stats[8 + 8 * i + b]} << (8 * b);
    AOst.CodedError[i] = value;
  }
}

namespace {

// Muxers refuse a decoding time that goes back (or stands still, unless
// they take equal ones) and presentation before decoding. Damaged input and
// input whose times jump give such packets, copied or encoded alike: they
// are mended here, just before the muxer.
void KeepTimesMonotonic(TCustomFFmpeg& AFF, TOutputStream& AOst, const AVFormatContext* AOc, AVPacket* APacket) {
  const int flags = AOc->oformat->flags;
  if (flags & AVFMT_NOTIMESTAMPS) return;
  const int64_t last = AOst.LastMuxDts;
  if (APacket->dts != AV_NOPTS_VALUE && APacket->pts != AV_NOPTS_VALUE && APacket->dts > APacket->pts) {
    // One of the two is wrong: the middle of them and the first time the
    // stream allows is the likeliest.
    const int64_t allowed = last != AV_NOPTS_VALUE ? last + 1 : std::min(APacket->pts, APacket->dts);
    const int64_t guess = std::max(std::min(APacket->pts, APacket->dts),
                                   std::min(std::max(APacket->pts, APacket->dts), allowed));
    FFLogger().LogFmt(&AFF, llWarning,
                      "Output stream %d:%d: decoding time %lld after presentation time %lld; both set to %lld",
                      AOst.FileIndex, AOst.Index, static_cast<long long>(APacket->dts),
                      static_cast<long long>(APacket->pts), static_cast<long long>(guess));
    APacket->pts = APacket->dts = guess;
  }
  const AVMediaType type = AOst.St->codecpar->codec_type;
  if (APacket->dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE) {
    // Subtitles and data may share a time with the packet before.
    const bool strict = !(flags & AVFMT_TS_NONSTRICT) && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO);
    const int64_t least = last + (strict ? 1 : 0);
    if (APacket->dts < least) {
      // Audio times rounded to the stream's time base go back a tick now and then.
      const TLogLevel level = least - APacket->dts > 2 || type == AVMEDIA_TYPE_VIDEO ? llWarning : llDebug;
      const std::string message =
          Fmt("Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; changing to %lld. This may "
              "result in incorrect timestamps in the output file.",
              AOst.FileIndex, AOst.Index, static_cast<long long>(last), static_cast<long long>(APacket->dts),
              static_cast<long long>(least));
      FFLogger().Log(&AFF, level, message);
      if (AFF.ExitOnError) AFF.RaiseError(message);
      if (APacket->pts != AV_NOPTS_VALUE) APacket->pts = std::max(APacket->pts, least);
      APacket->dts = least;
    }
  }
  if (APacket->dts != AV_NOPTS_VALUE) AOst.LastMuxDts = APacket->dts;
  if (APacket->pts != AV_NOPTS_VALUE) AOst.LastMuxPts = APacket->pts;
}

}  // namespace

void WritePacket(TCustomFFmpeg& AFF, TOutputStream& AOst, AVPacket* APacket) {
  const AVMediaType type = AOst.St->codecpar->codec_type;
  if (!(type == AVMEDIA_TYPE_VIDEO && AOst.EncodingNeeded)) {
    if (AOst.FrameNumber >= AOst.MaxFrames) {
      ff::av_packet_unref(APacket);
      return;
    }
    ++AOst.FrameNumber;
  }
  APacket->stream_index = AOst.Index;
  AVFormatContext* oc = AFF.OutputFiles[AOst.FileIndex]->Ctx;

  std::vector<TPacketPtr> ready;
  auto& filters = AOst.Shared().BitstreamFilters;
  if (filters.empty()) {
    ready.push_back(MakePacket());
    ff::av_packet_move_ref(ready.back().get(), APacket);
  } else {
    // Each filter may hold packets back or give several for one.
    std::vector<TPacketPtr> stage;
    stage.push_back(MakePacket());
    ff::av_packet_move_ref(stage.back().get(), APacket);
    for (TBsfPtr& bsf : filters) {
      std::vector<TPacketPtr> next;
      for (TPacketPtr& pkt : stage) {
        int ret = ff::av_bsf_send_packet(bsf.get(), pkt.get());
        while (ret >= 0) {
          TPacketPtr out = MakePacket();
          ret = ff::av_bsf_receive_packet(bsf.get(), out.get());
          if (ret >= 0) next.push_back(std::move(out));
        }
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
          const std::string message = ErrorText(Fmt("Failed to open bitstream filter %s for stream %d with codec %s",
                                                    bsf->filter->name, AOst.Index,
                                                    AOst.StreamCopy ? "copy" : (AOst.Enc ? AOst.Enc->name : "copy")),
                                                ret);
          FFLogger().Log(&AFF, llError, message);
          if (AFF.ExitOnError) AFF.RaiseError(message);
        }
      }
      stage = std::move(next);
    }
    ready = std::move(stage);
  }

  for (TPacketPtr& pkt : ready) {
    pkt->stream_index = AOst.Index;
    KeepTimesMonotonic(AFF, AOst, oc, pkt.get());
    const int64_t end = (pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts) + pkt->duration;
    if (pkt->pts != AV_NOPTS_VALUE || pkt->dts != AV_NOPTS_VALUE) AOst.EndPts = std::max(AOst.EndPts, end);
    AFF.ArmWriteStart();
    const int ret = ff::av_interleaved_write_frame(oc, pkt.get());
    if (ret < 0) AFF.RaiseError(ErrorText("av_interleaved_write_frame()", ret));
  }
}

void TCustomFFmpeg::Transcode() {
  if (const int ret = TranscodeInit(); ret < 0) RaiseError(LastError.empty() ? ErrorText("transcode_init() error", ret) : LastError);
  if (TotalDuration < 0) TotalDuration = LongestInputDuration;

  const int64_t startTime = ff::av_gettime();
  int64_t lastReport = startTime;
  int currentInput = 0;
  std::vector<char> noPacket(InputFiles.size(), 0);
  int noPacketCount = 0;
  int timedOut = -1;  // the input whose read timed out
  TPacketPtr pkt = MakePacket();

  while (!Broken) {
    PauseGate.Pass();
    int fileIndex;
    if (JoinMode) {
      if (GroupReachedMaxFrames(*this, currentInput)) break;
      fileIndex = currentInput;
    } else {
      fileIndex = ChooseInput(*this, noPacket);
      if (fileIndex < 0) {
        if (noPacketCount == 0) break;
        std::fill(noPacket.begin(), noPacket.end(), 0);
        noPacketCount = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
    }

    TInputFile& file = *InputFiles[fileIndex];
    ArmReadStart();
    const int ret = ReadInputPacket(file.Ctx.get(), file.Reader.get(), pkt.get());
    if (ret == AVERROR(EAGAIN)) {
      noPacket[fileIndex] = 1;
      ++noPacketCount;
      continue;
    }
    if (ret < 0 && ReadTimedOut && !Broken) {
      timedOut = fileIndex;
      break;
    }
    if (ret < 0) {
      file.EofReached = true;
      if (!JoinMode) {
        if (OptShortest) break;
        continue;
      }
      if (currentInput + 1 >= static_cast<int>(InputFiles.size())) break;
      ChangeInput(*this, currentInput);
      ++currentInput;
      continue;
    }
    std::fill(noPacket.begin(), noPacket.end(), 0);
    noPacketCount = 0;

    if (DoPktDump)
      ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt.get(), DoHexDump, file.Ctx->streams[pkt->stream_index]);
    if (pkt->stream_index >= file.NbStreams || InputStreams[file.IstIndex + pkt->stream_index]->Discard) {
      ff::av_packet_unref(pkt.get());
      continue;
    }
    const int istIndex = file.IstIndex + pkt->stream_index;
    TInputStream& ist = *InputStreams[istIndex];
    ShiftTimestamps(*this, file, ist, pkt.get());

    if (ProcessPacket(*this, istIndex, pkt.get()) < 0) {
      const std::string message = Fmt("Error while decoding stream #%d:%d (%s)", ist.FileIndex, ist.St->index,
                                      MediaTypeTitle(ist.St->codecpar->codec_type));
      FFLogger().Log(this, llError, message);
      if (ExitOnError) RaiseError(message);
    }
    ff::av_packet_unref(pkt.get());

    const int64_t now = ff::av_gettime();
    if (now - lastReport > ProgressInterval) {
      ReportProgress(now, startTime, false, JoinMode ? currentInput : fileIndex);
      lastReport = now;
    }
  }

  // The end: decoders and encoders drained, trailers written even after a break.
  Finalizing = true;
  for (size_t i = 0; i < InputStreams.size(); ++i)
    if (InputStreams[i]->DecodingNeeded && !InputStreams[i]->Flushed) ProcessPacket(*this, static_cast<int>(i), nullptr);
  FlushEncoders(*this, OutputStreams.size());
  const size_t files = JoinMode ? std::min<size_t>(1, OutputFiles.size()) : OutputFiles.size();
  for (size_t i = 0; i < files; ++i) {
    ArmWriteStart();
    if (const int ret = ff::av_write_trailer(OutputFiles[i]->Ctx); ret < 0)
      RaiseError(ErrorText(Fmt("Error writing trailer of %s", OutputFiles[i]->Ctx->url), ret));
  }
  ReportProgress(ff::av_gettime(), startTime, true, -1);
  for (size_t i = 0; i < files; ++i) FinishOutputFile(*this, *OutputFiles[i]);

  for (size_t i = 0; i < EncoderOwnerCount(*this); ++i) {
    TOutputStream& ost = *OutputStreams[i];
    if (!ost.EncodingNeeded) continue;
    ff::av_freep(&ost.EncCtx->stats_in);
    ff::avcodec_close(ost.EncCtx.get());
    UnregisterEncoder(&ost);
  }
  for (auto& ost : OutputStreams) ost->Filters.reset();
  for (auto& ist : InputStreams)
    if (ist->DecodingNeeded) {
      ff::avcodec_close(ist->DecCtx.get());
      UnregisterDecoder(ist.get());
    }

  Finished = !Broken && timedOut < 0;
  BitBuffer.reset();
  for (auto& ost : OutputStreams) {
    ost->Fifo.reset();
    ost->Swr.reset();
    if (ost->Logfile) {
      std::fclose(ost->Logfile);
      ost->Logfile = nullptr;
    }
  }
  CloseRegisteredCodecs();
  // A stalled source ends the conversion like a stop - what was converted is
  // kept - but the task did not do what it was asked.
  if (timedOut >= 0)
    RaiseError(Fmt("%s: no data for %d s (read time-out); the output ends where the input stalled",
                   InputFiles[timedOut]->Ctx->url, ReadTimeout / 1000));
}

}  // namespace zv
