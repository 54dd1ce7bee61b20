// Setting a conversion up before the first packet: stream copy or encoding
// per output stream, encoder parameters, two-pass logs, filters, opening the
// codecs, writing the headers, and the stream mapping in the log.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Codecs.h"
#include "engine/core/StagedOutput.h"
#include "engine/core/StreamSpecifier.h"
#include "engine/core/Transcode.h"

namespace zv::engine {
namespace {

// A failure of the set-up: the code and, where there is one, its text.
struct InitError {
  // Every caller tests for code < 0, so plain success is written {0, {}} and any negative value
  // ends the set-up.
  int code;
  std::string text;
  bool optionError = false;  // an option's name or value was refused
};

// The filter's own text is preferred, and the library code is turned into words only when that
// text is empty. Only AVERROR_FILTER_NOT_FOUND counts as an option error, because it means a
// filter was asked for by a name that does not exist.
InitError FilterError(int code, const std::string& detail) {
  return {code, detail.empty() ? ErrorText("Error opening filters", code) : "Error opening filters: " + detail,
          code == AVERROR_FILTER_NOT_FOUND};
}

// Compares the whole short name, so each variant has to be listed: "mov" does not cover "mp4".
bool IsMuxer(const AVFormatContext* oc, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (std::strcmp(oc->oformat->name, name) == 0) return true;
  return false;
}

void ChooseSampleRate(AVCodecContext* enc, const AVCodec* codec) {
  // Without a list there is nothing to choose from, and the requested rate stays as it is.
  if (!codec || !codec->supported_samplerates) return;
  int best = 0, bestDistance = INT32_MAX;
  // The list ends with 0. The strict comparison below keeps the earlier of two equally near rates:
  // 46050 lies 1950 from both 44100 and 48000, so whichever the codec lists first wins. An exact
  // match has distance 0 and causes no warning.
  for (const int* rate = codec->supported_samplerates; *rate; ++rate) {
    const int distance = std::abs(enc->sample_rate - *rate);
    if (distance < bestDistance) {
      best = *rate;
      bestDistance = distance;
    }
  }
  if (best != enc->sample_rate)
    EngineLogger().LogFmt(nullptr, LogLevel::Warning,
                          "Requested sampling rate unsupported using closest supported (%d)", best);
  enc->sample_rate = best;
}

// The same samples in the other layout first, then a format of the same
// size, then a larger one: an encoder given s16 must not write s32.
AVSampleFormat ClosestSampleFormat(AVSampleFormat wanted, const AVSampleFormat* list) {
  // The same samples in the other layout lose nothing, so they win over everything else wherever
  // they stand in the list. For s32 and the list {fltp, s32p}, fltp is noted as the same size
  // first, but s32p is still returned.
  const AVSampleFormat otherLayout =
      ff::av_sample_fmt_is_planar(wanted) ? ff::av_get_packed_sample_fmt(wanted) : ff::av_get_planar_sample_fmt(wanted);
  const int bytes = ff::av_get_bytes_per_sample(wanted);
  AVSampleFormat sameSize = AV_SAMPLE_FMT_NONE, larger = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* fmt = list; *fmt != AV_SAMPLE_FMT_NONE; ++fmt) {
    if (*fmt == otherLayout) return *fmt;
    const int size = ff::av_get_bytes_per_sample(*fmt);
    // Only the byte count is compared, so s32 and flt (four bytes each) can stand in for one
    // another. The first hit of each kind is kept, which lets the codec's own order settle ties.
    if (size == bytes && sameSize == AV_SAMPLE_FMT_NONE) sameSize = *fmt;
    if (size > bytes && larger == AV_SAMPLE_FMT_NONE) larger = *fmt;
  }
  // The first entry is reached only when every listed format is narrower than the wanted one, such
  // as s32 against a list holding just s16. The list must not be empty.
  return sameSize != AV_SAMPLE_FMT_NONE ? sameSize : larger != AV_SAMPLE_FMT_NONE ? larger : list[0];
}

// asked: the user named the format; only then is a substitute worth a warning.
void ChooseSampleFormat(AVCodecContext* enc, const AVCodec* codec, bool asked) {
  if (!codec || !codec->sample_fmts) return;
  // A format the codec already takes ends the search with nothing changed and nothing logged.
  for (const AVSampleFormat* fmt = codec->sample_fmts; *fmt != AV_SAMPLE_FMT_NONE; ++fmt)
    if (*fmt == enc->sample_fmt) return;
  const AVSampleFormat chosen = ClosestSampleFormat(enc->sample_fmt, codec->sample_fmts);
  // This is logged even when the user named no format. It needs a lossless codec and a narrower
  // sample: going from s32 to s16 drops from 4 bytes to 2, while s16 to s16p keeps 2 and stays
  // quiet.
  if ((codec->capabilities & AV_CODEC_CAP_LOSSLESS) &&
      ff::av_get_bytes_per_sample(enc->sample_fmt) > ff::av_get_bytes_per_sample(chosen))
    EngineLogger().Log(nullptr, LogLevel::Error, "Conversion will not be lossless.");
  if (const char* name = ff::av_get_sample_fmt_name(enc->sample_fmt); name && asked)
    EngineLogger().LogFmt(nullptr, LogLevel::Warning,
                          "Incompatible sample format \"%s\" for codec \"%s\", auto-selecting format \"%s\"", name,
                          codec->name, ff::av_get_sample_fmt_name(chosen));
  enc->sample_fmt = chosen;
}

bool IsJpegEncoder(AVCodecID id) { return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_LJPEG || id == AV_CODEC_ID_AMV; }

// The yuvj formats carry the same sample layout but stand for full range, so they are deliberately
// not matched here.
bool IsLimitedRangeYuv(AVPixelFormat fmt) {
  return fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUV422P || fmt == AV_PIX_FMT_YUV444P;
}

// asked: the user named the format; only then is a substitute worth a warning.
void ChoosePixelFormat(AVCodecContext* enc, const AVCodec* codec, bool asked) {
  if (!codec || !codec->pix_fmts) return;
  // These lists replace the codec's own when compliance is set below normal, so limited-range YUV
  // becomes a valid choice. They end with AV_PIX_FMT_NONE just as the codec's lists do.
  static const AVPixelFormat mjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV420P,
                                        AV_PIX_FMT_YUV422P, AV_PIX_FMT_NONE};
  static const AVPixelFormat ljpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                        AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,
                                        AV_PIX_FMT_BGRA,     AV_PIX_FMT_NONE};
  std::vector<AVPixelFormat> list;
  if (enc->strict_std_compliance < FF_COMPLIANCE_NORMAL && codec->id == AV_CODEC_ID_MJPEG)
    list.assign(mjpeg, mjpeg + std::size(mjpeg));
  else if (enc->strict_std_compliance < FF_COMPLIANCE_NORMAL && codec->id == AV_CODEC_ID_LJPEG)
    list.assign(ljpeg, ljpeg + std::size(ljpeg));
  else
    for (const AVPixelFormat* fmt = codec->pix_fmts;; ++fmt) {
      // The JPEG encoders list limited-range YUV yet refuse it at normal
      // compliance: they get the full-range formats, as they always did.
      const bool refused =
          IsJpegEncoder(codec->id) && enc->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL && IsLimitedRangeYuv(*fmt);
      // The terminator has to be pushed too, because the search below runs until it meets
      // AV_PIX_FMT_NONE. It is never among the refused formats, so the list is always closed.
      if (!refused) list.push_back(*fmt);
      if (*fmt == AV_PIX_FMT_NONE) break;
    }
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(enc->pix_fmt);
  // An even component count is taken to mean alpha: gray+alpha has 2 and YUVA or RGBA has 4,
  // against 1 for gray and 3 for YUV or RGB. The library then counts losing the alpha as a loss.
  const int hasAlpha = desc ? desc->nb_components % 2 == 0 : 0;
  AVPixelFormat best = AV_PIX_FMT_NONE;
  // Each candidate is compared with the best one so far, and an exact match returns at once. At
  // normal compliance yuv420p is missing from the MJPEG list, so it is replaced by the nearest
  // format left.
  for (const AVPixelFormat* fmt = list.data(); *fmt != AV_PIX_FMT_NONE; ++fmt) {
    if (*fmt == enc->pix_fmt) return;
    best = ff::av_find_best_pix_fmt_of_2(best, *fmt, enc->pix_fmt, hasAlpha, nullptr);
  }
  if (enc->pix_fmt != AV_PIX_FMT_NONE && asked)
    EngineLogger().LogFmt(nullptr, LogLevel::Warning,
                          "Incompatible pixel format \"%s\" for codec \"%s\", auto-selecting format \"%s\"",
                          ff::av_get_pix_fmt_name(enc->pix_fmt), codec->name, ff::av_get_pix_fmt_name(best));
  enc->pix_fmt = best;
}

