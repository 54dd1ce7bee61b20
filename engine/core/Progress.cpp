// The status line of a running conversion and the final report.
#include <cmath>
#include <limits>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"

namespace zv {
namespace {

constexpr size_t LineCapacity = 1023;  // the status line is cut beyond this

void Append(std::string& ALine, const std::string& AText) {
  if (ALine.size() < LineCapacity) ALine += AText.substr(0, LineCapacity - ALine.size());
}

int64_t OutputSize(const TCustomFFmpeg& AFF) {
  if (AFF.OutputFiles.empty() || !AFF.OutputFiles[0]->Ctx || !AFF.OutputFiles[0]->Ctx->pb) return 0;
  AVIOContext* pb = AFF.OutputFiles[0]->Ctx->pb;
  int64_t size = ff::avio_size(pb);
  if (size < 0) size = ff::avio_seek(pb, 0, SEEK_CUR);
  return size < 0 ? 0 : size;
}

double Psnr(double AError) { return -10.0 * std::log10(AError); }

}  // namespace

void TCustomFFmpeg::ReportProgress(int64_t ACurrentTime, int64_t AStartTime, bool AIsLast, int AFileIndex) {
  if (!PrintStats && !AIsLast && !OnProgress) return;

  const int64_t totalSize = OutputSize(*this);
  size_t first = 0, count = OutputStreams.size();
  if (JoinMode && JoinStreamCount > 0) {
    const int group = AFileIndex >= 0 ? AFileIndex : static_cast<int>(InputFiles.size()) - 1;
    first = static_cast<size_t>(group) * JoinStreamCount;
    count = static_cast<size_t>(JoinStreamCount);
  }

  std::string line;
  float quality = -1;
  int fps = -1, frameNumber = -1;
  bool videoReported = false;
  int64_t minTime = std::numeric_limits<int64_t>::max(), lastTime = 0;
  for (size_t i = first; i < first + count && i < OutputStreams.size(); ++i) {
    TOutputStream& ost = *OutputStreams[i];
    const AVCodecContext* enc = ost.EncCtx.get();
    const bool isVideo = ost.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const float q = (ost.StreamCopy || ost.CodedQuality < 0) ? -1.0f : ost.CodedQuality / static_cast<float>(FF_QP2LAMBDA);
    if (videoReported && isVideo) Append(line, Fmt("q=%2.1f ", q));
    if (!videoReported && isVideo && !ost.GroupFinished) {
      if (ost.FrameNumber < 1) continue;  // no picture yet: no figures, no time
      const float elapsed = static_cast<float>(ACurrentTime - AStartTime) / 1000000.0f;
      quality = q;
      fps = elapsed > 1 ? static_cast<int>(ost.FrameNumber / elapsed + 0.5f) : 0;
      frameNumber = static_cast<int>(ost.FrameNumber);
      Append(line, Fmt("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, q));
      if (AIsLast) Append(line, "L");
      if (QpHist) {
        const int qp = static_cast<int>(std::lrint(q));
        if (qp >= 0 && qp < 52) ++QpHistogram[qp];
        for (int j = 0; j < 32; ++j) Append(line, Fmt("%X", static_cast<int>(std::lrint(std::log2(QpHistogram[j] + 1.0)))));
      }
      if (enc && (enc->flags & AV_CODEC_FLAG_PSNR)) {
        const char planes[3] = {'Y', 'U', 'V'};
        double errorSum = 0, scaleSum = 0;
        Append(line, "PSNR=");
        for (int j = 0; j < 3; ++j) {
          double error = AIsLast ? static_cast<double>(enc->error[j]) : static_cast<double>(ost.CodedError[j]);
          double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
          if (j) scale /= 4;
          if (AIsLast) scale *= static_cast<double>(ost.FrameNumber);
          errorSum += error;
          scaleSum += scale;
          Append(line, Fmt("%c:%2.2f ", planes[j], Psnr(error / scale)));
        }
        Append(line, Fmt("*:%2.2f ", Psnr(errorSum / scaleSum)));
      }
      videoReported = true;
    }
    const int64_t streamTime = ff::av_rescale_q(ost.EndPts, ost.St->time_base, AVRational{1, AV_TIME_BASE});
    lastTime = streamTime;
    if (streamTime < minTime) minTime = streamTime;
  }

  // No stream has written anything yet: the time is still 0.
  if (minTime == std::numeric_limits<int64_t>::max()) minTime = 0;
  const int64_t seconds = minTime / AV_TIME_BASE;
  const int hundredths = static_cast<int>((minTime % AV_TIME_BASE) * 100 / AV_TIME_BASE);
  const float bitrate = minTime ? static_cast<float>(totalSize * 8 / (minTime / 1000.0)) : 0.0f;
  Append(line, Fmt("size=%8.0fkB time=%02d:%02d:%02d.%02d bitrate=%6.1fkbits/s", totalSize / 1024.0,
                   static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                   static_cast<int>(seconds % 60), hundredths, bitrate));
  if (NbFramesDup || NbFramesDrop) {
    Append(line, Fmt(" dup=%d drop=%d", NbFramesDup, NbFramesDrop));
    if (DropOrDupSinceReport && OnProgress) {
      FFLogger().Log(this, llInfo, line);
      DropOrDupSinceReport = false;
    }
  }

  if (OnProgress)
    OnProgress(this, AIsLast ? -1 : AFileIndex, TotalDuration, lastTime, totalSize, bitrate, quality, fps,
               frameNumber);
  else if (PrintStats)
    FFLogger().Log(this, llInfo, line);

  if (AIsLast) {
    const int64_t encoded = VideoSize + AudioSize + ExtraSize;
    FFLogger().LogFmt(this, llInfo, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%",
                      VideoSize / 1024.0, AudioSize / 1024.0, ExtraSize / 1024.0,
                      100.0 * static_cast<double>(totalSize - encoded) / static_cast<double>(encoded));
    if (encoded == 0)
      FFLogger().Log(this, llWarning,
                     "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)");
  }
}

}  // namespace zv
