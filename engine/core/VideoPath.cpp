// The video path: decoding, the input-side processing, the filter chain,
// frame-rate sync (drop and duplicate), the output-side processing and
// encoding.
#include <cmath>
#include <cstring>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/DecodeLoop.h"
#include "engine/core/Transcode.h"
#include "engine/core/VideoHooks.h"

namespace zv::engine {
namespace {

// The unit of the input streams' pts and nextPts, and of the times given to the filter chains.
constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

// The result steers VideoOut: 0 takes the times as they come, 1 drops and duplicates for a
// constant rate, 2 drops or lets the clock jump but does not duplicate. A setting of -1 leaves the
// choice to the container's flags.
int SyncMethod(const Transcoder& task, const AVFormatContext* oc) {
  if (task.settings.videoSyncMethod != -1) return task.settings.videoSyncMethod;
  if (!(oc->oformat->flags & AVFMT_VARIABLE_FPS)) return 1;
  return (oc->oformat->flags & AVFMT_NOTIMESTAMPS) ? 0 : 2;
}

// Sends one picture (or nullptr to drain) and writes what the encoder gives.
int EncodeVideo(Transcoder& task, OutputStream& ost, const AVFrame* picture) {
  AVCodecContext* enc = ost.encCtx.get();
  int written = 0;
  EncodeFrame(task, ost, picture, "Video encoding failed", [&](AVPacket* pkt) {
    // The packet leaves the encoder's time base for the stream's here, so the steps after this one
    // work in stream time.
    ff::av_packet_rescale_ts(pkt, enc->time_base, ost.st->time_base);
    KeepJoinedTimesMonotonic(task, ost, pkt);
    written += pkt->size;
    task.stats.videoSize += pkt->size;
    NoteCodedPacket(ost, pkt);
    if (ost.logfile && enc->stats_out) std::fprintf(ost.logfile, "%s", enc->stats_out);
    WritePacket(task, ost, pkt);
  });
  // The sum of the packet sizes written by this call; 0 when the encoder only buffered the
  // picture.
  return written;
}

void WriteVideoStats(Transcoder& task, OutputStream& ost, int frameSize) {
  // Opened at the first line to be written and then shared by all video streams of the task; "w"
  // empties an older file of that name.
  if (!task.stats.vStatsFile) {
    task.stats.vStatsFile = std::fopen(task.settings.vStatsFilename.c_str(), "w");
    if (!task.stats.vStatsFile) task.RaiseError("fopen fail: " + task.settings.vStatsFilename);
  }
  const AVCodecContext* enc = ost.encCtx.get();
  FILE* file = task.stats.vStatsFile;
  std::fprintf(file, "frame= %5d q= %2.1f ", static_cast<int>(ost.frameNumber),
               ost.codedQuality / static_cast<float>(FF_QP2LAMBDA));
  // The squared error summed over the first plane is divided by the pixel count and by 255
  // squared. A mean squared error of 65.025 gives a ratio of 0.001, which prints as 30 dB.
  if (enc->flags & AV_CODEC_FLAG_PSNR)
    std::fprintf(
        file, "PSNR= %6.2f ",
        -10.0 * std::log10(static_cast<double>(ost.codedError[0]) / (enc->width * enc->height * 255.0 * 255.0)));
  std::fprintf(file, "f_size= %6d ", frameSize);
  const double tb = av_q2d(enc->time_base);
  // VideoOut has already moved syncOpts past this picture, so the first one at 25 pictures a
  // second counts as 0.04 s. The lower bound keeps the average's division away from zero.
  const double time = std::max(0.01, static_cast<double>(ost.syncOpts) * tb);
  // Treats the picture as lasting one tick: 5000 bytes at a time base of 1/25 are 40000 bits in
  // 0.04 s, or 1000 kbit/s.
  const double bitrate = frameSize * 8 / tb / 1000.0;
  const double average = static_cast<double>(task.stats.videoSize) * 8 / time / 1000.0;
  std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               task.stats.videoSize / 1024.0, time, bitrate, average);
  std::fprintf(file, "type= %c\n", ff::av_get_picture_type_char(static_cast<AVPictureType>(ost.codedPictType)));
}

// Encodes the picture as many times as the frame-rate sync asks (0 drops it).
int VideoOut(Transcoder& task, OutputStream& ost, InputStream& ist, AVFrame* givenPicture, float quality) {
  AVCodecContext* enc = ost.encCtx.get();
  AVFormatContext* oc = task.tables.outputFiles[ost.fileIndex]->ctx;
  const double tb = av_q2d(enc->time_base);

  // The picture's length in encoder ticks, taken as the longest of the known estimates. A 25 per
  // second input into an encoder ticking at 1/50 gives 0.04 / 0.02 = 2. It stays 0 when the stream
  // has no start time.
  double duration = 0;
  if (ist.st->start_time != AV_NOPTS_VALUE) {
    duration = std::max(av_q2d(ist.st->time_base), av_q2d(ist.decCtx->time_base));
    if (ist.st->avg_frame_rate.num) duration = std::max(duration, 1 / av_q2d(ist.st->avg_frame_rate));
    duration /= tb;
  }
  // The picture's place in encoder ticks, counted from the output's start: one second in, with a
  // time base of 1/25, is 25.
  const double syncTime = static_cast<double>(task.tables.inputStreams[ost.syncIst]->pts -
                                              task.tables.outputFiles[ost.fileIndex]->startTime) /
                          AV_TIME_BASE / tb;

  int count = 1;
  const int method = SyncMethod(task, oc);
  if (method != 0) {
    // How far the picture's end lies beyond the next free tick, syncOpts. With syncOpts 10 and a
    // duration of 1, a syncTime of 10 gives 1 and one picture, 7.5 gives -1.5 and a drop, and 12
    // gives 3, so method 1 encodes it for ticks 10, 11 and 12.
    const double vdelta = syncTime - static_cast<double>(ost.syncOpts) + duration;
    if (vdelta < -1.1)
      count = 0;
    else if (method == 2) {
      // With variable rate a late picture moves the clock to its own time instead of being
      // repeated: in the case of syncTime 12 it is encoded once, at tick 12, and ticks 10 and 11
      // stay empty.
      if (vdelta <= -0.6)
        count = 0;
      else if (vdelta > 0.6)
        ost.syncOpts = std::llround(syncTime);
    } else if (vdelta > 1.1) {
      count = static_cast<int>(std::llround(vdelta));
    }
    if (count == 0) {
      ++task.stats.nbFramesDrop;
      task.preview.dropOrDupSinceReport = true;
      EngineLogger().Log(&task, LogLevel::Verbose, "*** drop!");
    } else if (count > 1) {
      task.stats.nbFramesDup += count - 1;
      task.preview.dropOrDupSinceReport = true;
      EngineLogger().LogFmt(&task, LogLevel::Verbose, "*** %d dup!", count - 1);
    }
  } else {
    ost.syncOpts = std::llround(syncTime);
  }

  // Keeps within the stream's picture limit: 3 copies wanted with 1 left gives 1. Zero or less
  // means the loop does not run.
  count = static_cast<int>(std::min<int64_t>(count, ost.maxFrames - ost.frameNumber));
  int encodedSize = 0;
  for (int i = 0; i < count && !task.run.broken; ++i) {
    // Each copy has its own time and type but shares the pixels. RunOutputHooks makes a copy
    // writable before a hook draws on it, so the changes do not show up in the next duplicate.
    FramePtr picture(ff::av_frame_clone(givenPicture));
    if (!picture) task.RaiseError("Video encoding failed");
    if (enc->flags & AV_CODEC_FLAG_INTERLACED_DCT)
      picture->top_field_first = ost.topFieldFirst != -1 ? ost.topFieldFirst : givenPicture->top_field_first;
    picture->quality = static_cast<int>(std::lrint(quality));
    // The decoder's picture type is wiped so that the encoder chooses freely; only a forced key
    // frame sets it again.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    picture->pts = ost.syncOpts;
    // The comparison is "at or after" because the exact tick may have been dropped or jumped over.
    // The index moves by one per picture, so two times already passed force two successive key
    // frames.
    if (ost.forcedKfIndex < ost.forcedKfPts.size() && picture->pts >= ost.forcedKfPts[ost.forcedKfIndex]) {
      picture->pict_type = AV_PICTURE_TYPE_I;
      ++ost.forcedKfIndex;
    }
    // The hooks come before the preview, which therefore shows the picture as it will be encoded;
    // the result spares UpdatePreview a second conversion.
    const bool bitmapCurrent = RunOutputHooks(task, ost, picture.get());
    if (task.preview.previewFlags)
      UpdatePreview(task, picture.get(), bitmapCurrent, ff::av_rescale_q(picture->pts, enc->time_base, MicroSeconds),
                    static_cast<int>(ost.frameNumber + 1));
    const int size = EncodeVideo(task, ost, picture.get());
    if (size > 0) encodedSize = size;
    // Advances per encoded copy, giving duplicates successive times. A dropped picture leaves the
    // clock where it was.
    ++ost.syncOpts;
    ++ost.frameNumber;
  }
  return encodedSize;
}

// What the stream's chain takes for this picture; the container's aspect
// wins over the decoder's, as at the set-up.
VideoFilterInput FilterInputOf(const InputStream& ist, const AVFrame* frame) {
  const AVRational sar = ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio : frame->sample_aspect_ratio;
  // The time base keeps its default of microseconds, which is the unit DecodeVideo puts in the
  // picture's pts.
  return {frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), sar};
}

