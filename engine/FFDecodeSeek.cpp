// The decoder component's moves in time: seeking to a time or byte offset,
// back to the key frame before the current picture, and one picture back.
#include <algorithm>
#include <climits>

#include "FFDecode.h"
#include "FFUtils.h"

namespace zv {
namespace {

// How far a seek that landed after its time first steps back, and how often
// the step is doubled before the landing is taken as it is.
constexpr int64_t FirstStepBack = 1000000;
constexpr int StepsBack = 5;

}  // namespace

int64_t TFFDecoder::IoPosition() const {
  AVIOContext* pb = FormatContext()->pb;
  return pb ? ff::avio_seek(pb, 0, SEEK_CUR) : -1;
}

bool TFFDecoder::SeekTo(int64_t ATarget, int AFlags) {
  if (FVideoCodec) ff::avcodec_flush_buffers(FVideoCodec.get());
  FEndOfStream = FDraining = false;
  ResetFrame();
  DropHeldPicture();
  AVFormatContext* ctx = FormatContext();
  // Seeking reads too; the clock of the last read would make it time out.
  ReadStartTime = Now();
  TPluginReader* reader = PluginReader();
  int result = SeekInputFile(ctx, reader, FCurrentStream, INT64_MIN, ATarget, INT64_MAX, AFlags);
  if (result < 0) result = SeekInputFrame(ctx, reader, FCurrentStream, ATarget, AFlags);
  if (result < 0) result = SeekInputFrame(ctx, reader, FCurrentStream, ATarget, AFlags ^ AVSEEK_FLAG_BACKWARD);
  return result >= 0;
}

bool TFFDecoder::Seek(int64_t APosition, TSeekFlags AFlags) {
  if (!RequireOwnedFile()) return false;
  if (IsStillPicture()) {
    Report(llInfo, "\"image2\" format cannot to be seeked.");
    return false;
  }
  AVFormatContext* ctx = FormatContext();
  if (ctx->pb) FFLogger().LogFmt(this, llDebug, "current position %lld bytes", static_cast<long long>(IoPosition()));

  int64_t target = APosition;
  // Half a frame early, so that a picture stamped a little after 0 is found.
  if (target == 0 && FFrameRate.num != 0 && FFrameRate.den != 0 && IsVideoStream(FCurrentStream))
    target = -(FrameDuration(FFrameRate) / 2);
  if (!(AFlags & sfByte)) {
    if (FCurrentStream < 0) {
      if (ctx->start_time != AV_NOPTS_VALUE) target += ctx->start_time;
    } else {
      const AVStream* st = ctx->streams[FCurrentStream];
      target = ff::av_rescale_q(target, AV_TIME_BASE_Q, st->time_base);
      if (st->start_time != AV_NOPTS_VALUE) target += st->start_time;
    }
  }
  if (!SeekTo(target, AFlags)) {
    Report(llError, (AFlags & sfByte)
                        ? Fmt("could not seek to position %lld bytes", static_cast<long long>(APosition))
                        : Fmt("could not seek to position %0.3f seconds", APosition / 1000000.0));
    return false;
  }
  if (!(AFlags & sfByte) && IsVideoStream(FCurrentStream)) SettleBefore(APosition, target, AFlags);
  if (ctx->pb) FFLogger().LogFmt(this, llDebug, "seek to position %lld bytes", static_cast<long long>(IoPosition()));
  return true;
}

// Demuxers that seek by byte position (MPEG program streams among them) can
// land past the last key frame before the time, and the first picture is
// then later than asked for. Decode that first picture and, while it is too
// late, seek further back; the picture found is held for the next Decode.
void TFFDecoder::SettleBefore(int64_t APosition, int64_t ATarget, int AFlags) {
  if (!OpenVideoDecoder(FCurrentStream)) return;  // Decode will say why
  const AVStream* st = FormatContext()->streams[FCurrentStream];
  const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  int64_t step = ff::av_rescale_q(FirstStepBack, AV_TIME_BASE_Q, st->time_base);
  int64_t target = ATarget;
  for (int attempt = 0;; ++attempt) {
    const bool lastChance = attempt == StepsBack || target <= first;
    if (ReceivePicture(FCurrentStream)) {
      const int64_t time = PictureTime(FFrame.get());
      if (time == AV_NOPTS_VALUE || time <= APosition || lastChance) {
        FHeld = true;
        FHeldPacket = FLastPacket;
        return;
      }
    } else if (lastChance) {
      return;  // Decode reports the end or the error
    }
    target = std::max(ATarget - step, first);
    step *= 2;
    if (!SeekTo(target, AFlags | AVSEEK_FLAG_BACKWARD)) {
      SeekTo(ATarget, AFlags);  // where the first try landed is still better than nowhere
      return;
    }
  }
}

bool TFFDecoder::SeekPreviousKeyFrame(int AStreamIndex) {
  const int index = SelectVideoStream(AStreamIndex);
  if (index < 0) return false;
  const int64_t d = FrameDuration(FFrameRate);
  const int64_t duration = FormatContext()->duration;
  const int64_t ref = FFramePTS != AV_NOPTS_VALUE ? FFramePTS
                      : FPrevPTS != AV_NOPTS_VALUE ? FPrevPTS
                      : duration != AV_NOPTS_VALUE ? duration
                                                   : 0;
  const bool hasIo = FormatContext()->pb != nullptr;
  const int64_t startPos = hasIo ? IoPosition() : -1;
  for (int64_t g = 1;; ++g) {
    const int64_t back = g * d;
    const int64_t posBefore = hasIo ? IoPosition() : -1;
    Seek(ref - back, sfBackward);
    if (hasIo) {
      const int64_t pos = IoPosition();
      // The demuxer has not gone back past where it was: go further first.
      if (pos >= startPos && startPos > 0 && pos != posBefore && back <= ref) continue;
    }
    if (Decode(index)) {
      if (FFramePTS < ref || FFramePTS <= 0 || (FFramePTS == ref && back > ref)) return true;
    } else if (back > ref || FEndOfStream) {
      break;
    }
  }
  FLastErrMsg = "Could not seek to the previous key-frame. " + FLastErrMsg;
  return false;
}

int64_t TFFDecoder::LastPictureTime() const {
  const AVStream* st = FormatContext()->streams[FCurrentStream];
  if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) return INT64_MAX;  // the stream does not say
  return ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q) - FrameDuration(FFrameRate);
}