// Stream-level facts (buffer sizes, rotation, ...) the muxer writes into
// the file's headers.
bool AddSideData(AVStream* st, const AVPacketSideData* data, int count) {
  // Each entry is copied into memory the output stream owns, so the input may be closed on its own
  // schedule. False means an allocation failed; entries added before that stay on the stream.
  for (int i = 0; i < count; ++i) {
    uint8_t* copy = ff::av_stream_new_side_data(st, data[i].type, data[i].size);
    if (!copy) return false;
    std::memcpy(copy, data[i].data, data[i].size);
  }
  return true;
}

// The time base a copied stream is muxed with.
AVRational CopyTimeBase(const Transcoder& task, const AVFormatContext* oc, const InputStream& ist) {
  // The input stream's time base is the default. A copyTb of 0 asks for the decoder's time base, a
  // negative value lets the tests below decide, and a positive one keeps the default.
  AVRational tb = ist.st->time_base;
  const AVRational codecTb = ist.decCtx->time_base;
  const int ticks = ist.decCtx->ticks_per_frame;
  // An unset decoder time base has a zero in it and would give a useless or undefined result in
  // the divisions below.
  const bool codecTbKnown = codecTb.num > 0 && codecTb.den > 0;
  if (codecTbKnown && IsMuxer(oc, {"avi"})) {
    // In automatic mode the decoder's base is taken only if the stream's ticks are finer than
    // 1/500 s and the frame lasts more than two of them. With codec 1/50, 2 ticks and stream
    // 1/90000, the frame is 0.04 s, and the result is 2/100, reduced to 1/50: half a frame per
    // tick.
    if ((task.settings.copyTb < 0 && av_q2d(codecTb) * ticks > 2 * av_q2d(tb) && av_q2d(tb) < 1.0 / 500) ||
        task.settings.copyTb == 0) {
      tb = codecTb;
      tb.num *= ticks;
      tb.den *= 2;
    }
  } else if (codecTbKnown && !(oc->oformat->flags & AVFMT_VARIABLE_FPS) &&
             !IsMuxer(oc, {"mov", "mp4", "3gp", "3g2", "psp", "ipod"})) {
    // Other muxers without variable frame rate get one tick per frame: codec 1/50 with 2 ticks
    // gives 2/50, reduced to 1/25. The mov family is left out and keeps the input's time base.
    if ((task.settings.copyTb < 0 && av_q2d(codecTb) * ticks > av_q2d(tb) && av_q2d(tb) < 1.0 / 500) ||
        task.settings.copyTb == 0) {
      tb = codecTb;
      tb.num *= ticks;
    }
  }
  // Brings the fraction to lowest terms and keeps both parts within 32 bits after the
  // multiplications above.
  ff::av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT32_MAX);
  return tb;
}