bool SameFilterInput(const VideoFilterInput& a, const VideoFilterInput& b) {
  // Two unset aspects are equal whatever their denominators, and set ones compare by value, so
  // 16:15 and 32:30 do not cause a rebuild.
  const bool sameAspect = (!a.sampleAspect.num && !b.sampleAspect.num) ||
                          (a.sampleAspect.num && b.sampleAspect.num && av_cmp_q(a.sampleAspect, b.sampleAspect) == 0);
  return a.width == b.width && a.height == b.height && a.pixFmt == b.pixFmt && sameAspect;
}

const char* PixFmtName(AVPixelFormat format) {
  const char* name = ff::av_get_pix_fmt_name(format);
  // The library gives null for a format it has no name for, which must not reach a "%s".
  return name ? name : "none";
}

// Encodes every picture the stream's chain has ready.
void EncodeFiltered(Transcoder& task, InputStream& ist, OutputStream& ost, float givenQuality) {
  // One frame serves all outputs of this input stream, so it is released at the end of each round
  // before the next Pull fills it.
  AVFrame* filtered = ist.filteredFrame.get();
  AVCodecContext* enc = ost.encCtx.get();
  int pulled;
  while ((pulled = ost.filters->Pull(filtered)) >= 0) {
    // The encoder reads its own size and format from whatever it is given.
    if (filtered->width != enc->width || filtered->height != enc->height || filtered->format != enc->pix_fmt)
      task.RaiseErrorFmt("Video encoding failed: the filters gave %dx%d %s, the encoder takes %dx%d %s",
                         filtered->width, filtered->height, PixFmtName(static_cast<AVPixelFormat>(filtered->format)),
                         enc->width, enc->height, PixFmtName(enc->pix_fmt));
    // VideoOut reads its time from the input stream, so the filtered picture's time is put there,
    // overwriting the decoder's. Callers that still need the old value must save it first, as
    // RebuildVideoFilters does.
    ist.pts = ff::av_rescale_q(filtered->pts, ost.filters->OutputTimeBase(), MicroSeconds);
    // The aspect coming out of the filters may change during the run and is followed, unless the
    // output has a display aspect of its own.
    if (filtered->sample_aspect_ratio.num && !ost.frameAspectRatio &&
        av_cmp_q(enc->sample_aspect_ratio, filtered->sample_aspect_ratio) != 0) {
      WaitEncoderIdle(ost);  // the encoder reads it with every picture
      enc->sample_aspect_ratio = filtered->sample_aspect_ratio;
    }
    // A decoder that reports no quality leaves the stream's own setting.
    const float quality =
        task.settings.sameQuant && givenQuality > 0 ? givenQuality : static_cast<float>(enc->global_quality);
    const int size = VideoOut(task, ost, ist, filtered, quality);
    if (!task.settings.vStatsFilename.empty() && size) WriteVideoStats(task, ost, size);
    ff::av_frame_unref(filtered);
  }
  // "No picture ready" and "end" are the normal ways out of the loop; other errors are only logged
  // and the conversion goes on.
  if (pulled != AVERROR(EAGAIN) && pulled != AVERROR_EOF)
    EngineLogger().Log(&task, LogLevel::Warning, "AV Filter told us it has a frame available but failed to output one");
}