// A seek to a time no picture starts at or after finds only the end of the
// stream. Aim at the last picture when the stream's duration tells where it
// starts; otherwise keep each picture until the next one comes, and stay on
// the last when the stream ends first.
bool TFFDecoder::DecodeAt(int64_t ATime, int AStreamIndex) {
  const int index = SelectVideoStream(AStreamIndex);
  if (index < 0) return false;
  const int64_t target = std::min(ATime, LastPictureTime());
  if (!Seek(target, sfNone) && !Seek(target, sfBackward) && !Seek(target, sfAny)) return false;
  TFramePtr last = MakeFrame();
  TPacketFacts lastPacket;
  int64_t lastTime = AV_NOPTS_VALUE;
  while (Decode(index)) {
    if (target <= 0 || FFramePTS >= target) return true;
    if (!last) continue;
    ff::av_frame_unref(last.get());
    if (ff::av_frame_ref(last.get(), FFrame.get()) < 0) continue;
    lastPacket = FLastPacket;
    lastTime = FFramePTS;
  }
  if (!FEndOfStream || !last || !last->buf[0]) return false;
  ff::av_frame_unref(FFrame.get());
  ff::av_frame_move_ref(FFrame.get(), last.get());
  FLastPacket = lastPacket;
  UsePicture();
  FFramePTS = lastTime;  // not extrapolated as a drained picture's would be
  return true;
}

bool TFFDecoder::DecodePreviousFrame(int AStreamIndex) {
  const int index = SelectVideoStream(AStreamIndex);
  if (index < 0) return false;
  const int64_t d = FrameDuration(FFrameRate);
  const int64_t ref = FFramePTS != AV_NOPTS_VALUE ? FFramePTS : FPrevPTS != AV_NOPTS_VALUE ? FPrevPTS : 0;
  const int64_t target = ref - 2 * d;
  if (!SeekPreviousKeyFrame(index)) return false;
  for (;;) {
    if (FFramePTS > target) return true;
    if (!Decode(index)) return false;
    if (FFramePTS == ref && SeekPreviousKeyFrame(index)) return true;
  }
}

}  // namespace zv
