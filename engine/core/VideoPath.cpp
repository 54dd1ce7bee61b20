// The video path: decoding, the input-side processing, the filter chain,
// frame-rate sync (drop and duplicate), the output-side processing and
// encoding.
#include <cmath>
#include <cstring>

#include "FFLog.h"
#include "FFUtils.h"
#include "Transcode.h"
#include "VideoHooks.h"

namespace zv {
namespace {

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

int SyncMethod(const TCustomFFmpeg& AFF, const AVFormatContext* AOc) {
  if (AFF.VideoSyncMethod != -1) return AFF.VideoSyncMethod;
  if (!(AOc->oformat->flags & AVFMT_VARIABLE_FPS)) return 1;
  return (AOc->oformat->flags & AVFMT_NOTIMESTAMPS) ? 0 : 2;
}

// Sends one picture (or nullptr to drain) and writes what the encoder gives.
int EncodeVideo(TCustomFFmpeg& AFF, TOutputStream& AOst, const AVFrame* APicture) {
  AVCodecContext* enc = AOst.EncCtx.get();
  int ret = ff::avcodec_send_frame(enc, APicture);
  if (ret < 0 && ret != AVERROR_EOF) AFF.RaiseError("Video encoding failed");
  int written = 0;
  TPacketPtr pkt = MakePacket();
  while ((ret = ff::avcodec_receive_packet(enc, pkt.get())) >= 0) {
    ff::av_packet_rescale_ts(pkt.get(), enc->time_base, AOst.St->time_base);
    KeepJoinedTimesMonotonic(AFF, AOst, pkt.get());
    written += pkt->size;
    AFF.VideoSize += pkt->size;
    NoteCodedPacket(AOst, pkt.get());
    if (AOst.Logfile && enc->stats_out) std::fprintf(AOst.Logfile, "%s", enc->stats_out);
    WritePacket(AFF, AOst, pkt.get());
  }
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) AFF.RaiseError("Video encoding failed");
  return written;
}

void WriteVideoStats(TCustomFFmpeg& AFF, TOutputStream& AOst, int AFrameSize) {
  if (!AFF.VStatsFile) {
    AFF.VStatsFile = std::fopen(AFF.VStatsFilename.c_str(), "w");
    if (!AFF.VStatsFile) AFF.RaiseError("fopen fail: " + AFF.VStatsFilename);
  }
  const AVCodecContext* enc = AOst.EncCtx.get();
  FILE* file = AFF.VStatsFile;
  std::fprintf(file, "frame= %5d q= %2.1f ", static_cast<int>(AOst.FrameNumber),
               AOst.CodedQuality / static_cast<float>(FF_QP2LAMBDA));
  if (enc->flags & AV_CODEC_FLAG_PSNR)
    std::fprintf(file, "PSNR= %6.2f ",
                 -10.0 * std::log10(static_cast<double>(AOst.CodedError[0]) / (enc->width * enc->height * 255.0 * 255.0)));
  std::fprintf(file, "f_size= %6d ", AFrameSize);
  const double tb = av_q2d(enc->time_base);
  const double time = std::max(0.01, static_cast<double>(AOst.SyncOpts) * tb);
  const double bitrate = AFrameSize * 8 / tb / 1000.0;
  const double average = static_cast<double>(AFF.VideoSize) * 8 / time / 1000.0;
  std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", AFF.VideoSize / 1024.0, time,
               bitrate, average);
  std::fprintf(file, "type= %c\n", ff::av_get_picture_type_char(static_cast<AVPictureType>(AOst.CodedPictType)));
}