InitError SetUpCopy(Transcoder& task, AVFormatContext* oc, OutputStream& ost, InputStream& ist) {
  const AVCodecParameters* in = ist.st->codecpar;
  // The sum is made in 64 bits, as a size near INT32_MAX plus the padding would overflow an int.
  if (static_cast<uint64_t>(in->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT32_MAX)
    return {AVERROR(EINVAL), "icodec.extradata_size is invalid (too large)"};
  // These conflicts are checked before the output stream is touched. A copied packet never becomes
  // a frame, so a hook or effect would silently do nothing; the set-up fails instead.
  switch (in->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      if (task.callbacks.onVideoInputHook || task.callbacks.onVideoOutputHook)
        return {AVERROR(EINVAL), "-vcodec copy and VideoHook are incompatible (frames are not decoded)"};
      if (task.callbacks.onFrameInputHook || task.callbacks.onFrameOutputHook)
        return {AVERROR(EINVAL), "-vcodec copy and FrameHook are incompatible (frames are not decoded)"};
      if (task.settings.usingVHook)
        return {AVERROR(EINVAL), "-vcodec copy and -vhook are incompatible (frames are not decoded)"};
      if (task.preview.previewFlags)
        return {AVERROR(EINVAL), "-vcodec copy and PostHooks are incompatible (frames are not decoded)"};
      break;
    case AVMEDIA_TYPE_AUDIO:
      // 256 is the only volume setting a copied stream accepts; any other would mean changing
      // samples.
      if (task.settings.audioVolume != 256)
        return {AVERROR(EINVAL), "-acodec copy and -vol are incompatible (frames are not decoded)"};
      if (task.callbacks.onAudioHook)
        return {AVERROR(EINVAL), "-acodec copy and AudioHook are incompatible (frames are not decoded)"};
      break;
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_ATTACHMENT:
      break;
    default:
      return {-1, "invalid codec_type of output stream"};
  }

  AVCodecParameters* out = ost.st->codecpar;
  // The copy below overwrites every parameter, the tag included, so a tag set beforehand is saved
  // here and put back.
  const uint32_t givenTag = out->codec_tag;
  if (ff::avcodec_parameters_copy(out, in) < 0) return {AVERROR(ENOMEM), "av_mallocz() failed"};
  out->codec_tag = givenTag;
  if (!AddSideData(ost.st, ist.st->side_data, ist.st->nb_side_data)) return {AVERROR(ENOMEM), "av_mallocz() failed"};
  // With no tag given, the input's tag is kept if the muxer has no tag table, if its table maps
  // that tag to the same codec, or if it knows no tag for the codec. Otherwise the tag stays 0 and
  // the muxer picks its own, since the input's would mean something else in this container.
  if (!givenTag) {
    const AVCodecTag* const* tags = oc->oformat->codec_tag;
    if (!tags || ff::av_codec_get_id(tags, in->codec_tag) == in->codec_id ||
        ff::av_codec_get_tag(tags, in->codec_id) <= 0)
      out->codec_tag = in->codec_tag;
  }
  ost.st->time_base = CopyTimeBase(task, oc, ist);
  if (in->codec_type == AVMEDIA_TYPE_VIDEO) {
    // The container's aspect ratio wins over the codec's. A numerator of 0 means unknown and is
    // written as 0/1, so that the denominator is never 0.
    AVRational sar = ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio : in->sample_aspect_ratio;
    if (!sar.num) sar = AVRational{0, 1};
    out->sample_aspect_ratio = ost.st->sample_aspect_ratio = sar;
    ost.st->avg_frame_rate = ist.st->avg_frame_rate;
    ost.st->r_frame_rate = ist.st->r_frame_rate;
  }
  // The encoder context mirrors the copied parameters for the progress line.
  ff::avcodec_parameters_to_context(ost.encCtx.get(), out);
  return {0, {}};
}

InitError SetUpAudioEncoder(Transcoder& task, OutputStream& ost, InputStream& ist) {
  AVCodecContext* enc = ost.encCtx.get();
  const AVCodecContext* dec = ist.decCtx.get();
  // What the user left open is taken from the decoder, which is why Initialise opens the decoders
  // first.
  if (!enc->sample_rate) enc->sample_rate = dec->sample_rate;
  ChooseSampleRate(enc, ost.enc);
  // Set after the rate is final, so that one tick is exactly one sample: 1/48000 at 48000 Hz.
  enc->time_base = AVRational{1, enc->sample_rate};
  // Noted before the decoder's format fills the gap; afterwards an inherited format could not be
  // told from a requested one, and its replacement would be warned about.
  const bool sampleFmtAsked = enc->sample_fmt != AV_SAMPLE_FMT_NONE;
  if (!sampleFmtAsked) enc->sample_fmt = dec->sample_fmt;
  ChooseSampleFormat(enc, ost.enc, sampleFmtAsked);

  if (ost.audioChannelsMapped) {
    // An explicit channel count wins over the number of mapped channels. The layout itself is
    // always rebuilt as the default one for that count.
    const int count = enc->ch_layout.nb_channels ? enc->ch_layout.nb_channels : ost.audioChannelsMapped;
    ff::av_channel_layout_uninit(&enc->ch_layout);
    ff::av_channel_layout_default(&enc->ch_layout, count);
    // The library has no default layout for some counts and leaves the order unspecified, which is
    // an error for a mapped stream.
    if (enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      return {-1, "Unable to find an appropriate channel layout for requested number of channel"};
    // Slots beyond the mapped ones become -1, the value the stream mapping prints as "M". With one
    // mapped channel, slots 1 to 15 are set.
    for (int i = ost.audioChannelsMapped; i < 16; ++i) ost.audioChannelsMap[i] = -1;
  } else if (!enc->ch_layout.nb_channels) {
    ff::av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout);
  }
  // A decoder may know only how many channels there are. The default layout for that count gives
  // them positions: 2 channels become stereo.
  if (enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    const int count = enc->ch_layout.nb_channels;
    ff::av_channel_layout_uninit(&enc->ch_layout);
    ff::av_channel_layout_default(&enc->ch_layout, count);
  }
  // Compared after the encoder's values are final. A sync method above 1 turns resampling on even
  // when rate, format and layout all agree.
  ost.audioResample = enc->sample_rate != dec->sample_rate || enc->sample_fmt != dec->sample_fmt ||
                      ff::av_channel_layout_compare(&enc->ch_layout, &dec->ch_layout) != 0 ||
                      task.settings.audioSyncMethod > 1;
  // These record the decoder's side, what goes into the resampler, and not the encoder's.
  ost.resampleSampleFmt = dec->sample_fmt;
  ost.resampleSampleRate = dec->sample_rate;
  ost.resampleChannels = dec->ch_layout.nb_channels;
  return {0, {}};
}

InitError SetUpVideoEncoder(Transcoder& task, AVFormatContext* oc, OutputStream& ost, InputStream& ist) {
  AVCodecContext* enc = ost.encCtx.get();
  const AVCodecContext* dec = ist.decCtx.get();
  const bool pixFmtAsked = enc->pix_fmt != AV_PIX_FMT_NONE;
  if (!pixFmtAsked) enc->pix_fmt = dec->pix_fmt;
  ChoosePixelFormat(enc, ost.enc, pixFmtAsked);
  // Reached when neither the user nor the decoder gave a format and the codec offered none to
  // choose from.
  if (enc->pix_fmt == AV_PIX_FMT_NONE) return {-1, "Video pixel format is unknown, stream cannot be encoded"};
  // One missing dimension replaces both: a width of 640 with a height of 0 ends up as the
  // decoder's full size.
  if (enc->width == 0 || enc->height == 0) {
    enc->width = dec->width;
    enc->height = dec->height;
  }
  ost.videoResample = enc->width != dec->width || enc->height != dec->height || enc->pix_fmt != dec->pix_fmt;
  // Initialise copied the decoder's raw depth into the encoder. Once pictures are converted that
  // no longer describes them, so the configured value takes its place.
  if (ost.videoResample) enc->bits_per_raw_sample = task.settings.bitsPerRawSample;
  ost.resampleWidth = dec->width;
  ost.resampleHeight = dec->height;
  ost.resamplePixFmt = dec->pix_fmt;

  // The rate comes from the user, then from the input stream, then falls back to 25. Unless it is
  // forced, it next moves to the nearest one the codec supports: 15 against {24, 25, 30} becomes
  // 24.
  if (!ost.frameRate.num) ost.frameRate = ist.st->r_frame_rate.num ? ist.st->r_frame_rate : AVRational{25, 1};
  if (ost.enc && ost.enc->supported_framerates && !ost.forceFps)
    ost.frameRate =
        ost.enc->supported_framerates[ff::av_find_nearest_q_idx(ost.frameRate, ost.enc->supported_framerates)];
  // The inverse of the frame rate, so one tick is one picture: 30000/1001 frames per second gives
  // 1001/30000.
  enc->time_base = AVRational{ost.frameRate.den, ost.frameRate.num};
  enc->framerate = ost.frameRate;
  // A tick below 0.001 s means more than 1000 pictures per second. This only warns, and only when
  // sync method 1 is set or the automatic one meets a muxer without variable frame rate.
  if (av_q2d(enc->time_base) < 0.001 && task.settings.videoSyncMethod != 0 &&
      (task.settings.videoSyncMethod == 1 ||
       (task.settings.videoSyncMethod == -1 && !(oc->oformat->flags & AVFMT_VARIABLE_FPS))))
    ff::av_log(oc, AV_LOG_WARNING,
               "Frame rate very high for a muxer not effciciently supporting it.\n"
               "Please consider specifiying a lower framerate, a different muxer or -vsync 2\n");
  // Converts the times in place from microseconds to encoder ticks: 2000000 at 25 pictures per
  // second becomes 50. It must come after the time base is set and run once per stream, or the
  // values would be scaled twice.
  for (int64_t& pts : ost.forcedKfPts) pts = ff::av_rescale_q(pts, AVRational{1, AV_TIME_BASE}, enc->time_base);

  std::string filterError;
  // Comes last so that the graph is built with the encoder's size, format and time base already
  // filled in.
  const int ret = ConfigureVideoFilters(task, ist, ost, filterError);
  if (ret < 0) return FilterError(ret, filterError);
  return {0, {}};
}

// position is the stream's index among the output streams and becomes part of the log's name, as
// in "ffencoder2pass-0.log". The second pass therefore finds its log only if the streams come in
// the same order as in the first.
InitError SetUpTwoPass(Transcoder& task, OutputStream& ost, int position) {
  AVCodecContext* enc = ost.encCtx.get();
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return {0, {}};
  std::string name =
      (task.settings.passLogFileName.empty() ? std::string("ffencoder2pass") : task.settings.passLogFileName) + "-" +
      std::to_string(position) + ".log";
  name.resize(std::min<size_t>(name.size(), 1023));
  if (ost.enc && std::strcmp(ost.enc->name, "libx264") == 0) {
    // libx264 reads and writes its own statistics file, so it only gets the name, and a "stats"
    // option already given is kept. The dictionary leaves its owner meanwhile because av_dict_set
    // may replace the pointer.
    AVDictionary* opts = ost.opts.release();
    ff::av_dict_set(&opts, "stats", name.c_str(), AV_DICT_DONT_OVERWRITE);
    ost.opts.reset(opts);
    return {0, {}};
  }
  // With both flags set, the old log must be read before the block below opens the same name with
  // "wb", which empties it.
  if (enc->flags & AV_CODEC_FLAG_PASS2) {
    std::ifstream file(name, std::ios::binary);
    if (!file) return {-1, Fmt("Error reading log file \"%s\" for pass-2 encoding", name.c_str())};
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The extra byte holds the terminating zero, as the encoder reads stats_in as a C string.
    enc->stats_in = static_cast<char*>(ff::av_malloc(text.size() + 1));
    if (!enc->stats_in)
      return {AVERROR(ENOMEM),
              Fmt("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str())};
    std::memcpy(enc->stats_in, text.c_str(), text.size() + 1);
  }
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    ost.logfile = std::fopen(name.c_str(), "wb");
    if (!ost.logfile) return {-1, Fmt("Cannot write log file %s for pass-1 encoding", name.c_str())};
  }
  return {0, {}};
}

// A missing option is off, and so are the listed words, compared exactly. Any other value, such as
// "1" or "300", is on.
bool OptionOn(const AVDictionary* opts, const char* name) {
  const AVDictionaryEntry* entry = ff::av_dict_get(opts, name, nullptr, 0);
  if (!entry) return false;
  for (const char* off : {"0", "false", "no", "n", "off", "disable"})
    if (std::strcmp(entry->value, off) == 0) return false;
  return true;
}

// Option sets the encoders of the 5.1 libraries crash on (the process goes
// down with every job in it): refused before the encoder opens.
std::string CrashingOptions(const AVCodec* codec, const AVDictionary* opts) {
  // An empty result means the encoder may be opened. Without noise shaping no combination is
  // refused; with it, WMV1 and WMV2 are refused outright and other codecs only together with
  // alternate_scan.
  if (!OptionOn(opts, "quantizer_noise_shaping")) return {};
  if (codec->id == AV_CODEC_ID_WMV1 || codec->id == AV_CODEC_ID_WMV2)
    return Fmt("The %s encoder cannot take -quantizer_noise_shaping (it crashes with it); leave the option out",
               codec->name);
  if (OptionOn(opts, "alternate_scan"))
    return Fmt(
        "The %s encoder cannot take -alternate_scan and -quantizer_noise_shaping together (it crashes with "
        "both); leave one out",
        codec->name);
  return {};
}

// Which of the options an encoder could not open with has a value the
// encoder's option table refuses, said for the user; empty when none has.
std::string RefusedValue(const AVCodec* codec, const AVDictionary* options) {
  // Each option is tried alone on a throwaway context, so the real encoder is not touched. A name
  // the table does not know is skipped, because only a bad value is being looked for.
  CodecContextPtr scratch(ff::avcodec_alloc_context3(codec));
  if (!scratch) return {};
  for (const AVDictionaryEntry* entry = nullptr; (entry = ff::av_dict_get(options, "", entry, AV_DICT_IGNORE_SUFFIX));)
    if (const int ret = ff::av_opt_set(scratch.get(), entry->key, entry->value, AV_OPT_SEARCH_CHILDREN);
        ret < 0 && ret != AVERROR_OPTION_NOT_FOUND)
      return Fmt("the value \"%s\" is not valid for option \"%s\" of the %s encoder", entry->value, entry->key,
                 codec->name);
  return {};
}

InitError OpenEncoder(Transcoder& task, OutputStream& ost) {
  const InputStream& ist = *task.tables.inputStreams[ost.sourceIndex];
  AVCodecContext* enc = ost.encCtx.get();
  const char* typeName = ff::av_get_media_type_string(enc->codec_type);
  // Initialise may have found no encoder for the codec id, and the set-up steps accept that; it is
  // reported here.
  if (!ost.enc)
    return {AVERROR(EINVAL),
            Fmt("Encoder (codec %s) not found for output stream #%d:%d (%s)", ff::avcodec_get_name(enc->codec_id),
                ost.fileIndex, ost.index, typeName ? typeName : "unknown")};
  if (ist.decCtx->subtitle_header) {
    // One zeroed byte more than the size keeps the header terminated when it is read as text; the
    // recorded size leaves that byte out.
    enc->subtitle_header = static_cast<uint8_t*>(ff::av_mallocz(ist.decCtx->subtitle_header_size + 1));
    if (!enc->subtitle_header) return {AVERROR(ENOMEM), "av_malloc failed"};
    std::memcpy(enc->subtitle_header, ist.decCtx->subtitle_header, ist.decCtx->subtitle_header_size);
    enc->subtitle_header_size = ist.decCtx->subtitle_header_size;
  }
  if (std::string refused = CrashingOptions(ost.enc, ost.opts.get()); !refused.empty())
    return {AVERROR(EINVAL), std::move(refused)};
  AVDictionary* opts = ost.opts.release();
  // Only fills a gap: a thread count the user gave is kept.
  if (!ff::av_dict_get(opts, "threads", nullptr, 0)) ff::av_dict_set(&opts, "threads", "auto", 0);
  AVDictionary* given = nullptr;
  // avcodec_open2 removes the entries it recognises from the dictionary. The copy keeps the full
  // set for RefusedValue, while what is left over returns to the stream to be reported below.
  ff::av_dict_copy(&given, opts, 0);
  const DictionaryPtr givenOptions(given);
  const int ret = ff::avcodec_open2(enc, ost.enc, &opts);
  ost.opts.reset(opts);
  if (ret < 0) {
    const std::string where = Fmt("Error while opening encoder for output stream #%d:%d (%s)", ost.fileIndex, ost.index,
                                  typeName ? typeName : "unknown");
    // A refused value is named and marked as an option error, which ends up in lastErrorIsOption.
    // If none is found, the general text about parameters is used.
    if (const std::string refused = RefusedValue(ost.enc, givenOptions.get()); !refused.empty())
      return {AVERROR(EINVAL), where + " - " + refused, true};
    return {AVERROR(EINVAL), where +
                                 " - maybe incorrect parameters such as bit_rate, rate, width or height. Please check "
                                 "error log message(reported by FFLogger) to find out more detail information."};
  }
  task.RegisterEncoder(&ost);
  CheckExperimental(task, ost.enc, enc, true);
  ReportLeftOverOptions(task, ost.opts.get());
  // A bit rate of 0 means none was set (rate control by quality).
  if ((enc->codec_type == AVMEDIA_TYPE_AUDIO || enc->codec_type == AVMEDIA_TYPE_VIDEO) && enc->bit_rate > 0 &&
      enc->bit_rate < 1000)
    EngineLogger().Log(&task, LogLevel::Warning,
                       "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
  task.stats.extraSize += enc->extradata_size;

  // Must follow the opening, since that is when the encoder fills in its extradata and side data,
  // which the muxer needs for the header.
  if (ff::avcodec_parameters_from_context(ost.st->codecpar, enc) < 0 ||
      !AddSideData(ost.st, enc->coded_side_data, enc->nb_coded_side_data))
    return {AVERROR(ENOMEM), "av_malloc failed"};
  ost.st->time_base = enc->time_base;
  if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
    ost.st->avg_frame_rate = ost.frameRate;
    ost.st->sample_aspect_ratio = enc->sample_aspect_ratio;
  }
  if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
    // Room for one sample is enough to start with, because the FIFO grows as samples are written
    // to it.
    ost.fifo.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1));
    if (!ost.fifo) return {AVERROR(ENOMEM), "av_fifo_alloc failed"};
  }
  return {0, {}};
}

