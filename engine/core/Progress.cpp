// The status line of a running conversion and the final report.
#include <cmath>
#include <limits>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

constexpr size_t LineCapacity = 1023;  // the status line is cut beyond this

// The check keeps the subtraction from wrapping below zero. At 1020 characters, a text of 10 adds
// only its first 3.
void Append(std::string& line, const std::string& text) {
  if (line.size() < LineCapacity) line += text.substr(0, LineCapacity - line.size());
}

int64_t OutputSize(const Transcoder& task) {
  if (task.tables.outputFiles.empty() || !task.tables.outputFiles[0]->ctx || !task.tables.outputFiles[0]->ctx->pb)
    return 0;
  AVIOContext* pb = task.tables.outputFiles[0]->ctx->pb;
  int64_t size = ff::avio_size(pb);
  // A target that cannot tell its size, such as a pipe, gives a negative value; the current
  // position stands in for it.
  if (size < 0) size = ff::avio_seek(pb, 0, SEEK_CUR);
  return size < 0 ? 0 : size;
}

// Takes the squared error as a share of the largest possible one: 0.001 gives 30 dB, and 0 gives
// infinity.
double Psnr(double error) { return -10.0 * std::log10(error); }

bool IsTimed(const OutputStream& ost) {
  const AVMediaType type = ost.st->codecpar->codec_type;
  return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
}

}  // namespace