// Encodes the picture as many times as the frame-rate sync asks (0 drops it).
int VideoOut(TCustomFFmpeg& AFF, TOutputStream& AOst, TInputStream& AIst, AVFrame* APicture, float AQuality) {
  AVCodecContext* enc = AOst.EncCtx.get();
  AVFormatContext* oc = AFF.OutputFiles[AOst.FileIndex]->Ctx;
  const double tb = av_q2d(enc->time_base);

  double duration = 0;
  if (AIst.St->start_time != AV_NOPTS_VALUE) {
    duration = std::max(av_q2d(AIst.St->time_base), av_q2d(AIst.DecCtx->time_base));
    if (AIst.St->avg_frame_rate.num) duration = std::max(duration, 1 / av_q2d(AIst.St->avg_frame_rate));
    duration /= tb;
  }
  const double syncTime =
      static_cast<double>(AFF.InputStreams[AOst.SyncIst]->Pts - AFF.OutputFiles[AOst.FileIndex]->StartTime) /
      AV_TIME_BASE / tb;

  int count = 1;
  const int method = SyncMethod(AFF, oc);
  if (method != 0) {
    const double vdelta = syncTime - static_cast<double>(AOst.SyncOpts) + duration;
    if (vdelta < -1.1)
      count = 0;
    else if (method == 2) {
      if (vdelta <= -0.6)
        count = 0;
      else if (vdelta > 0.6)
        AOst.SyncOpts = std::llround(syncTime);
    } else if (vdelta > 1.1) {
      count = static_cast<int>(std::llround(vdelta));
    }
    if (count == 0) {
      ++AFF.NbFramesDrop;
      AFF.DropOrDupSinceReport = true;
      FFLogger().Log(&AFF, llVerbose, "*** drop!");
    } else if (count > 1) {
      AFF.NbFramesDup += count - 1;
      AFF.DropOrDupSinceReport = true;
      FFLogger().LogFmt(&AFF, llVerbose, "*** %d dup!", count - 1);
    }
  } else {
    AOst.SyncOpts = std::llround(syncTime);
  }

  count = static_cast<int>(std::min<int64_t>(count, AOst.MaxFrames - AOst.FrameNumber));
  int encodedSize = 0;
  for (int i = 0; i < count && !AFF.Broken; ++i) {
    TFramePtr picture(ff::av_frame_clone(APicture));
    if (!picture) AFF.RaiseError("Video encoding failed");
    if (enc->flags & AV_CODEC_FLAG_INTERLACED_DCT)
      picture->top_field_first = AOst.TopFieldFirst != -1 ? AOst.TopFieldFirst : APicture->top_field_first;
    picture->quality = static_cast<int>(std::lrint(AQuality));
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    picture->pts = AOst.SyncOpts;
    if (AOst.ForcedKfIndex < AOst.ForcedKfPts.size() && picture->pts >= AOst.ForcedKfPts[AOst.ForcedKfIndex]) {
      picture->pict_type = AV_PICTURE_TYPE_I;
      ++AOst.ForcedKfIndex;
    }
    const bool bitmapCurrent = RunOutputHooks(AFF, AOst, picture.get());
    if (AFF.PreviewFlags)
      UpdatePreview(AFF, picture.get(), bitmapCurrent, ff::av_rescale_q(picture->pts, enc->time_base, MicroSeconds),
                    static_cast<int>(AOst.FrameNumber + 1));
    const int size = EncodeVideo(AFF, AOst, picture.get());
    if (size > 0) encodedSize = size;
    ++AOst.SyncOpts;
    ++AOst.FrameNumber;
  }
  return encodedSize;
}

// What the stream's chain takes for this picture; the container's aspect
// wins over the decoder's, as at the set-up.
TVideoFilterInput FilterInputOf(const TInputStream& AIst, const AVFrame* AFrame) {
  const AVRational sar = AIst.St->sample_aspect_ratio.num ? AIst.St->sample_aspect_ratio : AFrame->sample_aspect_ratio;
  return {AFrame->width, AFrame->height, static_cast<AVPixelFormat>(AFrame->format), sar};
}

bool SameFilterInput(const TVideoFilterInput& A, const TVideoFilterInput& B) {
  const bool sameAspect = (!A.SampleAspect.num && !B.SampleAspect.num) ||
                          (A.SampleAspect.num && B.SampleAspect.num && av_cmp_q(A.SampleAspect, B.SampleAspect) == 0);
  return A.Width == B.Width && A.Height == B.Height && A.PixFmt == B.PixFmt && sameAspect;
}

const char* PixFmtName(AVPixelFormat AFormat) {
  const char* name = ff::av_get_pix_fmt_name(AFormat);
  return name ? name : "none";
}