// Bit-stream filters take the stream's final parameters and may change them
// (the muxer must see what they produce).
InitError InitBitstreamFilters(OutputStream& ost) {
  const AVCodecParameters* par = ost.st->codecpar;
  AVRational tb = ost.st->time_base;
  // The filters form a chain: each gets the parameters and time base the one before produced, and
  // the first gets the stream's. Both have to be set before av_bsf_init, which works out the
  // output from them.
  for (BsfPtr& bsf : ost.bitstreamFilters) {
    if (ff::avcodec_parameters_copy(bsf->par_in, par) < 0) return {AVERROR(ENOMEM), "av_malloc failed"};
    bsf->time_base_in = tb;
    const int ret = ff::av_bsf_init(bsf.get());
    if (ret < 0) return {ret, Fmt("Error initializing bitstream filter: %s", bsf->filter->name)};
    par = bsf->par_out;
    tb = bsf->time_base_out;
  }
  if (!ost.bitstreamFilters.empty() && ff::avcodec_parameters_copy(ost.st->codecpar, par) < 0)
    return {AVERROR(ENOMEM), "av_malloc failed"};
  return {0, {}};
}

// The order matters: decoders open first, the output streams are set up from them, then the shared
// buffer is sized, the encoders open, bit-stream filters adjust the parameters, and the headers
// are written last. The first failure ends it.
InitError Initialise(Transcoder& task) {
  // Streams of inputs read at native rate get the present time as the start their pace is measured
  // from.
  for (auto& file : task.tables.inputFiles)
    if (file->rateEmu)
      for (int i = 0; i < file->nbStreams; ++i) task.tables.inputStreams[file->istIndex + i]->start = ff::av_gettime();

  // When joining, everything goes into the first output file, so only that one is checked here and
  // gets a header below.
  const size_t fileCount =
      task.tables.joinMode ? std::min<size_t>(1, task.tables.outputFiles.size()) : task.tables.outputFiles.size();
  for (size_t i = 0; i < fileCount; ++i) {
    AVFormatContext* oc = task.tables.outputFiles[i]->ctx;
    // Muxers flagged AVFMT_NOSTREAMS may start empty; for the others a file without streams is
    // refused before anything is opened.
    if (!oc->nb_streams && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
      ff::av_dump_format(oc, static_cast<int>(i), oc->url, 1);
      return {AVERROR(EINVAL), Fmt("Output file #%zu does not contain any stream", i)};
    }
  }

  const size_t owners = EncoderOwnerCount(task);
  // The decoders are open before the encoders are set up from them: an
  // option may change what a decoder gives (-lowres halves the picture), and
  // a subtitle decoder makes the header its encoder needs.
  for (auto& ost : task.tables.outputStreams)
    if (ost->sourceIndex >= 0 && !ost->streamCopy && ost->st->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT)
      task.tables.inputStreams[ost->sourceIndex]->decodingNeeded = 1;
  for (size_t i = 0; i < task.tables.inputStreams.size(); ++i) {
    std::string error;
    if (const int ret = task.OpenInputStream(static_cast<int>(i), error); ret < 0) return {ret, error};
  }

  for (size_t i = 0; i < owners; ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    // Attachments are skipped before the source check, because they need no input stream.
    if (ost.attachmentFilename.size() || ost.st->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) continue;
    // Thrown rather than returned, since a stream without a source is a mistake in the tables and
    // not something the user entered.
    if (ost.sourceIndex < 0) throw std::logic_error("output stream without a source");
    InputStream& ist = *task.tables.inputStreams[ost.sourceIndex];
    AVFormatContext* oc = task.tables.outputFiles[ost.fileIndex]->ctx;
    ost.st->disposition = ist.st->disposition;
    ost.encCtx->bits_per_raw_sample = ist.decCtx->bits_per_raw_sample;
    ost.encCtx->chroma_sample_location = ist.decCtx->chroma_sample_location;

    InitError result{0, {}};
    if (ost.streamCopy) {
      result = SetUpCopy(task, oc, ost, ist);
    } else {
      // An encoder chosen earlier is kept; otherwise the library's default for the codec id is
      // used.
      if (!ost.enc) ost.enc = ff::avcodec_find_encoder(ost.encCtx->codec_id);
      ist.decodingNeeded = 1;
      ost.encodingNeeded = 1;
      switch (ost.encCtx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
          result = SetUpAudioEncoder(task, ost, ist);
          break;
        case AVMEDIA_TYPE_VIDEO:
          result = SetUpVideoEncoder(task, oc, ost, ist);
          break;
        case AVMEDIA_TYPE_SUBTITLE:
          // Subtitles are timed in milliseconds.
          ost.encCtx->time_base = AVRational{1, 1000};
          break;
        default:
          result = {-1, "invalid codec_type of output stream"};
      }
      if (result.code >= 0) result = SetUpTwoPass(task, ost, static_cast<int>(i));
    }
    if (result.code < 0) return result;
    // A copied stream already has its size in the stream parameters. An encoded one has it only in
    // the encoder context until OpenEncoder fills the stream.
    const AVCodecParameters* par = ost.streamCopy ? ost.st->codecpar : nullptr;
    if (ost.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      const int w = par ? par->width : ost.encCtx->width, h = par ? par->height : ost.encCtx->height;
      // One buffer serves all streams, so the largest picture sets its size: 1920x1080 asks for 9
      // * 2073600 + 10000 = 18672400 bytes.
      task.settings.bitBufferSize = std::max(task.settings.bitBufferSize, 9 * w * h + 10000);
    }
  }

  // Later joined groups encode through their group-0 twin's encoder: their
  // inputs are decoded and get filter chains of their own.
  for (size_t i = owners; i < task.tables.outputStreams.size(); ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    if (ost.sourceIndex < 0 || ost.streamCopy || !ost.Shared().encodingNeeded) continue;
    InputStream& ist = *task.tables.inputStreams[ost.sourceIndex];
    ist.decodingNeeded = 1;
    ost.encodingNeeded = 1;
    // Whether to resample is taken from the twin, but the formats below come from this stream's
    // own decoder, which may differ from the first input's.
    ost.audioResample = ost.Shared().audioResample;
    ost.resampleSampleFmt = ist.decCtx->sample_fmt;
    ost.resampleSampleRate = ist.decCtx->sample_rate;
    ost.resampleChannels = ist.decCtx->ch_layout.nb_channels;
    if (ost.encCtx->codec_type == AVMEDIA_TYPE_VIDEO) {
      std::string filterError;
      if (const int ret = ConfigureVideoFilters(task, ist, ost, filterError); ret < 0)
        return FilterError(ret, filterError);
    }
  }

  try {
    // Allocated only now, when every picture size has been counted. The contents start out
    // uninitialised.
    task.bitBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(task.settings.bitBufferSize));
  } catch (const std::bad_alloc&) {
    return {AVERROR(ENOMEM), Fmt("Cannot allocate %d bytes output buffer", task.settings.bitBufferSize)};
  }

  // Copied streams are passed over here, as their parameters were filled in by SetUpCopy.
  for (size_t i = 0; i < owners; ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    if (!ost.encodingNeeded) continue;
    if (InitError result = OpenEncoder(task, ost); result.code < 0) return result;
  }
  // Runs after the encoders are open because the filters need final stream parameters, and covers
  // copied streams as well.
  for (size_t i = 0; i < owners; ++i)
    if (InitError result = InitBitstreamFilters(*task.tables.outputStreams[i]); result.code < 0) return result;

  for (auto& file : task.tables.inputFiles) {
    AVFormatContext* ic = file->ctx.get();
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
      AVProgram* program = ic->programs[p];
      bool allDiscarded = true;
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        if (!task.tables.inputStreams[file->istIndex + program->stream_index[k]]->discard) allDiscarded = false;
      program->discard = allDiscarded ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    }
  }

  for (size_t i = 0; i < fileCount; ++i) {
    OutputFile& file = *task.tables.outputFiles[i];
    // Set before the header is written, as writing to a slow or dead output can block; the
    // callback lets that be interrupted.
    file.ctx->interrupt_callback = task.WriteInterruptCB();
    task.ArmWriteStart();
    AVDictionary* opts = file.opts.release();
    // The muxer takes the options it knows out of the dictionary, and the rest goes back to the
    // file. It may also change the streams' time bases, so those are final only after this call.
    const int ret = ff::avformat_write_header(file.ctx, &opts);
    file.opts.reset(opts);
    // A seek by 0 from the current position just reports it, which right after the header is the
    // header's size.
    if (ret >= 0 && file.ctx->pb) file.headerBytes = ff::avio_seek(file.ctx->pb, 0, SEEK_CUR);
    if (ret < 0) {
      // A muxer refusing its streams says EINVAL; anything else (a full
      // disk) is not about parameters, so its cause is given too.
      const std::string text = Fmt("Could not write header for output file #%zu (incorrect codec parameters ?)", i);
      return {AVERROR(EINVAL), ret == AVERROR(EINVAL) ? text : ErrorText(text, ret)};
    }
  }
  return {0, {}};
}

