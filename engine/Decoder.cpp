// The decoder component's file side: opening and probing a file, attaching a
// context opened elsewhere, the stream facts, the file and video stream info
// records and the read time-out.
#include "engine/Decoder.h"
#include "engine/PluginRegistry.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <filesystem>
#include <vector>

#include "engine/LibraryLoader.h"
#include "engine/MainThread.h"
#include "engine/MediaUtils.h"

namespace zv::engine {
namespace {

// Opens a media file or adopts a context opened elsewhere, and answers questions about its
// streams. LoadFile closes the old file, opens and probes the new one under a time limit, and only
// then moves it into the members; FillStreamFacts then caches counts and first indexes that the
// info queries use. formatContext_ is the context in use, while owned_ is set only for one opened
// here, which decides who closes it. Blocking library calls poll CheckReadTimeout through the
// interrupt callback.
std::string Tag(const AVDictionary* dict, const char* key) {
  const AVDictionaryEntry* entry = ff::av_dict_get(dict, key, nullptr, 0);
  return entry && entry->value ? entry->value : "";
}

// A tag that holds a whole number; anything else counts as 0.
int TagNumber(const AVDictionary* dict, const char* key) {
  const std::string text = Tag(dict, key);
  int value = 0;
  // The number must take up the whole text: "12" gives 12, while "3/12" or a value too large for
  // int gives 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : 0;
}

// Holds a 64-bit bit rate at the int limit instead of letting it wrap round.
int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

std::string Trim(const char* givenText) {
  std::string text = givenText ? givenText : "";
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Prefers the decoder's names; without a decoder the container's tag is shown, as characters when
// all four bytes are printable. The lowest byte comes first: 0x31637661 gives "avc1 / 0x31637661".
std::string CodecName(const AVCodecParameters* par) {
  if (const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id)) {
    const std::string name = Trim(codec->name), longName = Trim(codec->long_name);
    return longName.empty() ? name : Fmt("%s(%s)", name.c_str(), longName.c_str());
  }
  if (par->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  const uint32_t tag = par->codec_tag;
  const unsigned char c[4] = {static_cast<unsigned char>(tag), static_cast<unsigned char>(tag >> 8),
                              static_cast<unsigned char>(tag >> 16), static_cast<unsigned char>(tag >> 24)};
  bool printable = true;
  for (unsigned char ch : c) printable = printable && ch >= 32 && ch <= 126;
  if (printable) return Fmt("%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
  return Fmt("0x%04x", tag);
}

bool DecoderLibrariesLoaded() { return MediaLibraries().LibsLoaded(DecoderLibraries); }

}  // namespace

DecoderBase::DecoderBase(EngineComponent* owner) : owner(owner) {}

// A context handed to AttachFormatContext is never in owned_, so it is not closed here and stays
// with whoever opened it.
DecoderBase::~DecoderBase() {
  // With the libraries gone nothing can be freed any more; give it up.
  if (!DecoderLibrariesLoaded()) {
    (void)owned_.release();
    (void)extras_.reader.release();
    (void)extras_.source.release();
    (void)formatOptions_.release();
    (void)codecOptions_.release();
    return;
  }
  CloseInput(owned_, extras_);
}

// Microseconds on the steady clock, so a change of the system time can neither trigger nor delay a
// time-out.
int64_t DecoderBase::Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Also keeps the text as the last error; Log alone does not.
void DecoderBase::Report(LogLevel level, const std::string& msg) {
  lastErrMsg_ = msg;
  Log(level, msg);
}

void DecoderBase::Log(LogLevel level, const std::string& msg) const { EngineLogger().Log(this, level, msg); }

void DecoderBase::SetFormatOption(const std::string& name, const std::string& value) {
  MediaLibraries().CheckLibsLoaded(DecoderLibraries);
  // av_dict_set may replace the dictionary pointer, so it is taken out of its owner for the call
  // and the resulting pointer is put back.
  AVDictionary* dict = formatOptions_.release();
  ff::av_dict_set(&dict, name.c_str(), value.c_str(), 0);
  formatOptions_.reset(dict);
}

void DecoderBase::SetCodecOption(const std::string& name, const std::string& value) {
  MediaLibraries().CheckLibsLoaded(DecoderLibraries);
  AVDictionary* dict = codecOptions_.release();
  ff::av_dict_set(&dict, name.c_str(), value.c_str(), 0);
  codecOptions_.reset(dict);
}

int DecoderBase::ReadTimeoutCallback(void* opaque) { return static_cast<DecoderBase*>(opaque)->CheckReadTimeout(); }

// The library calls this repeatedly while it blocks; a nonzero result makes it give up the
// operation.
int DecoderBase::CheckReadTimeout() {
  const int64_t start = readStartTime.load();
  if (start == NoReadLimit || readTimeout <= 0) return 0;
  // 0 is a request to cancel, whatever the clock says.
  if (start != 0 && Now() - start <= int64_t{readTimeout} * 1000) return 0;
  Log(LogLevel::Info, start == 0 ? "connecting/reading canceled" : "connecting/reading timeout");
  return 1;
}

bool DecoderBase::LoadFile(const std::string& fileName, const std::string& formatName) {
  MediaLibraries().CheckLibsLoaded(DecoderLibraries);
  // The old file goes first, so a load that fails leaves no file open.
  CloseFile();

  const AVInputFormat* format = nullptr;
  std::string pluginFormat;
  if (!formatName.empty()) {
    format = ff::av_find_input_format(formatName.c_str());
    // The library's own formats take precedence; a plug-in format is looked for only when the
    // library does not know the name.
    if (!format && FindPluginFormat(formatName)) pluginFormat = formatName;
    if (!format && pluginFormat.empty()) {
      Report(LogLevel::Error, Fmt("Unknown input format: %s", formatName.c_str()));
      return false;
    }
  }

  AVFormatContext* raw = ff::avformat_alloc_context();
  if (!raw) {
    lastErrMsg_ = ErrorText(fileName, AVERROR(ENOMEM));
    return false;
  }
  // Has to be in place before OpenInput, or a stalled open could not be interrupted.
  raw->interrupt_callback = {&ReadTimeoutCallback, this};
  readStartTime = Now();

  // The library consumes the entries it uses: hand it a copy.
  AVDictionary* options = nullptr;
  ff::av_dict_copy(&options, formatOptions_.get(), 0);
  InputExtras extras;
  const int opened = OpenInput(&raw, fileName, format, pluginFormat, &options, extras);
  // Whatever is left are options nobody used. This owner frees them on every path, a failed open
  // included.
  DictionaryPtr unused(options);
  if (opened < 0) {  // the opener has freed the context
    lastErrMsg_ = ErrorText(fileName, opened);
    return false;
  }
  InputContextPtr context(raw);
  // Declared after context and extras, so it is destroyed before them and runs while both still
  // exist. Once they have been moved into the members, it finds nothing to close.
  struct Closer {  // on failure: reader, context, source in that order
    InputContextPtr& context;
    InputExtras& extras;
    ~Closer() { CloseInput(context, extras); }
  } closer{context, extras};
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, which walks the whole dictionary.
  // An unused option is logged but does not fail the load.
  for (const AVDictionaryEntry* e = nullptr; (e = ff::av_dict_get(unused.get(), "", e, AV_DICT_IGNORE_SUFFIX));)
    Log(LogLevel::Error, Fmt("Option %s not found, ignored.", e->key));

  context->flags |= AVFMT_FLAG_NONBLOCK;
  FireBeforeFindStreamInfo(context.get());

  // avformat_find_stream_info expects one dictionary per stream existing at the call. Each gets
  // its own copy, because the library changes what it is given.
  std::vector<AVDictionary*> streamOptions(context->nb_streams, nullptr);
  for (AVDictionary*& dict : streamOptions) ff::av_dict_copy(&dict, codecOptions_.get(), 0);
  // Restarts the clock, so probing gets the full time limit however long the open and the event
  // handler took.
  readStartTime = Now();
  // A plug-in format describes its streams completely in its header.
  const int probed = extras.reader ? 0
                                   : ff::avformat_find_stream_info(
                                         context.get(), streamOptions.empty() ? nullptr : streamOptions.data());
  // Freed before the result is checked, so a failed probe does not leak them.
  for (AVDictionary*& dict : streamOptions) ff::av_dict_free(&dict);
  if (probed < 0) {
    lastErrMsg_ = Fmt("%s: could not find codec parameters", fileName.c_str());
    return false;
  }

  // Probing may have read up to the end of the file; the leftover flags would make later reads
  // stop at once.
  if (context->pb) {
    context->pb->eof_reached = 0;
    context->pb->error = 0;
  }
  owned_ = std::move(context);
  extras_ = std::move(extras);
  formatContext_ = owned_.get();
  // The facts come before FileOpened, so that it can already use them.
  FillStreamFacts();
  FileOpened();
  // Set last because CloseFile clears it; during FileOpened it is still empty.
  forcedFormat_ = formatName;
  return true;
}

// Runs between opening and probing, so the handler sees a context whose streams may not be fully
// described yet.
void DecoderBase::FireBeforeFindStreamInfo(AVFormatContext* context) {
  if (!onBeforeFindStreamInfo) return;
  const auto call = [this, context] { onBeforeFindStreamInfo(this, context); };
  if (triggerEventInMainThread)
    CallInMainThread(call);
  else
    call();
}

void DecoderBase::CloseFile() {
  forcedFormat_.clear();
  // Frees only a context opened here; an attached one is merely forgotten by the next line.
  CloseInput(owned_, extras_);
  formatContext_ = nullptr;
  ClearStreamFacts();
}

void DecoderBase::AttachFormatContext(AVFormatContext* context) {
  // Attaching the current context again must do nothing: CloseFile would otherwise free an owned
  // context just before it was put to use. Null detaches.
  if (context == formatContext_) return;
  MediaLibraries().CheckLibsLoaded(DecoderLibraries);
  CloseFile();
  formatContext_ = context;
  if (formatContext_) FillStreamFacts();
}

// -1 means that no file is there, whereas 0 in a count means a file without streams of that kind.
void DecoderBase::ClearStreamFacts() {
  fileSize_ = -1;
  streamCount_ = programCount_ = -1;
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
  firstAudioStreamIndex_ = firstVideoStreamIndex_ = firstSubtitleStreamIndex_ = -1;
}

void DecoderBase::FillStreamFacts() {
  const AVFormatContext* ctx = formatContext_;
  const int64_t reported = ctx->pb ? ff::avio_size(ctx->pb) : 0;
  fileSize_ = reported;
  // Without a usable size from the I/O layer, the url is tried as a path on disk. The error_code
  // overloads keep a url that is no such path from throwing, and the reported value then stands.
  if (reported <= 0 && ctx->url) {
    std::error_code error;
    const std::filesystem::path path(ctx->url);
    if (std::filesystem::is_regular_file(path, error)) {
      const auto size = std::filesystem::file_size(path, error);
      if (!error) fileSize_ = static_cast<int64_t>(size);
    }
  }
  streamCount_ = static_cast<int>(ctx->nb_streams);
  programCount_ = static_cast<int>(ctx->nb_programs);
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
  firstAudioStreamIndex_ = firstVideoStreamIndex_ = firstSubtitleStreamIndex_ = -1;
  // With streams audio, video, audio, the audio count is 2 and the first indexes are 0 for audio
  // and 1 for video. Other kinds count only in streamCount_.
  for (int i = 0; i < streamCount_; ++i) {
    switch (ctx->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        ++videoStreamCount_;
        if (firstVideoStreamIndex_ < 0) firstVideoStreamIndex_ = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        ++audioStreamCount_;
        if (firstAudioStreamIndex_ < 0) firstAudioStreamIndex_ = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ++subtitleStreamCount_;
        if (firstSubtitleStreamIndex_ < 0) firstSubtitleStreamIndex_ = i;
        break;
      default:
        break;
    }
  }
}

std::string DecoderBase::FileName() const { return formatContext_ && formatContext_->url ? formatContext_->url : ""; }

std::string DecoderBase::FormatName() const {
  if (!formatContext_ || !formatContext_->iformat) return "";
  const std::string name = formatContext_->iformat->name;
  // Single pictures are read by one "<codec>_pipe" demuxer per image codec
  // now; the engine and its users know them all as image2.
  if (name != "image2pipe" && name.ends_with("_pipe")) return "image2";
  return name;
}

// Takes any index, negative ones included, and gives false when no file is loaded.
bool DecoderBase::IsVideoStream(int streamIndex) const {
  return formatContext_ && streamIndex >= 0 && streamIndex < static_cast<int>(formatContext_->nb_streams) &&
         formatContext_->streams[streamIndex]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

void DecoderBase::GetFileStreamInfo(FileStreamInfo& info) {
  // The values are given by position, so they must follow the field order of FileStreamInfo.
  // Resetting first means that a caller without a file gets these defaults, not old data.
  info = FileStreamInfo{AV_NOPTS_VALUE, -1, -1, -1, -1, -1, {}, {}, {}, {}, {}, {}};
  if (!formatContext_) {
    Report(LogLevel::Warning, "file not loaded.");
    return;
  }
  const AVFormatContext* ctx = formatContext_;
  const AVDictionary* tags = ctx->metadata;
  info.startTime = ctx->start_time;
  // An unknown duration becomes -1, while an unknown start time is passed on as AV_NOPTS_VALUE.
  info.duration = ctx->duration == AV_NOPTS_VALUE ? -1 : ctx->duration;
  info.bitRate = ClampToInt(ctx->bit_rate);
  // The file's own time stamp is kept as a tag nowadays.
  int64_t created = 0;
  const std::string creation = Tag(tags, "creation_time");
  // av_parse_time gives microseconds since 1970; a missing or unreadable tag gives 0.
  info.timestamp = !creation.empty() && ff::av_parse_time(&created, creation.c_str(), 0) >= 0 ? created : 0;
  info.year = TagNumber(tags, "year");
  info.track = TagNumber(tags, "track");
  info.title = Tag(tags, "title");
  info.author = Tag(tags, "author");
  info.copyright = Tag(tags, "copyright");
  info.comment = Tag(tags, "comment");
  info.album = Tag(tags, "album");
  info.genre = Tag(tags, "genre");
}

bool DecoderBase::GetVideoStreamInfo(int streamIndex, VideoStreamInfo& info) {
  info = VideoStreamInfo{{}, {}, -1, -1, -1, -1, -1, -1, -1, -1.0f, -1, -1, -1};
  if (!formatContext_) {
    Report(LogLevel::Warning, "file not loaded.");
    return false;
  }
  // A negative index asks for the first video stream; it stays negative when the file has none.
  const int index = streamIndex < 0 ? firstVideoStreamIndex_ : streamIndex;
  if (index < 0) {
    Report(LogLevel::Error, "no video stream.");
    return false;
  }
  if (index >= streamCount_) {
    Report(LogLevel::Error, Fmt("stream index #%d is invalid.", index));
    return false;
  }
  if (!IsVideoStream(index)) {
    Report(LogLevel::Error, Fmt("stream #%d is not video stream.", index));
    return false;
  }
  AVStream* st = formatContext_->streams[index];
  const AVCodecParameters* par = st->codecpar;
  AVRational tb = st->time_base;
  // The rescaling below needs a nonzero denominator: 0/0 becomes 0/1, and 5/0 becomes 5/5.
  if (tb.den == 0) tb.den = tb.num != 0 ? tb.num : 1;

  info.language = Tag(st->metadata, "language");
  info.codecName = CodecName(par);
  info.startTime = st->start_time;
  // A start of 90000 in units of 1/90000 s gives 1000000. The raw startTime above keeps
  // AV_NOPTS_VALUE, while this field says -1.
  info.startTimeUS = st->start_time == AV_NOPTS_VALUE ? -1 : ff::av_rescale_q(st->start_time, tb, AV_TIME_BASE_Q);
  info.duration = st->duration;
  info.durationUS = st->duration == AV_NOPTS_VALUE ? -1 : ff::av_rescale_q(st->duration, tb, AV_TIME_BASE_Q);
  info.bitRate = ClampToInt(par->bit_rate);
  info.height = par->height;
  info.width = par->width;
  // An unknown sample aspect means square pixels, as every player shows them.
  AVRational sar = ff::av_guess_sample_aspect_ratio(formatContext_, st, nullptr);
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  // 720x576 with a 16:15 sample aspect gives 768 / 576, about 1.333. An unknown height gives -1
  // instead of a division by zero.
  info.displayAspectRatio = par->height > 0 ? static_cast<float>(par->width * av_q2d(sar) / par->height) : -1.0f;
  info.pixelFormat = par->format;
  // The average rate is preferred. The fallback is passed on as it stands and may be 0/0, so test
  // the denominator before dividing.
  const AVRational rate =
      st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0 ? st->avg_frame_rate : st->r_frame_rate;
  info.frameRateNum = rate.num;
  info.frameRateDen = rate.den;
  return true;
}

}  // namespace zv::engine