// Both times are in microseconds. The last report passes the first check whatever the settings, so
// the totals at the end are logged in any case.
void Transcoder::ReportProgress(int64_t currentTime, int64_t startTime, bool isLast, int fileIndex) {
  if (!settings.printStats && !isLast && !callbacks.onProgress) return;

  const int64_t totalSize = OutputSize(*this);
  size_t first = 0, count = tables.outputStreams.size();
  // Streams lie in groups of joinStreamCount, one group for each input file, and a negative
  // fileIndex picks the last. With 3 inputs of 2 streams and -1, group 2 covers streams 4 and 5.
  if (tables.joinMode && tables.joinStreamCount > 0) {
    const int group = fileIndex >= 0 ? fileIndex : static_cast<int>(tables.inputFiles.size()) - 1;
    first = static_cast<size_t>(group) * tables.joinStreamCount;
    count = static_cast<size_t>(tables.joinStreamCount);
  }

  // The time is the audio and video's: an attachment has none, and
  // subtitles only move at their cues.
  bool anyTimed = false;
  for (size_t i = first; i < first + count && i < tables.outputStreams.size(); ++i)
    anyTimed = anyTimed || IsTimed(*tables.outputStreams[i]);
  const auto countsForTime = [anyTimed](const OutputStream& ost) {
    return ost.sourceIndex >= 0 && (IsTimed(ost) || !anyTimed);
  };

  std::string line;
  float quality = -1;
  int fps = -1, frameNumber = -1;
  bool videoReported = false;
  int64_t minTime = std::numeric_limits<int64_t>::max(), lastTime = 0;
  for (size_t i = first; i < first + count && i < tables.outputStreams.size(); ++i) {
    OutputStream& ost = *tables.outputStreams[i];
    const AVCodecContext* enc = ost.encCtx.get();
    const bool isVideo = ost.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // Quality arrives in lambda units: 2360 / 118 shows as q=20. Copied streams and those without
    // a value yet show -1.
    const float q =
        (ost.streamCopy || ost.codedQuality < 0) ? -1.0f : ost.codedQuality / static_cast<float>(FF_QP2LAMBDA);
    // Video streams after the first reported one add only their q; frame and fps stand once in the
    // line.
    if (videoReported && isVideo) Append(line, Fmt("q=%2.1f ", q));
    if (!videoReported && isVideo && !ost.groupFinished) {
      if (ost.frameNumber < 1) continue;  // no picture yet: no figures, no time
      const float elapsed = static_cast<float>(currentTime - startTime) / 1000000.0f;
      quality = q;
      // Within the first second the rate would jump about, so it stays 0. Adding 0.5 rounds: 150
      // frames in 6.1 s give 25.
      fps = elapsed > 1 ? static_cast<int>(ost.frameNumber / elapsed + 0.5f) : 0;
      frameNumber = static_cast<int>(ost.frameNumber);
      Append(line, Fmt("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, q));
      if (isLast) Append(line, "L");
      if (settings.qpHist) {
        const int qp = static_cast<int>(std::lrint(q));
        if (qp >= 0 && qp < 52) ++stats.qpHistogram[qp];
        // One hexadecimal digit for each QP, on a log scale: a count of 1000 gives log2(1001),
        // rounded to 10, so "A". Counts rise once per report, not per frame.
        for (int j = 0; j < 32; ++j)
          Append(line, Fmt("%X", static_cast<int>(std::lrint(std::log2(stats.qpHistogram[j] + 1.0)))));
      }
      if (enc && (enc->flags & AV_CODEC_FLAG_PSNR)) {
        const char planes[3] = {'Y', 'U', 'V'};
        double errorSum = 0, scaleSum = 0;
        Append(line, "PSNR=");
        for (int j = 0; j < 3; ++j) {
          // The last report uses the encoder's error sum over the whole run, so the scale grows by
          // the number of frames; earlier ones rate a single picture. Chroma planes count a
          // quarter of the luma samples, as in 4:2:0.
          double error = isLast ? static_cast<double>(enc->error[j]) : static_cast<double>(ost.codedError[j]);
          double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
          if (j) scale /= 4;
          if (isLast) scale *= static_cast<double>(ost.frameNumber);
          errorSum += error;
          scaleSum += scale;
          Append(line, Fmt("%c:%2.2f ", planes[j], Psnr(error / scale)));
        }
        Append(line, Fmt("*:%2.2f ", Psnr(errorSum / scaleSum)));
      }
      videoReported = true;
    }
    if (!countsForTime(ost)) continue;
    const int64_t streamTime = ff::av_rescale_q(ost.endPts, ost.st->time_base, AVRational{1, AV_TIME_BASE});
    // The line shows the stream that is furthest behind, while the callback gets the time of the
    // last counted stream.
    lastTime = streamTime;
    if (streamTime < minTime) minTime = streamTime;
  }

  // No stream has written anything yet: the time is still 0.
  if (minTime == std::numeric_limits<int64_t>::max()) minTime = 0;
  const int64_t seconds = minTime / AV_TIME_BASE;
  // 3661250000 microseconds are 3661 whole seconds and 25 hundredths, shown as 01:01:01.25.
  const int hundredths = static_cast<int>((minTime % AV_TIME_BASE) * 100 / AV_TIME_BASE);
  // Bits per millisecond equal kbits/s: 1000000 bytes over 8 s give 1000. A time of 0 would divide
  // by zero.
  const float bitrate = minTime ? static_cast<float>(totalSize * 8 / (minTime / 1000.0)) : 0.0f;
  Append(line, Fmt("size=%8.0fkB time=%02d:%02d:%02d.%02d bitrate=%6.1fkbits/s", totalSize / 1024.0,
                   static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                   static_cast<int>(seconds % 60), hundredths, bitrate));
  if (stats.nbFramesDup || stats.nbFramesDrop) {
    Append(line, Fmt(" dup=%d drop=%d", stats.nbFramesDup, stats.nbFramesDrop));
    // With a callback the line is not logged otherwise; the flag is cleared so that it appears
    // once until the flag is set again.
    if (preview.dropOrDupSinceReport && callbacks.onProgress) {
      EngineLogger().Log(this, LogLevel::Info, line);
      preview.dropOrDupSinceReport = false;
    }
  }

  // The callback takes the place of the logged line, and a file index of -1 tells it that this is
  // the last report.
  if (callbacks.onProgress)
    callbacks.onProgress(this, isLast ? -1 : fileIndex, run.totalDuration, lastTime, totalSize, bitrate, quality, fps,
                         frameNumber);
  else if (settings.printStats)
    EngineLogger().Log(this, LogLevel::Info, line);

  if (isLast) {
    const int64_t encoded = stats.videoSize + stats.audioSize + stats.extraSize;
    EngineLogger().LogFmt(this, LogLevel::Info,
                          "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%",
                          stats.videoSize / 1024.0, stats.audioSize / 1024.0, stats.extraSize / 1024.0,
                          100.0 * static_cast<double>(totalSize - encoded) / static_cast<double>(encoded));
    if (encoded == 0)
      EngineLogger().Log(this, LogLevel::Warning,
                         "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)");
  }
}

}  // namespace zv::engine