// A write to a local file does not block for long: a stop lets the write in
// progress finish, or the file would be cut in the middle of a packet and
// its trailer refused. A pipe, device or network output is cut off at once.
bool AllOutputsAreLocalFiles(const Transcoder& task) {
  // One output that is not a local file, or exists but is not a regular one, makes the answer
  // false. A path that does not exist yet passes, because stat fails and the file is still to be
  // created.
  for (const auto& file : task.tables.outputFiles) {
    const std::string path = file->ctx && file->ctx->url ? LocalPathOf(file->ctx->url) : std::string();
    struct stat info {};
    if (path.empty() || (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) return false;
  }
  return true;
}

}  // namespace

const char* MediaTypeTitle(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return "Video";
    case AVMEDIA_TYPE_AUDIO:
      return "Audio";
    case AVMEDIA_TYPE_DATA:
      return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
      return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
      return "Attachment";
    default:
      return "Unknown";
  }
}

size_t EncoderOwnerCount(const Transcoder& task) {
  // Relies on the first group standing at the front of the table. With two joined groups of two
  // streams, records 0 and 1 own encoders and 2 and 3 use theirs through Shared().
  return task.tables.joinMode ? static_cast<size_t>(task.tables.joinStreamCount) : task.tables.outputStreams.size();
}