// Pictures of another size, format or aspect get a chain built for them:
// what the old chain still holds is encoded first, and the new one ends in
// the encoder's size, which stays the first picture's.
void RebuildVideoFilters(Transcoder& task, InputStream& ist, OutputStream& ost, const VideoFilterInput& input,
                         float quality) {
  // Draining the old chain overwrites this time, but the caller still has to stamp the new picture
  // with it.
  const int64_t pts = ist.pts;
  if (ost.filters->Close() >= 0) EncodeFiltered(task, ist, ost, quality);
  ist.pts = pts;
  // Copied, because the old chain is destroyed below. If the encoder was set up for 1280x720,
  // later 640x480 pictures are scaled to 1280x720 at the end of the new chain.
  VideoFilterSettings settings = ost.filters->Settings();
  settings.fitWidth = ost.encCtx->width;
  settings.fitHeight = ost.encCtx->height;
  auto chain = std::make_unique<VideoFilterChain>();
  std::string error;
  if (chain->Configure(input, settings, error) < 0)
    task.RaiseError(error.empty() ? "Error opening filters" : "Error opening filters: " + error);
  ost.filters = std::move(chain);
}

}  // namespace

// The length of one picture in microseconds, or 0 when unknown. The packet's own duration comes
// first; without one, or when draining with a null packet, it is worked out from the decoder's
// time base: 1/50 with 2 ticks gives 40000.
int64_t FrameDurationOf(const InputStream& ist, const AVPacket* packet) {
  if (packet && packet->duration) return ff::av_rescale_q(packet->duration, ist.st->time_base, MicroSeconds);
  const AVRational tb = ist.decCtx->time_base;
  if (tb.num > 0 && tb.den > 0) {
    const AVCodecParserContext* parser = ff::av_stream_get_parser(ist.st);
    const int ticks = parser ? parser->repeat_pict + 1 : ist.decCtx->ticks_per_frame;
    // The 64-bit start of the product matters: 1000000 * 1001 * 2 no longer fits in 32 bits.
    return int64_t{AV_TIME_BASE} * tb.num * ticks / tb.den;
  }
  return 0;
}

