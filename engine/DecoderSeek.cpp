// The decoder component's moves in time: seeking to a time or byte offset,
// back to the key frame before the current picture, and one picture back.
#include <algorithm>
#include <climits>

#include "engine/Decoder.h"
#include "engine/MediaUtils.h"

namespace zv::engine {
namespace {

// How far a seek that landed after its time first steps back, and how often
// the step is doubled before the landing is taken as it is.
constexpr int64_t FirstStepBack = 1000000;
constexpr int StepsBack = 5;

}  // namespace

int64_t Decoder::IoPosition() const {
  AVIOContext* pb = FormatContext()->pb;
  return pb ? ff::avio_seek(pb, 0, SEEK_CUR) : -1;
}

bool Decoder::SeekTo(int64_t target, int flags) {
  if (videoCodec_) ff::avcodec_flush_buffers(videoCodec_.get());
  endOfStream_ = draining_ = false;
  ResetFrame();
  DropHeldPicture();
  AVFormatContext* ctx = FormatContext();
  // Seeking reads too; the clock of the last read would make it time out.
  readStartTime = Now();
  zv::engine::PluginReader* reader = PluginReader();
  int result = SeekInputFile(ctx, reader, currentStream_, INT64_MIN, target, INT64_MAX, flags);
  if (result < 0) result = SeekInputFrame(ctx, reader, currentStream_, target, flags);
  if (result < 0) result = SeekInputFrame(ctx, reader, currentStream_, target, flags ^ AVSEEK_FLAG_BACKWARD);
  return result >= 0;
}

bool Decoder::Seek(int64_t position, SeekFlags flags) {
  if (!RequireOwnedFile()) return false;
  if (IsStillPicture()) {
    Report(LogLevel::Info, "\"image2\" format cannot to be seeked.");
    return false;
  }
  AVFormatContext* ctx = FormatContext();
  if (ctx->pb)
    EngineLogger().LogFmt(this, LogLevel::Debug, "current position %lld bytes", static_cast<long long>(IoPosition()));

  int64_t target = position;
  // Half a frame early, so that a picture stamped a little after 0 is found.
  if (target == 0 && frameRate_.num != 0 && frameRate_.den != 0 && IsVideoStream(currentStream_))
    target = -(FrameDuration(frameRate_) / 2);
  if (!(flags & sfByte)) {
    if (currentStream_ < 0) {
      if (ctx->start_time != AV_NOPTS_VALUE) target += ctx->start_time;
    } else {
      const AVStream* st = ctx->streams[currentStream_];
      target = ff::av_rescale_q(target, AV_TIME_BASE_Q, st->time_base);
      if (st->start_time != AV_NOPTS_VALUE) target += st->start_time;
    }
  }
  if (!SeekTo(target, flags)) {
    Report(LogLevel::Error, (flags & sfByte)
                                ? Fmt("could not seek to position %lld bytes", static_cast<long long>(position))
                                : Fmt("could not seek to position %0.3f seconds", position / 1000000.0));
    return false;
  }
  if (!(flags & sfByte) && IsVideoStream(currentStream_)) SettleBefore(position, target, flags);
  if (ctx->pb)
    EngineLogger().LogFmt(this, LogLevel::Debug, "seek to position %lld bytes", static_cast<long long>(IoPosition()));
  return true;
}

// Demuxers that seek by byte position (MPEG program streams among them) can
// land past the last key frame before the time, and the first picture is
// then later than asked for. Decode that first picture and, while it is too
// late, seek further back; the picture found is held for the next Decode.
void Decoder::SettleBefore(int64_t position, int64_t givenTarget, int flags) {
  if (!OpenVideoDecoder(currentStream_)) return;  // Decode will say why
  const AVStream* st = FormatContext()->streams[currentStream_];
  const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  int64_t step = ff::av_rescale_q(FirstStepBack, AV_TIME_BASE_Q, st->time_base);
  int64_t target = givenTarget;
  for (int attempt = 0;; ++attempt) {
    const bool lastChance = attempt == StepsBack || target <= first;
    if (ReceivePicture(currentStream_)) {
      const int64_t time = PictureTime(frame_.get());
      if (time == AV_NOPTS_VALUE || time <= position || lastChance) {
        held_ = true;
        heldPacket_ = lastPacket_;
        return;
      }
    } else if (lastChance) {
      return;  // Decode reports the end or the error
    }
    target = std::max(givenTarget - step, first);
    step *= 2;
    if (!SeekTo(target, flags | AVSEEK_FLAG_BACKWARD)) {
      SeekTo(givenTarget, flags);  // where the first try landed is still better than nowhere
      return;
    }
  }
}

bool Decoder::SeekPreviousKeyFrame(int streamIndex) {
  const int index = SelectVideoStream(streamIndex);
  if (index < 0) return false;
  const int64_t d = FrameDuration(frameRate_);
  const int64_t duration = FormatContext()->duration;
  const int64_t ref = framePTS_ != AV_NOPTS_VALUE  ? framePTS_
                      : prevPTS_ != AV_NOPTS_VALUE ? prevPTS_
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
      if (framePTS_ < ref || framePTS_ <= 0 || (framePTS_ == ref && back > ref)) return true;
    } else if (back > ref || endOfStream_) {
      break;
    }
  }
  lastErrMsg_ = "Could not seek to the previous key-frame. " + lastErrMsg_;
  return false;
}

int64_t Decoder::LastPictureTime() const {
  const AVStream* st = FormatContext()->streams[currentStream_];
  if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) return INT64_MAX;  // the stream does not say
  return ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q) - FrameDuration(frameRate_);
}

// A seek to a time no picture starts at or after finds only the end of the
// stream. Aim at the last picture when the stream's duration tells where it
// starts; otherwise keep each picture until the next one comes, and stay on
// the last when the stream ends first.
bool Decoder::DecodeAt(int64_t time, int streamIndex) {
  const int index = SelectVideoStream(streamIndex);
  if (index < 0) return false;
  const int64_t target = std::min(time, LastPictureTime());
  if (!Seek(target, sfNone) && !Seek(target, sfBackward) && !Seek(target, sfAny)) return false;
  FramePtr last = MakeFrame();
  PacketFacts lastPacket;
  int64_t lastTime = AV_NOPTS_VALUE;
  while (Decode(index)) {
    if (target <= 0 || framePTS_ >= target) return true;
    if (!last) continue;
    ff::av_frame_unref(last.get());
    if (ff::av_frame_ref(last.get(), frame_.get()) < 0) continue;
    lastPacket = lastPacket_;
    lastTime = framePTS_;
  }
  if (!endOfStream_ || !last || !last->buf[0]) return false;
  ff::av_frame_unref(frame_.get());
  ff::av_frame_move_ref(frame_.get(), last.get());
  lastPacket_ = lastPacket;
  UsePicture();
  framePTS_ = lastTime;  // not extrapolated as a drained picture's would be
  return true;
}

bool Decoder::DecodePreviousFrame(int streamIndex) {
  const int index = SelectVideoStream(streamIndex);
  if (index < 0) return false;
  const int64_t d = FrameDuration(frameRate_);
  const int64_t ref = framePTS_ != AV_NOPTS_VALUE ? framePTS_ : prevPTS_ != AV_NOPTS_VALUE ? prevPTS_ : 0;
  const int64_t target = ref - 2 * d;
  if (!SeekPreviousKeyFrame(index)) return false;
  for (;;) {
    if (framePTS_ > target) return true;
    if (!Decode(index)) return false;
    if (framePTS_ == ref && SeekPreviousKeyFrame(index)) return true;
  }
}

}  // namespace zv::engine