int Transcoder::TranscodeInit() {
  run.lastError.clear();
  run.lastErrorIsOption = false;
  // Decided before Initialise, since the headers are already written in there and a stop can
  // arrive during that.
  run.writesOutlastBreak = AllOutputsAreLocalFiles(*this);
  InitError result = Initialise(*this);
  // Printed even after a failure, so the log shows which streams the error below is about.
  DumpStreamMapping();
  if (result.code < 0) {
    // A stop while the outputs were being opened is a stop, not a fault.
    if (run.broken) return result.code;
    run.lastError = result.text;
    run.lastErrorIsOption = result.optionError;
    if (!run.lastError.empty()) EngineLogger().Log(this, LogLevel::Error, run.lastError);
    return result.code;
  }
  // Starts false without outputs, and one output of another kind is enough to leave the session
  // description out.
  bool allRtp = !tables.outputFiles.empty();
  for (auto& file : tables.outputFiles) allRtp = allRtp && std::strcmp(file->ctx->oformat->name, "rtp") == 0;
  if (allRtp) {
    std::vector<AVFormatContext*> contexts;
    for (auto& file : tables.outputFiles) contexts.push_back(file->ctx);
    char sdp[2048] = {};
    ff::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
    std::string text = sdp;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    EngineLogger().Log(this, LogLevel::Info, "SDP:\r\n" + text);
  }
  return 0;
}