int ConfigureVideoFilters(Transcoder& task, InputStream& ist, OutputStream& ost, std::string& error) {
  (void)task;
  AVCodecContext* enc = ost.encCtx.get();
  const AVCodecContext* dec = ist.decCtx.get();
  const AVRational sar = ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio : dec->sample_aspect_ratio;
  // A joined group feeds its twin's encoder: it takes the twin's filters and
  // ends in the size that encoder was given.
  const VideoFilterChain* twin = ost.group0 ? ost.group0->filters.get() : nullptr;
  VideoFilterSettings settings;
  if (twin) {
    settings = twin->Settings();
    settings.fitWidth = enc->width;
    settings.fitHeight = enc->height;
  } else {
    settings.chain = ost.avFilter;
    // A leading scale is added only when the encoder's size differs from the decoder's, so equal
    // sizes cost no extra filter.
    if (enc->width != dec->width || enc->height != dec->height) {
      settings.scaleWidth = enc->width;
      settings.scaleHeight = enc->height;
    }
    settings.swsFlags = ost.swsFlags;
    settings.outFormat = enc->pix_fmt;
  }
  auto chain = std::make_unique<VideoFilterChain>();
  const int ret = chain->Configure({dec->width, dec->height, dec->pix_fmt, sar}, settings, error);
  // The chain text lives on in the new chain's settings, which is where a rebuild or a joined
  // group takes it from.
  ost.avFilter.clear();
  if (ret < 0) return ret;
  // Filters may change the size, so the encoder gets what the chain really delivers. A joined
  // group skips this, because its encoder was already set up by the twin.
  if (!twin) {
    enc->width = chain->OutputWidth();
    enc->height = chain->OutputHeight();
    if (ost.frameAspectRatio) {
      // Turns the wanted display aspect into a pixel aspect: 16/9 at 720x576 is 1.7778 * 576 /
      // 720, which is 64/45.
      const AVRational aspect = ff::av_d2q(static_cast<double>(ost.frameAspectRatio) * enc->height / enc->width, 255);
      enc->sample_aspect_ratio = aspect;
    } else {
      enc->sample_aspect_ratio = chain->OutputSampleAspect();
    }
    ost.st->sample_aspect_ratio = enc->sample_aspect_ratio;
  }
  ost.filters = std::move(chain);
  return 0;
}

