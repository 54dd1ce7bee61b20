// The decoder component's file side: opening and probing a file, attaching a
// context opened elsewhere, the stream facts, the file and video stream info
// records and the read time-out.
#include "FFDecode.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <filesystem>
#include <vector>

#include "FFLoad.h"
#include "FFUtils.h"
#include "MainThread.h"

namespace zv {
namespace {

// A missing key and an entry without a value both give an empty string, so callers cannot tell
// them apart.
std::string Tag(const AVDictionary* ADict, const char* AKey) {
  const AVDictionaryEntry* entry = ff::av_dict_get(ADict, AKey, nullptr, 0);
  return entry && entry->value ? entry->value : "";
}

// A tag that holds a whole number; anything else counts as 0.
int TagNumber(const AVDictionary* ADict, const char* AKey) {
  const std::string text = Tag(ADict, AKey);
  int value = 0;
  // The number must span the whole text: "2004" gives 2004, but "3/12" stops at the slash and
  // gives 0, as do a leading space and a value too large for int.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : 0;
}

// Bit rates are 64-bit in the library but int in the info records: 3000000000 becomes 2147483647
// instead of wrapping to a negative number.
int ClampToInt(int64_t AValue) {
  return static_cast<int>(std::clamp<int64_t>(AValue, INT_MIN, INT_MAX));
}

// Strips spaces but no other white space. Null, empty and all-space text give an empty string.
std::string Trim(const char* AText) {
  std::string text = AText ? AText : "";
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Prefers the decoder's own names, as "name(long name)". Without a decoder for the id it falls
// back to the container's codec tag.
std::string CodecName(const AVCodecParameters* APar) {
  if (const AVCodec* codec = ff::avcodec_find_decoder(APar->codec_id)) {
    const std::string name = Trim(codec->name), longName = Trim(codec->long_name);
    return longName.empty() ? name : Fmt("%s(%s)", name.c_str(), longName.c_str());
  }
  if (APar->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  const uint32_t tag = APar->codec_tag;
  // The tag holds its characters lowest byte first: 0x31637661 splits into 61 76 63 31 and is
  // shown as "avc1 / 0x31637661". One unprintable byte is enough to show the number alone.
  const unsigned char c[4] = {static_cast<unsigned char>(tag), static_cast<unsigned char>(tag >> 8),
                              static_cast<unsigned char>(tag >> 16), static_cast<unsigned char>(tag >> 24)};
  bool printable = true;
  for (unsigned char ch : c) printable = printable && ch >= 32 && ch <= 126;
  if (printable) return Fmt("%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
  return Fmt("0x%04x", tag);
}

bool DecoderLibrariesLoaded() { return FFLoader().LibsLoaded(DecoderLibraries); }

}  // namespace

TCustomDecoder::TCustomDecoder(TFFBaseComponent* AOwner) : Owner(AOwner) {}

// The owning members free themselves after this body, and release() leaves them with nothing to
// free. A borrowed context is held as a plain pointer and stays with its owner.
TCustomDecoder::~TCustomDecoder() {
  // With the libraries gone nothing can be freed any more; give it up.
  if (!DecoderLibrariesLoaded()) {
    (void)FOwned.release();
    (void)FFormatOptions.release();
    (void)FCodecOptions.release();
  }
}

// The steady clock does not jump when the system time is set, so differences measure real waiting.
// The values mean nothing as dates.
int64_t TCustomDecoder::Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TCustomDecoder::Report(TLogLevel ALevel, const std::string& AMsg) {
  FLastErrMsg = AMsg;
  Log(ALevel, AMsg);
}

void TCustomDecoder::Log(TLogLevel ALevel, const std::string& AMsg) const { FFLogger().Log(this, ALevel, AMsg); }

void TCustomDecoder::SetFormatOption(const std::string& AName, const std::string& AValue) {
  FFLoader().CheckLibsLoaded(DecoderLibraries);
  // av_dict_set may allocate the dictionary or change the pointer, so ownership is given up for
  // the call and the resulting pointer taken back. Setting a name again replaces its value.
  AVDictionary* dict = FFormatOptions.release();
  ff::av_dict_set(&dict, AName.c_str(), AValue.c_str(), 0);
  FFormatOptions.reset(dict);
}

void TCustomDecoder::SetCodecOption(const std::string& AName, const std::string& AValue) {
  FFLoader().CheckLibsLoaded(DecoderLibraries);
  AVDictionary* dict = FCodecOptions.release();
  ff::av_dict_set(&dict, AName.c_str(), AValue.c_str(), 0);
  FCodecOptions.reset(dict);
}

// The library calls this during blocking I/O with the pointer stored in interrupt_callback; a
// nonzero result aborts the operation.
int TCustomDecoder::ReadTimeoutCallback(void* AOpaque) {
  return static_cast<TCustomDecoder*>(AOpaque)->CheckReadTimeout();
}

int TCustomDecoder::CheckReadTimeout() {
  // Read once, so that the tests and the message below agree even if another thread stores 0
  // meanwhile.
  const int64_t start = ReadStartTime.load();
  if (start == NoReadLimit || ReadTimeout <= 0) return 0;
  // 0 is a request to cancel, whatever the clock says.
  if (start != 0 && Now() - start <= int64_t{ReadTimeout} * 1000) return 0;
  Log(llInfo, start == 0 ? "connecting/reading canceled" : "connecting/reading timeout");
  return 1;
}

// Closes the old file first and stores the new context only after opening and probing have both
// succeeded, so a failed load leaves the decoder without a file. CloseFile is virtual, so a
// derived class drops its own state too.
bool TCustomDecoder::LoadFile(const std::string& AFileName, const std::string& AFormatName) {
  FFLoader().CheckLibsLoaded(DecoderLibraries);
  CloseFile();

  // A null format makes the library detect the container itself.
  const AVInputFormat* format = nullptr;
  if (!AFormatName.empty()) {
    format = ff::av_find_input_format(AFormatName.c_str());
    if (!format) {
      Report(llError, Fmt("Unknown input format: %s", AFormatName.c_str()));
      return false;
    }
  }

  // Allocated here rather than by avformat_open_input, because the interrupt callback must be in
  // place before the library starts connecting.
  AVFormatContext* raw = ff::avformat_alloc_context();
  if (!raw) {
    FLastErrMsg = ErrorText(AFileName, AVERROR(ENOMEM));
    return false;
  }
  raw->interrupt_callback = {&ReadTimeoutCallback, this};
  ReadStartTime = Now();

  // The library consumes the entries it uses: hand it a copy.
  AVDictionary* options = nullptr;
  ff::av_dict_copy(&options, FFormatOptions.get(), 0);
  const int opened = ff::avformat_open_input(&raw, AFileName.c_str(), format, &options);
  // After the call the dictionary holds the entries nobody used. Owning them here frees them on
  // the error return as well.
  TDictionaryPtr unused(options);
  if (opened < 0) {  // the library has freed the context
    FLastErrMsg = ErrorText(AFileName, opened);
    return false;
  }
  // From here on the early return closes the context through this pointer.
  TInputContextPtr context(raw);
  // An empty key with AV_DICT_IGNORE_SUFFIX matches any entry, and passing the previous one moves
  // on to the next. Unknown options are logged but don't fail the load.
  for (const AVDictionaryEntry* e = nullptr; (e = ff::av_dict_get(unused.get(), "", e, AV_DICT_IGNORE_SUFFIX));)
    Log(llError, Fmt("Option %s not found, ignored.", e->key));

  context->flags |= AVFMT_FLAG_NONBLOCK;
  // Runs after opening and before probing, so the handler can still influence the probe.
  // FormatContext() is still null at this point; the handler has to use the context it is given.
  FireBeforeFindStreamInfo(context.get());

  // The library expects an array with one dictionary per stream. It is sized after the handler has
  // run, and each stream gets a copy because the library consumes the entries it uses.
  std::vector<AVDictionary*> streamOptions(context->nb_streams, nullptr);
  for (AVDictionary*& dict : streamOptions) ff::av_dict_copy(&dict, FCodecOptions.get(), 0);
  // Restarts the clock, so that probing gets the full time-out and not what opening left of it.
  ReadStartTime = Now();
  const int probed = ff::avformat_find_stream_info(context.get(), streamOptions.empty() ? nullptr : streamOptions.data());
  // Frees what the library left over, ahead of the error check so that both outcomes are covered.
  for (AVDictionary*& dict : streamOptions) ff::av_dict_free(&dict);
  if (probed < 0) {
    FLastErrMsg = Fmt("%s: could not find codec parameters", AFileName.c_str());
    return false;
  }

  // Probing may read up to the end of a short file; clearing both marks lets later reads start
  // afresh. Formats that do their own I/O have no pb.
  if (context->pb) {
    context->pb->eof_reached = 0;
    context->pb->error = 0;
  }
  // The order matters: FillStreamFacts reads FFormatContext, and the FileOpened hook of a derived
  // class can then rely on the facts.
  FOwned = std::move(context);
  FFormatContext = FOwned.get();
  FillStreamFacts();
  FileOpened();
  FForcedFormat = AFormatName;
  return true;
}

void TCustomDecoder::FireBeforeFindStreamInfo(AVFormatContext* AContext) {
  if (!OnBeforeFindStreamInfo) return;
  const auto call = [this, AContext] { OnBeforeFindStreamInfo(this, AContext); };
  if (TriggerEventInMainThread)
    CallInMainThread(call);
  else
    call();
}

// Frees an owned context and merely forgets an attached one, which FOwned never held.
void TCustomDecoder::CloseFile() {
  FForcedFormat.clear();
  FOwned.reset();
  FFormatContext = nullptr;
  ClearStreamFacts();
}

void TCustomDecoder::AttachFormatContext(AVFormatContext* AContext) {
  // Passing the current context must do nothing: CloseFile would free it if it is owned, and the
  // freed pointer would then be stored again. Passing null detaches.
  if (AContext == FFormatContext) return;
  FFLoader().CheckLibsLoaded(DecoderLibraries);
  CloseFile();
  FFormatContext = AContext;
  if (FFormatContext) FillStreamFacts();
}

void TCustomDecoder::ClearStreamFacts() {
  FFileSize = -1;
  FStreamCount = FProgramCount = -1;
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
  FFirstAudioStreamIndex = FFirstVideoStreamIndex = FFirstSubtitleStreamIndex = -1;
}

void TCustomDecoder::FillStreamFacts() {
  const AVFormatContext* ctx = FFormatContext;
  // avio_size returns a negative error code when the size is unknown. The file system is then
  // asked, and if the url names no regular file the reported value stands.
  const int64_t reported = ctx->pb ? ff::avio_size(ctx->pb) : 0;
  FFileSize = reported;
  if (reported <= 0 && ctx->url) {
    std::error_code error;
    const std::filesystem::path path(ctx->url);
    // The overloads taking an error code don't throw, which matters because the url may be a
    // network address and no path.
    if (std::filesystem::is_regular_file(path, error)) {
      const auto size = std::filesystem::file_size(path, error);
      if (!error) FFileSize = static_cast<int64_t>(size);
    }
  }
  FStreamCount = static_cast<int>(ctx->nb_streams);
  FProgramCount = static_cast<int>(ctx->nb_programs);
  // With a file open, 0 means no stream of that kind, while a first index stays -1. Streams audio,
  // video, audio give 2 audio streams with the first at 0, and 1 video stream at 1.
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
  FFirstAudioStreamIndex = FFirstVideoStreamIndex = FFirstSubtitleStreamIndex = -1;
  for (int i = 0; i < FStreamCount; ++i) {
    switch (ctx->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        ++FVideoStreamCount;
        if (FFirstVideoStreamIndex < 0) FFirstVideoStreamIndex = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        ++FAudioStreamCount;
        if (FFirstAudioStreamIndex < 0) FFirstAudioStreamIndex = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ++FSubtitleStreamCount;
        if (FFirstSubtitleStreamIndex < 0) FFirstSubtitleStreamIndex = i;
        break;
      default:
        break;
    }
  }
}

std::string TCustomDecoder::FileName() const {
  return FFormatContext && FFormatContext->url ? FFormatContext->url : "";
}

// IsStillPicture() compares this name with "image2", so a "png_pipe" file has to come out under
// that name. Empty without a context or an input format.
std::string TCustomDecoder::FormatName() const {
  if (!FFormatContext || !FFormatContext->iformat) return "";
  const std::string name = FFormatContext->iformat->name;
  // Single pictures are read by one "<codec>_pipe" demuxer per image codec
  // now; the engine and its users know them all as image2.
  if (name != "image2pipe" && name.ends_with("_pipe")) return "image2";
  return name;
}

// The range is tested before the stream is touched, so any index may be passed, also with no file
// open.
bool TCustomDecoder::IsVideoStream(int AStreamIndex) const {
  return FFormatContext && AStreamIndex >= 0 && AStreamIndex < static_cast<int>(FFormatContext->nb_streams) &&
         FFormatContext->streams[AStreamIndex]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

void TCustomDecoder::GetFileStreamInfo(TFileStreamInfo& AInfo) {
  // The values are positional and must follow the field order of TFileStreamInfo. The -1 in
  // Timestamp, Year and Track survives only when no file is loaded; a missing tag gives 0.
  AInfo = TFileStreamInfo{AV_NOPTS_VALUE, -1, -1, -1, -1, -1, {}, {}, {}, {}, {}, {}};
  if (!FFormatContext) {
    Report(llWarning, "file not loaded.");
    return;
  }
  const AVFormatContext* ctx = FFormatContext;
  const AVDictionary* tags = ctx->metadata;
  AInfo.StartTime = ctx->start_time;
  AInfo.Duration = ctx->duration == AV_NOPTS_VALUE ? -1 : ctx->duration;
  AInfo.BitRate = ClampToInt(ctx->bit_rate);
  // The file's own time stamp is kept as a tag nowadays.
  int64_t created = 0;
  const std::string creation = Tag(tags, "creation_time");
  // The last argument 0 makes av_parse_time read a date, not a duration: "1970-01-01T00:00:01Z"
  // gives 1000000. Text it cannot parse counts as no time stamp.
  AInfo.Timestamp = !creation.empty() && ff::av_parse_time(&created, creation.c_str(), 0) >= 0 ? created : 0;
  AInfo.Year = TagNumber(tags, "year");
  AInfo.Track = TagNumber(tags, "track");
  AInfo.Title = Tag(tags, "title");
  AInfo.Author = Tag(tags, "author");
  AInfo.Copyright = Tag(tags, "copyright");
  AInfo.Comment = Tag(tags, "comment");
  AInfo.Album = Tag(tags, "album");
  AInfo.Genre = Tag(tags, "genre");
}

bool TCustomDecoder::GetVideoStreamInfo(int AStreamIndex, TVideoStreamInfo& AInfo) {
  // Positional, in the field order of TVideoStreamInfo; the caller sees these values when false is
  // returned.
  AInfo = TVideoStreamInfo{{}, {}, -1, -1, -1, -1, -1, -1, -1, -1.0f, -1, -1, -1};
  if (!FFormatContext) {
    Report(llWarning, "file not loaded.");
    return false;
  }
  // FFirstVideoStreamIndex is itself -1 when the file has no video, which the next test catches.
  const int index = AStreamIndex < 0 ? FFirstVideoStreamIndex : AStreamIndex;
  if (index < 0) {
    Report(llError, "no video stream.");
    return false;
  }
  if (index >= FStreamCount) {
    Report(llError, Fmt("stream index #%d is invalid.", index));
    return false;
  }
  if (!IsVideoStream(index)) {
    Report(llError, Fmt("stream #%d is not video stream.", index));
    return false;
  }
  AVStream* st = FFormatContext->streams[index];
  const AVCodecParameters* par = st->codecpar;
  AVRational tb = st->time_base;
  // Avoids a division by zero in the rescaling: 5/0 becomes 5/5, one second per tick, and 0/0
  // becomes 0/1. Only the local copy changes.
  if (tb.den == 0) tb.den = tb.num != 0 ? tb.num : 1;

  AInfo.Language = Tag(st->metadata, "language");
  AInfo.CodecName = CodecName(par);
  AInfo.StartTime = st->start_time;
  // A start of 180000 in a time base of 1/90000 gives 2000000 microseconds. StartTime above keeps
  // AV_NOPTS_VALUE for an unknown start, whereas this field uses -1.
  AInfo.StartTimeUS = st->start_time == AV_NOPTS_VALUE ? -1 : ff::av_rescale_q(st->start_time, tb, AV_TIME_BASE_Q);
  AInfo.Duration = st->duration;
  AInfo.DurationUS = st->duration == AV_NOPTS_VALUE ? -1 : ff::av_rescale_q(st->duration, tb, AV_TIME_BASE_Q);
  AInfo.BitRate = ClampToInt(par->bit_rate);
  AInfo.Height = par->height;
  AInfo.Width = par->width;
  // An unknown sample aspect means square pixels, as every player shows them.
  AVRational sar = ff::av_guess_sample_aspect_ratio(FFormatContext, st, nullptr);
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  // Picture shape times sample shape: 720x576 with samples of 16:15 gives 720 * 1.0667 / 576 =
  // 1.333. A height of 0 gives -1.
  AInfo.DisplayAspectRatio =
      par->height > 0 ? static_cast<float>(par->width * av_q2d(sar) / par->height) : -1.0f;
  AInfo.PixelFormat = par->format;
  // The average rate wins unless either part is 0. The fallback is passed on unchecked, so callers
  // must expect a 0 denominator.
  const AVRational rate = st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0 ? st->avg_frame_rate
                                                                                        : st->r_frame_rate;
  AInfo.FrameRateNum = rate.num;
  AInfo.FrameRateDen = rate.den;
  return true;
}

}  // namespace zv