void Transcoder::DumpStreamMapping() {
  const size_t files = tables.joinMode ? std::min<size_t>(1, tables.outputFiles.size()) : tables.outputFiles.size();
  for (size_t i = 0; i < files; ++i)
    ff::av_dump_format(tables.outputFiles[i]->ctx, static_cast<int>(i), tables.outputFiles[i]->ctx->url, 1);
  EngineLogger().Log(this, LogLevel::Info, "Stream mapping:");
  for (const auto& owned : tables.outputStreams) {
    const OutputStream& ost = *owned;
    // Joined groups all write into the first file, so it is shown as their target whatever their
    // own file index says.
    const int outFile = tables.joinMode ? 0 : ost.fileIndex;
    if (!ost.attachmentFilename.empty()) {
      EngineLogger().LogFmt(this, LogLevel::Info, "  File %s -> Stream #%d:%d", ost.attachmentFilename.c_str(), outFile,
                            ost.index);
      continue;
    }
    if (ost.sourceIndex < 0) continue;
    const InputStream& ist = *tables.inputStreams[ost.sourceIndex];
    std::string line = Fmt("  Stream #%d:%d -> #%d:%d", ist.fileIndex, ist.st->index, outFile, ost.index);
    if (ost.audioChannelsMapped) {
      line += " [ch:";
      // A map of channel 0 followed by a muted slot prints as " [ch: 0 M]".
      for (int i = 0; i < ost.audioChannelsMapped; ++i)
        line += ost.audioChannelsMap[i] == -1 ? std::string(" M") : Fmt(" %d", ost.audioChannelsMap[i]);
      line += "]";
    }
    // The sync stream is shown only when it differs from the source.
    if (ost.syncIst >= 0 && ost.syncIst != ost.sourceIndex) {
      const InputStream& sync = *tables.inputStreams[ost.syncIst];
      line += Fmt(" [sync #%d:%d]", sync.fileIndex, sync.st->index);
    }
    if (ost.streamCopy)
      line += " (copy)";
    else
      line += Fmt(" (%s -> %s)", ist.dec ? ist.dec->name : "?", ost.enc ? ost.enc->name : "?");
    line += Fmt(" (%s)", MediaTypeTitle(ost.st->codecpar->codec_type));
    EngineLogger().Log(this, LogLevel::Info, line);
  }
}

}  // namespace zv::engine