int DecodeVideo(Transcoder& task, InputStream& ist, const AVPacket* packet, int64_t& pktPts, int64_t& pktDts,
                bool& gotOutput) {
  gotOutput = false;
  if (!ist.decodedFrame) ist.decodedFrame = MakeFrame();
  if (!ist.filteredFrame) ist.filteredFrame = MakeFrame();
  if (!ist.decodedFrame || !ist.filteredFrame) return AVERROR(ENOMEM);
  pktPts = AV_NOPTS_VALUE;
  const int64_t duration = FrameDurationOf(ist, packet);
  // The caller's dts moves on by one picture; with no dts or no known duration it becomes unknown
  // rather than wrong.
  if (pktDts != AV_NOPTS_VALUE && duration)
    pktDts += duration;
  else
    pktDts = AV_NOPTS_VALUE;

  return DecodePacket(task, ist, packet, gotOutput, [&](AVFrame* frame, int frames) {
    // Later pictures of the same packet start from the predicted time; a timestamp of their own,
    // read below, overrides it.
    if (frames > 1) ist.pts = ist.nextPts;
    // Zero means "no quality known", and EncodeFiltered then uses the encoder's own setting.
    const float quality = task.settings.sameQuant ? static_cast<float>(frame->quality) : 0.0f;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
      ist.pts = ist.nextPts = ff::av_rescale_q(frame->best_effort_timestamp, ist.st->time_base, MicroSeconds);
    ist.nextPts += duration;

    // Checked after the times have moved on, so a skipped picture still takes up its duration.
    // Returning 0 lets the decoding continue.
    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0) {
      EngineLogger().LogFmt(&task, LogLevel::Warning,
                            "Input stream #%d:%d: a picture without size or format is skipped", ist.fileIndex,
                            ist.st->index);
      return 0;
    }
    // Runs before the filter input is worked out, since the hooks may alter the picture or have it
    // replaced by a writable copy.
    PreProcessVideoFrame(task, ist, frame);
    if (!frame->sample_aspect_ratio.num) frame->sample_aspect_ratio = ist.st->sample_aspect_ratio;
    const VideoFilterInput input = FilterInputOf(ist, frame);
    bool changeLogged = false;

    std::vector<OutputStream*> targets;
    for (auto& owned : task.tables.outputStreams) {
      OutputStream& ost = *owned;
      if (!ost.encodingNeeded || !CheckOutputConstraints(task, ist, ost)) continue;
      // Pictures before the output's start (a seek lands on the key frame
      // before) are only decoded, as the audio before it is only decoded.
      if (ist.pts < task.tables.outputFiles[ost.fileIndex]->startTime) continue;
      // Covers an output whose chain has not been built before its first picture arrives.
      if (!ost.filters) {
        std::string error;
        if (ConfigureVideoFilters(task, ist, ost, error) < 0)
          task.RaiseError(error.empty() ? "Error opening filters" : "Error opening filters: " + error);
      }
      if (const VideoFilterInput built = ost.filters->Input(); !SameFilterInput(built, input)) {
        // Several outputs may each need a rebuild for the same picture; the change is logged once.
        if (!changeLogged)
          EngineLogger().LogFmt(&task, LogLevel::Info,
                                "Input stream #%d:%d frame changed from size:%dx%d fmt:%s to size:%dx%d fmt:%s",
                                ist.fileIndex, ist.st->index, built.width, built.height, PixFmtName(built.pixFmt),
                                input.width, input.height, PixFmtName(input.pixFmt));
        changeLogged = true;
        RebuildVideoFilters(task, ist, ost, input, quality);
      }
      frame->pts = ist.pts;
      if (ost.filters->Push(frame) < 0) task.RaiseError("Failed to inject frame into filter network");
      targets.push_back(&ost);
    }
    WaitNativeRate(task, ist);

    // Encoding waits until the picture is in every chain, because EncodeFiltered overwrites the
    // pts that the start check and the time stamp in the loop above rely on.
    for (OutputStream* ost : targets) EncodeFiltered(task, ist, *ost, quality);
    return 0;
  });
}

void FlushVideoEncoder(Transcoder& task, OutputStream& ost) {
  // An encoder that was not opened holds no pictures and must not be asked to drain; otherwise the
  // null picture makes it give up what it has buffered.
  if (!ff::avcodec_is_open(ost.encCtx.get())) return;
  EncodeVideo(task, ost, nullptr);
}

}  // namespace zv::engine