// Encodes every picture the stream's chain has ready.
void EncodeFiltered(TCustomFFmpeg& AFF, TInputStream& AIst, TOutputStream& AOst, float AQuality) {
  AVFrame* filtered = AIst.FilteredFrame.get();
  AVCodecContext* enc = AOst.EncCtx.get();
  int pulled;
  while ((pulled = AOst.Filters->Pull(filtered)) >= 0) {
    // The encoder reads its own size and format from whatever it is given.
    if (filtered->width != enc->width || filtered->height != enc->height || filtered->format != enc->pix_fmt)
      AFF.RaiseErrorFmt("Video encoding failed: the filters gave %dx%d %s, the encoder takes %dx%d %s", filtered->width,
                        filtered->height, PixFmtName(static_cast<AVPixelFormat>(filtered->format)), enc->width,
                        enc->height, PixFmtName(enc->pix_fmt));
    AIst.Pts = ff::av_rescale_q(filtered->pts, AOst.Filters->OutputTimeBase(), MicroSeconds);
    if (filtered->sample_aspect_ratio.num && !AOst.FrameAspectRatio) enc->sample_aspect_ratio = filtered->sample_aspect_ratio;
    // A decoder that reports no quality leaves the stream's own setting.
    const float quality = AFF.SameQuant && AQuality > 0 ? AQuality : static_cast<float>(enc->global_quality);
    const int size = VideoOut(AFF, AOst, AIst, filtered, quality);
    if (!AFF.VStatsFilename.empty() && size) WriteVideoStats(AFF, AOst, size);
    ff::av_frame_unref(filtered);
  }
  if (pulled != AVERROR(EAGAIN) && pulled != AVERROR_EOF)
    FFLogger().Log(&AFF, llWarning, "AV Filter told us it has a frame available but failed to output one");
}

// Pictures of another size, format or aspect get a chain built for them:
// what the old chain still holds is encoded first, and the new one ends in
// the encoder's size, which stays the first picture's.
void RebuildVideoFilters(TCustomFFmpeg& AFF, TInputStream& AIst, TOutputStream& AOst, const TVideoFilterInput& AInput,
                         float AQuality) {
  const int64_t pts = AIst.Pts;
  if (AOst.Filters->Close() >= 0) EncodeFiltered(AFF, AIst, AOst, AQuality);
  AIst.Pts = pts;
  TVideoFilterSettings settings = AOst.Filters->Settings();
  settings.FitWidth = AOst.EncCtx->width;
  settings.FitHeight = AOst.EncCtx->height;
  auto chain = std::make_unique<TVideoFilterChain>();
  std::string error;
  if (chain->Configure(AInput, settings, error) < 0)
    AFF.RaiseError(error.empty() ? "Error opening filters" : "Error opening filters: " + error);
  AOst.Filters = std::move(chain);
}

}  // namespace

int64_t FrameDurationOf(const TInputStream& AIst, const AVPacket* APacket) {
  if (APacket && APacket->duration) return ff::av_rescale_q(APacket->duration, AIst.St->time_base, MicroSeconds);
  const AVRational tb = AIst.DecCtx->time_base;
  if (tb.num > 0 && tb.den > 0) {
    const AVCodecParserContext* parser = ff::av_stream_get_parser(AIst.St);
    const int ticks = parser ? parser->repeat_pict + 1 : AIst.DecCtx->ticks_per_frame;
    return int64_t{AV_TIME_BASE} * tb.num * ticks / tb.den;
  }
  return 0;
}


int ConfigureVideoFilters(TCustomFFmpeg& AFF, TInputStream& AIst, TOutputStream& AOst, std::string& AError) {
  (void)AFF;
  AVCodecContext* enc = AOst.EncCtx.get();
  const AVCodecContext* dec = AIst.DecCtx.get();
  const AVRational sar = AIst.St->sample_aspect_ratio.num ? AIst.St->sample_aspect_ratio : dec->sample_aspect_ratio;
  // A joined group feeds its twin's encoder: it takes the twin's filters and
  // ends in the size that encoder was given.
  const TVideoFilterChain* twin = AOst.Group0 ? AOst.Group0->Filters.get() : nullptr;
  TVideoFilterSettings settings;
  if (twin) {
    settings = twin->Settings();
    settings.FitWidth = enc->width;
    settings.FitHeight = enc->height;
  } else {
    settings.Chain = AOst.AvFilter;
    if (enc->width != dec->width || enc->height != dec->height) {
      settings.ScaleWidth = enc->width;
      settings.ScaleHeight = enc->height;
    }
    settings.SwsFlags = AOst.SwsFlags;
    settings.OutFormat = enc->pix_fmt;
  }
  auto chain = std::make_unique<TVideoFilterChain>();
  const int ret = chain->Configure({dec->width, dec->height, dec->pix_fmt, sar}, settings, AError);
  AOst.AvFilter.clear();
  if (ret < 0) return ret;
  if (!twin) {
    enc->width = chain->OutputWidth();
    enc->height = chain->OutputHeight();
    if (AOst.FrameAspectRatio) {
      const AVRational aspect = ff::av_d2q(static_cast<double>(AOst.FrameAspectRatio) * enc->height / enc->width, 255);
      enc->sample_aspect_ratio = aspect;
    } else {
      enc->sample_aspect_ratio = chain->OutputSampleAspect();
    }
    AOst.St->sample_aspect_ratio = enc->sample_aspect_ratio;
  }
  AOst.Filters = std::move(chain);
  return 0;
}

int DecodeVideo(TCustomFFmpeg& AFF, TInputStream& AIst, const AVPacket* APacket, int64_t& APktPts, int64_t& APktDts,
                bool& AGotOutput) {
  AGotOutput = false;
  if (!AIst.DecodedFrame) AIst.DecodedFrame = MakeFrame();
  if (!AIst.FilteredFrame) AIst.FilteredFrame = MakeFrame();
  if (!AIst.DecodedFrame || !AIst.FilteredFrame) return AVERROR(ENOMEM);
  APktPts = AV_NOPTS_VALUE;
  const int64_t duration = FrameDurationOf(AIst, APacket);
  if (APktDts != AV_NOPTS_VALUE && duration) APktDts += duration;
  else APktDts = AV_NOPTS_VALUE;

  AVCodecContext* dec = AIst.DecCtx.get();
  int ret = ff::avcodec_send_packet(dec, APacket);
  if (ret < 0 && ret != AVERROR_EOF) return ret;
  AVFrame* frame = AIst.DecodedFrame.get();
  int frames = 0;
  while ((ret = ff::avcodec_receive_frame(dec, frame)) >= 0) {
    AGotOutput = true;
    if (++frames == 2 && APacket) {
      FFLogger().LogFmt(&AFF, AIst.ShowedMultiPacketWarning ? llVerbose : llWarning,
                        "Multiple frames in a packet from stream %d", AIst.St->index);
      AIst.ShowedMultiPacketWarning = true;
    }
    if (frames > 1) AIst.Pts = AIst.NextPts;
    const float quality = AFF.SameQuant ? static_cast<float>(frame->quality) : 0.0f;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
      AIst.Pts = AIst.NextPts = ff::av_rescale_q(frame->best_effort_timestamp, AIst.St->time_base, MicroSeconds);
    AIst.NextPts += duration;

    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0) {
      FFLogger().LogFmt(&AFF, llWarning, "Input stream #%d:%d: a picture without size or format is skipped",
                        AIst.FileIndex, AIst.St->index);
      ff::av_frame_unref(frame);
      continue;
    }
    PreProcessVideoFrame(AFF, AIst, frame);
    if (!frame->sample_aspect_ratio.num) frame->sample_aspect_ratio = AIst.St->sample_aspect_ratio;
    const TVideoFilterInput input = FilterInputOf(AIst, frame);
    bool changeLogged = false;

    std::vector<TOutputStream*> targets;
    for (auto& owned : AFF.OutputStreams) {
      TOutputStream& ost = *owned;
      if (!ost.EncodingNeeded || !CheckOutputConstraints(AFF, AIst, ost)) continue;
      // Pictures before the output's start (a seek lands on the key frame
      // before) are only decoded, as the audio before it is only decoded.
      if (AIst.Pts < AFF.OutputFiles[ost.FileIndex]->StartTime) continue;
      if (!ost.Filters) {
        std::string error;
        if (ConfigureVideoFilters(AFF, AIst, ost, error) < 0)
          AFF.RaiseError(error.empty() ? "Error opening filters" : "Error opening filters: " + error);
      }
      if (const TVideoFilterInput built = ost.Filters->Input(); !SameFilterInput(built, input)) {
        if (!changeLogged)
          FFLogger().LogFmt(&AFF, llInfo, "Input stream #%d:%d frame changed from size:%dx%d fmt:%s to size:%dx%d fmt:%s",
                            AIst.FileIndex, AIst.St->index, built.Width, built.Height, PixFmtName(built.PixFmt),
                            input.Width, input.Height, PixFmtName(input.PixFmt));
        changeLogged = true;
        RebuildVideoFilters(AFF, AIst, ost, input, quality);
      }
      frame->pts = AIst.Pts;
      if (ost.Filters->Push(frame) < 0) AFF.RaiseError("Failed to inject frame into filter network");
      targets.push_back(&ost);
    }
    WaitNativeRate(AFF, AIst);

    for (TOutputStream* ost : targets) EncodeFiltered(AFF, AIst, *ost, quality);
    ff::av_frame_unref(frame);
  }
  return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
}

void FlushVideoEncoder(TCustomFFmpeg& AFF, TOutputStream& AOst) {
  if (!ff::avcodec_is_open(AOst.EncCtx.get())) return;
  EncodeVideo(AFF, AOst, nullptr);
}

}  // namespace zv
