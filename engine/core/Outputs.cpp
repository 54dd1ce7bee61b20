// Opening the output file: muxer, streams and their encoder settings, the
// stream choice, attachments, and the file itself.
#include "engine/core/Outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Codecs.h"
#include "engine/core/StagedOutput.h"
#include "engine/core/StreamSpecifier.h"
#include "engine/core/UnusedOptions.h"

namespace zv::engine {
namespace {

// 64 comma-separated coefficients.
uint16_t* ParseMatrix(Transcoder& task, const std::string& text, const char* which) {
  // The matrix comes from FFmpeg's allocator because the encoder context takes it over and frees
  // it with av_free. Until it is returned it belongs to this function, so the error paths below
  // free it before raising.
  auto* matrix = static_cast<uint16_t*>(ff::av_mallocz(sizeof(uint16_t) * 64));
  if (!matrix) task.RaiseErrorFmt("Could not allocate memory for %s matrix.", which);
  const char* p = text.c_str();
  for (int i = 0; i < 64; ++i) {
    char* end;
    long value = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no digits, so an empty coefficient, as in "8,,16", or a
    // text that ends too early is caught here.
    if (end == p) {
      ff::av_free(matrix);
      task.RaiseOptionErrorFmt("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i);
    }
    matrix[i] = static_cast<uint16_t>(value);
    p = end;
    // A comma has to follow coefficients 0 to 62; none is looked for after the last one.
    if (i < 63) {
      if (*p != ',') {
        ff::av_free(matrix);
        task.RaiseOptionErrorFmt("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i);
      }
      ++p;
    }
  }
  return matrix;
}

// Parses "start,end,q" entries separated by "/" into the encoder's override array. The entries are
// gathered in a vector first, because the array needs its final size when it is allocated.
void ParseRcOverride(Transcoder& task, AVCodecContext* enc, const std::string& text) {
  std::vector<RcOverride> entries;
  size_t pos = 0;
  // The comparison includes the end of the text, so a trailing "/" yields an empty last item,
  // which fails the scan below instead of passing unnoticed. An empty text fails the same way.
  while (pos <= text.size()) {
    size_t slash = text.find('/', pos);
    const std::string item = text.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    int start, end, q;
    if (std::sscanf(item.c_str(), "%d,%d,%d", &start, &end, &q) != 3)
      task.RaiseOptionError("error parsing rc_override");
    RcOverride entry{};
    entry.start_frame = start;
    entry.end_frame = end;
    // The sign of q picks its meaning. "0,100,5" fixes the quantizer at 5 with factor 1.0;
    // "0,100,-150" leaves the quantizer at 0 and sets the quality factor to 150 / 100 = 1.5.
    if (q > 0) {
      entry.qscale = q;
      entry.quality_factor = 1.0f;
    } else {
      entry.qscale = 0;
      entry.quality_factor = -q / 100.0f;
    }
    entries.push_back(entry);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  // FFmpeg frees this array together with the codec context, so it has to come from its allocator
  // and cannot be the vector's own storage.
  enc->rc_override = static_cast<RcOverride*>(ff::av_malloc_array(entries.size(), sizeof(RcOverride)));
  if (!enc->rc_override) task.RaiseError("error parsing rc_override");
  std::copy(entries.begin(), entries.end(), enc->rc_override);
  enc->rc_override_count = static_cast<int>(entries.size());
}

// The last argument of av_parse_time selects a duration rather than a date. The result is in
// microseconds: "0:01:30" and "90" both give 90000000.
int64_t ParseDurationOrDie(Transcoder& task, const char* option, const std::string& text) {
  int64_t value;
  if (ff::av_parse_time(&value, text.c_str(), 1) < 0)
    task.RaiseOptionErrorFmt("Invalid %s specification for %s: %s", "duration", option, text.c_str());
  return value;
}

// Applies the pending video options to a new stream. Frame rate, aspect, filter and key frame
// times are kept on the OutputStream, while size, pixel format, matrices and flags go straight
// into the encoder context.
void SetupVideo(Transcoder& task, AVFormatContext* oc, OutputStream& ost) {
  OptionsContext& o = task.tables.opts;
  AVStream* st = ost.st;
  // A copied stream is not encoded, so the encoder options below have no use for it and just the
  // choice about leading non-key frames is read.
  if (ost.streamCopy) {
    if (const int* copy = MatchPerStreamOpt(task, oc, st, o.copyInitialNonkeyframes))
      ost.copyInitialNonkeyframes = *copy;
    return;
  }
  AVCodecContext* enc = ost.encCtx.get();
  if (const std::string* rate = MatchPerStreamOpt(task, oc, st, o.frameRates))
    if (ff::av_parse_video_rate(&ost.frameRate, rate->c_str()) < 0)
      task.RaiseOptionErrorFmt("Invalid framerate value: %s", rate->c_str());
  if (const std::string* size = MatchPerStreamOpt(task, oc, st, o.frameSizes))
    if (ff::av_parse_video_size(&enc->width, &enc->height, size->c_str()) < 0)
      task.RaiseOptionErrorFmt("Invalid frame size: %s.", size->c_str());
  if (const std::string* aspect = MatchPerStreamOpt(task, oc, st, o.frameAspectRatios)) {
    int num = 0, den = 0;
    // The extra %c makes the scan return 3 when something follows the second number, so a result
    // of 2 means the text ended right there.
    char tail;
    double ratio = 0;
    // "16:9" scans as two numbers and gives 1.778. "1.85" stops at the point after one number and
    // is read by strtod instead.
    if (std::sscanf(aspect->c_str(), "%d:%d%c", &num, &den, &tail) == 2 && num > 0 && den > 0)
      ratio = static_cast<double>(num) / den;
    else
      ratio = std::strtod(aspect->c_str(), nullptr);
    // strtod returns 0 for a text that does not start with a number, so this catches both such
    // texts and a plain zero.
    if (!ratio) task.RaiseOptionError("Incorrect aspect ratio specification.");
    ost.frameAspectRatio = static_cast<float>(ratio);
  }
  enc->bits_per_raw_sample = task.settings.bitsPerRawSample;
  if (const std::string* pixFmt = MatchPerStreamOpt(task, oc, st, o.framePixFmts)) {
    enc->pix_fmt = ff::av_get_pix_fmt(pixFmt->c_str());
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
      task.RaiseOptionErrorFmt("Unknown pixel format requested: %s.", pixFmt->c_str());
  }
  st->sample_aspect_ratio = enc->sample_aspect_ratio;
  if (task.settings.intraOnly) enc->gop_size = 0;
  if (const std::string* m = MatchPerStreamOpt(task, oc, st, o.intraMatrices))
    enc->intra_matrix = ParseMatrix(task, *m, "intra");
  if (const std::string* m = MatchPerStreamOpt(task, oc, st, o.interMatrices))
    enc->inter_matrix = ParseMatrix(task, *m, "inter");
  if (const std::string* rc = MatchPerStreamOpt(task, oc, st, o.rcOverrides)) ParseRcOverride(task, enc, *rc);
  if (!enc->rc_initial_buffer_occupancy) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
  // The setting counts bits from 8 upwards while the encoder field counts from 0, so 10 bits
  // become 2.
  enc->intra_dc_precision = task.settings.intraDcPrecision - 8;
  if (task.settings.doPsnr) enc->flags |= AV_CODEC_FLAG_PSNR;
  // doPass is tested bit by bit: 1 is the first pass, 2 the second, and 3 sets both flags.
  if (task.settings.doPass & 1) enc->flags |= AV_CODEC_FLAG_PASS1;
  if (task.settings.doPass & 2) enc->flags |= AV_CODEC_FLAG_PASS2;
  // The list is split at commas and each part is stored in microseconds, so "0,2.5" gives 0 and
  // 2500000.
  if (const std::string* forced = MatchPerStreamOpt(task, oc, st, o.forcedKeyFrames)) {
    size_t pos = 0;
    while (true) {
      size_t comma = forced->find(',', pos);
      // With no further comma, comma - pos is still larger than what remains of the text, and
      // substr cuts it to the end.
      ost.forcedKfPts.push_back(ParseDurationOrDie(task, "force_key_frames", forced->substr(pos, comma - pos)));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  if (const int* force = MatchPerStreamOpt(task, oc, st, o.forceFps)) ost.forceFps = *force;
  if (const int* top = MatchPerStreamOpt(task, oc, st, o.topFieldFirst)) ost.topFieldFirst = *top;
  if (const std::string* filter = MatchPerStreamOpt(task, oc, st, o.filters)) ost.avFilter = *filter;
}

// Applies the pending audio options to a new stream and then gathers the channel maps that concern
// it. A copied stream takes none of them.
void SetupAudio(Transcoder& task, AVFormatContext* oc, OutputStream& ost) {
  if (ost.streamCopy) return;
  OptionsContext& o = task.tables.opts;
  AVStream* st = ost.st;
  AVCodecContext* enc = ost.encCtx.get();
  if (const int* channels = MatchPerStreamOpt(task, oc, st, o.audioChannels)) {
    // Only the count is asked for; the layout is chosen when encoders are set up.
    ff::av_channel_layout_uninit(&enc->ch_layout);
    // The old layout is released first, since a custom one owns memory. An unspecified order with
    // a count is FFmpeg's way to say how many channels there are without naming their positions.
    enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    enc->ch_layout.nb_channels = *channels;
  }
  if (const std::string* format = MatchPerStreamOpt(task, oc, st, o.audioSampleFmts)) {
    enc->sample_fmt = ff::av_get_sample_fmt(format->c_str());
    if (enc->sample_fmt == AV_SAMPLE_FMT_NONE)
      task.RaiseOptionErrorFmt("Invalid sample format \"%s\"", format->c_str());
  }
  if (const int* rate = MatchPerStreamOpt(task, oc, st, o.audioSampleRate)) enc->sample_rate = *rate;
  if (const float* volume = MatchPerStreamOpt(task, oc, st, o.rematrixVolume)) ost.rematrixVolume = *volume;

  // sourceIndex is an index into the task-wide list of input streams; a negative one means there
  // is no input stream behind this output.
  const InputStream* source = ost.sourceIndex >= 0 ? task.tables.inputStreams[ost.sourceIndex].get() : nullptr;
  // The record of the file being opened is added after its streams are made, so the present number
  // of outputs is the index this file will get.
  const int fileIndex = static_cast<int>(task.tables.outputFiles.size());
  for (const AudioChannelMap& map : o.audioChannelMaps) {
    // A map applies when it names this stream's source, or when it is a silent channel, which has
    // no source to compare.
    const bool fromSource =
        map.fileIndex == -1 || (source && source->fileIndex == map.fileIndex && source->st->index == map.streamIndex);
    // An output file index of -1 means the map was given without a target and fits any audio
    // stream that passes the source test.
    const bool toThis =
        map.outputFileIndex == -1 || (map.outputFileIndex == fileIndex && map.outputStreamIndex == st->index);
    if (!fromSource || !toThis) continue;
    if (ost.audioChannelsMapped == 16)
      task.RaiseOptionErrorFmt("Max channel mapping for output %d.%d reached", fileIndex, st->index);
    // Position in the map is the output channel and the value is the source channel, with -1 for
    // silence. Maps for channels 1 and then 0 give {1, 0}, which swaps a stereo pair.
    ost.audioChannelsMap[ost.audioChannelsMapped++] = map.fileIndex == -1 ? -1 : map.channelIndex;
  }
}

}  // namespace

// Adds a stream to the muxer with its record and encoder context, then applies the pending options
// that match it. sourceIndex is the task-wide input stream, or -1 for none. It relies on the
// output file's record not being in outputFiles yet, because file indexes are taken from that
// list's size.
OutputStream& NewOutputStream(Transcoder& task, AVFormatContext* oc, AVMediaType type, int sourceIndex) {
  OptionsContext& o = task.tables.opts;
  AVStream* st = ff::avformat_new_stream(oc, nullptr);
  if (!st) task.RaiseError("Could not alloc stream.");
  const int index = st->index;
  // An id of 0 in the map counts as not set, and streams past its end keep the muxer's own id.
  if (index < static_cast<int>(o.streamIdMap.size()) && o.streamIdMap[index]) st->id = o.streamIdMap[index];
  st->codecpar->codec_type = type;

  auto owned = std::make_unique<OutputStream>();
  OutputStream& ost = *owned;
  ost.fileIndex = static_cast<int>(task.tables.outputFiles.size());
  ost.index = index;
  ost.st = st;
  ost.sourceIndex = sourceIndex;
  ost.syncIst = sourceIndex;
  // The record joins the task's list before any option is parsed, so a later error finds it there
  // for OutputUndo to remove. The reference stays valid when the list grows, since the list holds
  // pointers.
  task.tables.outputStreams.push_back(std::move(owned));

  AVCodecID codecId = AV_CODEC_ID_NONE;
  // A named codec wins, with "copy" standing for no encoder at all. Without a name the muxer and
  // file name suggest a codec id, and ost.enc stays null if no encoder for it is installed.
  if (const std::string* name = MatchPerStreamOpt(task, oc, st, o.codecNames)) {
    if (*name == "copy")
      ost.streamCopy = true;
    else
      ost.enc = FindCodecOrDie(task, *name, type, true);
  } else {
    codecId = ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
    ost.enc = ff::avcodec_find_encoder(codecId);
  }
  // With an encoder in hand its own id is used, which covers a codec chosen by name. A copied
  // stream keeps AV_CODEC_ID_NONE here.
  if (ost.enc) codecId = ost.enc->id;
  // The context needs FFmpeg's own release call, which also frees the matrices and overrides hung
  // on it later; hence the custom deleter.
  ost.encCtx.reset(ff::avcodec_alloc_context3(ost.enc), [](AVCodecContext* c) { ff::avcodec_free_context(&c); });
  if (!ost.encCtx) task.RaiseError("Could not alloc stream.");
  ost.encCtx->codec_type = type;
  ost.encCtx->codec_id = codecId;
  if (ost.enc) ost.opts = FilterCodecOpts(task, task.tables.codecOpts.get(), ost.enc->id, oc, st, ost.enc);

  if (const int64_t* frames = MatchPerStreamOpt(task, oc, st, o.maxFrames)) ost.maxFrames = *frames;

  if (const std::string* filters = MatchPerStreamOpt(task, oc, st, o.bitstreamFilters)) {
    size_t pos = 0;
    // Including the end position means that an empty name after a trailing comma is looked up too
    // and reported as unknown.
    while (pos <= filters->size()) {
      size_t comma = filters->find(',', pos);
      const std::string name = filters->substr(pos, comma - pos);
      const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(name.c_str());
      AVBSFContext* bsf = nullptr;
      if (!filter || ff::av_bsf_alloc(filter, &bsf) < 0)
        task.RaiseOptionErrorFmt("Unknown bitstream filter \"%s\"", name.c_str());
      // The record takes ownership of the filter context here. The filters keep the order in which
      // they were written.
      ost.bitstreamFilters.emplace_back(bsf);
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  if (const std::string* tag = MatchPerStreamOpt(task, oc, st, o.codecTags))
    st->codecpar->codec_tag = ost.encCtx->codec_tag = CodecTagOf(*tag);

  // -1 marks a quality that was not given, because 0 is a valid request.
  double q = -1;
  if (const double* scale = MatchPerStreamOpt(task, oc, st, o.qScale)) q = *scale;
  // "Same quantizer" alone fixes nothing: the installed decoders report no
  // picture quality, and a quality of 0 would mean the largest files.
  if (q >= 0) {
    ost.encCtx->flags |= AV_CODEC_FLAG_QSCALE;
    // Quantizer values are scaled to FFmpeg's lambda units, a factor of 118, so "-q 5" becomes
    // 590.
    ost.encCtx->global_quality = static_cast<int>(FF_QP2LAMBDA * q);
  }
  // Such muxers store the codec headers once in the file header, so the encoder has to put them in
  // its extradata rather than in the packets. The flag must be set before the encoder is opened.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) ost.encCtx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (task.tables.swsOpts) ff::av_opt_get_int(task.tables.swsOpts.get(), "sws_flags", 0, &ost.swsFlags);

  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      SetupVideo(task, oc, ost);
      break;
    case AVMEDIA_TYPE_AUDIO:
      SetupAudio(task, oc, ost);
      break;
    case AVMEDIA_TYPE_DATA:
      if (!ost.streamCopy) task.RaiseError("Data stream encoding not supported yet (only streamcopy)");
      break;
    case AVMEDIA_TYPE_ATTACHMENT:
      ost.streamCopy = true;
      break;
    default:
      break;
  }
  return ost;
}

// Picks the input stream of one file that suits a type best: the largest picture for video, the
// highest channel count for audio, the first one for subtitles. Returns a task-wide index, or -1
// if there is none.
int BestInputStream(const Transcoder& task, int fileIndex, AVMediaType type) {
  int best = -1;
  int64_t bestScore = -1;
  for (size_t i = 0; i < task.tables.inputStreams.size(); ++i) {
    const InputStream& ist = *task.tables.inputStreams[i];
    if (ist.fileIndex != fileIndex || ist.st->codecpar->codec_type != type) continue;
    if (type == AVMEDIA_TYPE_SUBTITLE) return static_cast<int>(i);
    const AVCodecParameters* par = ist.st->codecpar;
    // The width is widened before multiplying so that large sizes cannot overflow an int.
    // 1920x1080 scores 2073600 and beats 1280x720 with 921600.
    const int64_t score = type == AVMEDIA_TYPE_VIDEO ? int64_t{par->width} * par->height : par->ch_layout.nb_channels;
    // A stream the probe could not describe (a cut or damaged file) cannot
    // be encoded: left out, the others still convert.
    if (score <= 0 || (type == AVMEDIA_TYPE_AUDIO && par->sample_rate <= 0)) continue;
    // The comparison is strict, so of equal streams the earliest one is kept.
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

namespace {

// What OpenOutputFile undoes when it fails after the muxer context exists.
struct OutputUndo {
  Transcoder& task;
  AVFormatContext* oc;
  size_t firstStream;
  bool recordAdded = false;
  bool done = false;
  ~OutputUndo() {
    // Once done is set the output belongs to the task and nothing is taken back.
    if (done) return;
    // Streams from firstStream on belong to the failed output; earlier outputs keep theirs. The
    // records go before the context is closed, because they point to streams inside it.
    task.tables.outputStreams.resize(firstStream);
    if (recordAdded) task.tables.outputFiles.pop_back();
    CloseOutputFile(oc);
    // The pending options were meant for this file, so they are dropped with it and do not leak
    // into the next one.
    task.ResetOptionsContext(false);
  }
};

// Creates one output stream for each usable map, in the order the maps were given. Returns false
// with lastError set when a type cannot be mapped.
bool MapStreams(Transcoder& task, AVFormatContext* oc, bool join) {
  OptionsContext& o = task.tables.opts;
  for (const StreamMap& map : o.streamMaps) {
    // When joining, input 0 alone defines the streams; maps that name other inputs are skipped.
    if (map.disabled || (join && map.fileIndex != 0)) continue;
    // Maps count streams within their file, while the list runs over the whole task. With a file
    // whose streams start at 2, its stream 1 is entry 3.
    const int sourceIndex = task.tables.inputFiles[map.fileIndex]->istIndex + map.streamIndex;
    InputStream& ist = *task.tables.inputStreams[sourceIndex];
    const AVMediaType type = ist.st->codecpar->codec_type;
    // A disabled type is left out even if a map names it.
    if ((type == AVMEDIA_TYPE_VIDEO && o.videoDisable) || (type == AVMEDIA_TYPE_AUDIO && o.audioDisable) ||
        (type == AVMEDIA_TYPE_SUBTITLE && o.subtitleDisable) || (type == AVMEDIA_TYPE_DATA && o.dataDisable))
      continue;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_DATA &&
        type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_ATTACHMENT) {
      task.run.lastError = Fmt("Cannot map stream #%d:%d - unsupported type.", map.fileIndex, map.streamIndex);
      return false;
    }
    OutputStream& ost = NewOutputStream(task, oc, type, sourceIndex);
    // NewOutputStream has set the stream to sync to its own source; the map's sync stream, again
    // counted within its file, replaces that.
    ost.syncIst = task.tables.inputFiles[map.syncFileIndex]->istIndex + map.syncStreamIndex;
    ist.discard = 0;
  }
  return true;
}

// Audio muxers whose default video codec is only for an attached cover
// picture: a video stream is never chosen for them automatically (audio files
// made from a film would otherwise carry its pictures).
bool CoverArtOnly(const AVOutputFormat* format) {
  return std::strcmp(format->name, "mp3") == 0 || std::strcmp(format->name, "flac") == 0;
}

// A subtitle codec named for the file (-scodec, -c:s, -c:s:0) asks for a
// subtitle stream even where the muxer has no default subtitle codec.
bool SubtitleCodecNamed(const Transcoder& task) {
  const auto& names = task.tables.opts.codecNames;
  // A codec name for one subtitle stream, such as "s:1", counts as well, because anything starting
  // with "s:" matches.
  return !task.settings.subtitleCodecName.empty() || std::any_of(names.begin(), names.end(), [](const auto& name) {
    return name.specifier == "s" || name.specifier.rfind("s:", 0) == 0;
  });
}

// Chooses streams when no map was given: at most one each of video, audio and subtitles. Types the
// muxer has no default codec for are passed over, except a subtitle type whose codec was named.
// Data streams get in through maps alone.
void ChooseStreams(Transcoder& task, AVFormatContext* oc) {
  OptionsContext& o = task.tables.opts;
  const AVOutputFormat* fmt = oc->oformat;
  auto add = [&](AVMediaType type) {
    // When joining, the first input decides; otherwise any input may offer the best stream.
    int best = -1;
    for (int file = 0; file < static_cast<int>(task.tables.inputFiles.size()); ++file) {
      if (task.tables.joinMode && file > 0) break;
      int candidate = BestInputStream(task, file, type);
      if (candidate < 0) continue;
      if (best < 0) {
        best = candidate;
        // Subtitles have no measure of quality, so the first input that offers one settles it.
        if (type == AVMEDIA_TYPE_SUBTITLE) break;
        continue;
      }
      const AVCodecParameters* a = task.tables.inputStreams[candidate]->st->codecpar;
      const AVCodecParameters* b = task.tables.inputStreams[best]->st->codecpar;
      // The same measure as in BestInputStream, now between files. A tie keeps the stream of the
      // earlier input.
      if (type == AVMEDIA_TYPE_VIDEO ? int64_t{a->width} * a->height > int64_t{b->width} * b->height
                                     : a->ch_layout.nb_channels > b->ch_layout.nb_channels)
        best = candidate;
    }
    if (best < 0) return;
    NewOutputStream(task, oc, type, best);
    task.tables.inputStreams[best]->discard = 0;
  };
  if (!o.videoDisable && fmt->video_codec != AV_CODEC_ID_NONE && !CoverArtOnly(fmt)) add(AVMEDIA_TYPE_VIDEO);
  if (!o.audioDisable && fmt->audio_codec != AV_CODEC_ID_NONE) add(AVMEDIA_TYPE_AUDIO);
  if (!o.subtitleDisable && (fmt->subtitle_codec != AV_CODEC_ID_NONE || SubtitleCodecNamed(task)))
    add(AVMEDIA_TYPE_SUBTITLE);
}

// Loads each attachment whole into memory and stores it as the extradata of a stream of its own.
// Returns false with lastError set if a file cannot be opened, sized or held.
bool AddAttachments(Transcoder& task, AVFormatContext* oc) {
  for (const std::string& name : task.tables.opts.attachments) {
    AVIOContext* pb = nullptr;
    AVIOInterruptCB interrupt = task.ReadInterruptCB();
    task.ArmReadStart();
    if (ff::avio_open2(&pb, name.c_str(), AVIO_FLAG_READ, &interrupt, nullptr) < 0) {
      task.run.lastError = Fmt("Could not open attachment file %s.", name.c_str());
      return false;
    }
    const int64_t size = ff::avio_size(pb);
    // avio_size gives a negative code for sources without a known size; an empty file is refused
    // by the same test.
    if (size <= 0) {
      ff::avio_closep(&pb);
      task.run.lastError = Fmt("Could not get size of the attachment %s.", name.c_str());
      return false;
    }
    // The limit leaves room for the padding, so the sum still fits in an int. FFmpeg requires
    // extradata to be followed by zeroed padding, which av_mallocz provides.
    auto* data = size < INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE
                     ? static_cast<uint8_t*>(ff::av_mallocz(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE))
                     : nullptr;
    if (!data) {
      ff::avio_closep(&pb);
      task.run.lastError = Fmt("Attachment %s too large to fit into memory.", name.c_str());
      return false;
    }
    task.ArmReadStart();
    ff::avio_read(pb, data, static_cast<int>(size));
    ff::avio_closep(&pb);

    OutputStream& ost = NewOutputStream(task, oc, AVMEDIA_TYPE_ATTACHMENT, -1);
    ost.streamCopy = true;
    ost.attachmentFilename = name;
    // From here the stream's parameters own the buffer, and it is freed along with the muxer
    // context.
    ost.st->codecpar->extradata = data;
    ost.st->codecpar->extradata_size = static_cast<int>(size);
    if (!ff::av_dict_get(ost.st->metadata, "filename", nullptr, 0)) {
      // Only the last part of the path is stored: "/fonts/a.ttf" gives "a.ttf". Backslashes are
      // looked at just when there is no slash.
      size_t cut = name.find_last_of('/');
      if (cut == std::string::npos) cut = name.find_last_of('\\');
      ff::av_dict_set(&ost.st->metadata, "filename", cut == std::string::npos ? name.c_str() : name.c_str() + cut + 1,
                      0);
    }
  }
  return true;
}

}  // namespace

namespace {

// Why an output must not be written, or empty: it is one of the task's
// inputs or outputs, or it exists and -n was given.
std::string RefusedOutput(const Transcoder& task, const std::string& fileName, const AVOutputFormat* format) {
  // Inputs are compared first, because writing over a source would destroy it while it is being
  // read. This check does not depend on the overwrite setting.
  for (size_t i = 0; i < task.tables.inputFiles.size(); ++i) {
    const char* input = task.tables.inputFiles[i]->ctx->url;
    if (input && SameFile(fileName, input))
      return Fmt("%s: the output is input #%zu (%s); a source is never written over", fileName.c_str(), i, input);
  }
  for (size_t i = 0; i < task.tables.outputFiles.size(); ++i) {
    const char* output = task.tables.outputFiles[i]->ctx->url;
    if (output && SameFile(fileName, output))
      return Fmt("%s: the file is already output #%zu of this task", fileName.c_str(), i);
  }
  const std::string path = LocalPathOf(fileName);
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone. The null muxer writes no file and is exempt.
  struct stat info {};
  if (task.settings.noFileOverwrite && !path.empty() && std::strcmp(format->name, "null") != 0 &&
      lstat(path.c_str(), &info) == 0)
    return Fmt("File '%s' already exists. Exiting.", fileName.c_str());
  return {};
}

// A copied stream has no encoder to judge by: a file with one gets no
// warnings, the same as from the command-line tool the language comes from.
void WarnUnusedOutputOptions(Transcoder& task, AVFormatContext* oc, size_t firstStream, const std::string& fileName) {
  // Options used by any stream of this output are gathered in one set, so an option that fits the
  // video encoder but not the audio one draws no warning.
  std::set<std::string> taken;
  for (size_t i = firstStream; i < task.tables.outputStreams.size(); ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    if (ost.streamCopy && ost.st->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT) return;
    if (ost.enc) FilterCodecOpts(task, task.tables.codecOpts.get(), ost.enc->id, oc, ost.st, ost.enc, &taken);
  }
  // The file's record has already been added by now, so its index is the size less one.
  WarnUnusedCodecOptions(task, task.tables.codecOpts.get(), taken, true,
                         static_cast<int>(task.tables.outputFiles.size()) - 1, fileName);
}

}  // namespace

// Opens an output from the pending options: it makes the context, chooses the streams, stages and
// opens the file, then sets metadata. Returns the output's index or a negative code with lastError
// set; option errors may also leave as exceptions. OutputUndo cleans up in both cases once the
// context exists and the output was not refused.
int Transcoder::OpenOutputFile(const std::string& givenFileName, bool givenJoin) {
  const std::string fileName = StandardStreamUrl(givenFileName);
  if (givenJoin && tables.inputFiles.size() > 1 && !tables.outputFiles.empty()) {
    run.lastError = "Cannot join more than one output file.";
    return -1;
  }
  // With a single input there is nothing to join, and the request is handled as an ordinary
  // output.
  const bool join = givenJoin && tables.inputFiles.size() > 1;
  OptionsContext& o = tables.opts;
  if (o.format == "ffm") {
    run.lastError = Fmt("%s: feed output (\"ffm\") is not available with the installed libraries", fileName.c_str());
    return AVERROR_MUXER_NOT_FOUND;
  }

  if (!o.format.empty() && !ff::av_guess_format(o.format.c_str(), nullptr, nullptr))
    RaiseOptionErrorFmt("Requested output format '%s' is not a suitable output format", o.format.c_str());
  AVFormatContext* oc = nullptr;
  int ret =
      ff::avformat_alloc_output_context2(&oc, nullptr, o.format.empty() ? nullptr : o.format.c_str(), fileName.c_str());
  if (ret < 0 || !oc) {
    run.lastError = ErrorText(fileName, ret < 0 ? ret : AVERROR(ENOMEM));
    return ret < 0 ? ret : AVERROR(ENOMEM);
  }
  oc->interrupt_callback = WriteInterruptCB();
  // Checked before anything is created on disk and before the undo exists, so freeing the bare
  // context is enough here.
  if (const std::string refusal = RefusedOutput(*this, fileName, oc->oformat); !refusal.empty()) {
    ff::avformat_free_context(oc);
    run.lastError = refusal;
    EngineLogger().Log(this, LogLevel::Fatal, run.lastError);
    return AVERROR(EEXIST);
  }
  // The stream count is taken before any stream is added; it marks where this output's streams
  // begin.
  OutputUndo undo{*this, oc, tables.outputStreams.size()};
  if (join) tables.joinMode = true;  // the stream choice looks at input 0 only

  // Takes back the join mode, which OutputUndo does not know about. The rest is undone when undo
  // goes out of scope on return.
  auto fail = [&](int code) {
    if (join) tables.joinMode = false;
    return code;
  };
  try {
    if (o.recordingTime != NoLimit64 && run.totalDuration < o.recordingTime) run.totalDuration = o.recordingTime;
    if (!o.streamMaps.empty()) {
      if (!MapStreams(*this, oc, join)) return fail(-1);
    } else {
      ChooseStreams(*this, oc);
    }
    if (!AddAttachments(*this, oc)) return fail(-1);

    auto record = std::make_unique<OutputFile>();
    record->ctx = oc;
    record->ostIndex = static_cast<int>(undo.firstStream);
    record->recordingTime = o.recordingTime;
    record->startTime = o.startTime;
    record->limitFilesize = o.limitFilesize;
    // The file gets its own copy of the format options, since opening it removes the entries that
    // are used and the pending set must stay as it was.
    AVDictionary* copy = nullptr;
    ff::av_dict_copy(&copy, tables.formatOpts.get(), 0);
    record->opts.reset(copy);
    OutputFile& file = *record;
    tables.outputFiles.push_back(std::move(record));
    // Set after the record is in the list; set earlier, a failure could remove the record of
    // another output.
    undo.recordAdded = true;

    // Muxers that write numbered files need a pattern in the name, such as "img%03d.png".
    if ((oc->oformat->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(fileName.c_str())) {
      run.lastError = ErrorText(fileName, AVERROR(EINVAL));
      return fail(-1);
    }
    // Muxers with this flag do their own input and output, so there is no file to stage or open
    // for them.
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
      // Written under a temporary name until it is finished (see FinishOutputFile).
      file.staging = std::make_unique<StagedOutput>();
      std::string error;
      if ((ret = file.staging->Prepare(fileName, oc->oformat, error)) < 0) {
        run.lastError = error;
        return fail(ret);
      }
      file.staging->Redirect(oc);
      ArmWriteStart();
      // avio_open2 takes the options it knows and replaces the dictionary with the rest. Ownership
      // is released for the call and then taken back with the new pointer, also when opening
      // failed.
      AVDictionary* opts = file.opts.release();
      ret = ff::avio_open2(&oc->pb, file.staging->WriteUrl().c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, &opts);
      file.opts.reset(opts);
      if (ret < 0) {
        run.lastError = ErrorText(fileName, ret);
        return fail(ret);
      }
    }
    if (o.muxPreload != 0) {
      AVDictionary* opts = file.opts.release();
      // The option text is in seconds and the muxer wants microseconds: 0.5 becomes "500000".
      ff::av_dict_set(&opts, "preload", Fmt("%d", static_cast<int>(o.muxPreload * AV_TIME_BASE)).c_str(), 0);
      file.opts.reset(opts);
    }
    // The default of 0.7 seconds gives 700000 microseconds.
    oc->max_delay = static_cast<int>(o.muxMaxDelay * AV_TIME_BASE);
    if (settings.loopOutput >= 0) {
      EngineLogger().Log(this, LogLevel::Warning, "-loop_output is deprecated, use -loop");
      AVDictionary* opts = file.opts.release();
      ff::av_dict_set(&opts, "loop", Fmt("%d", settings.loopOutput).c_str(), 0);
      file.opts.reset(opts);
    }
    // The three steps run in this order and stop at the first that fails. They get the index of
    // this output's first stream so that streams of earlier outputs are left alone.
    if (!ApplyMetadataMaps(*this, oc) || !CopyChaptersAndMetadata(*this, oc, static_cast<int>(undo.firstStream)) ||
        !ApplyMetadataOptions(*this, oc, static_cast<int>(undo.firstStream)))
      return fail(-1);
  } catch (...) {
    // Called just to reset the join mode; the code it returns is not used. The rethrow then runs
    // OutputUndo as the stack unwinds.
    fail(0);
    throw;
  }

  undo.done = true;
  // Has to come before the reset below, which discards the codec options this looks through.
  WarnUnusedOutputOptions(*this, oc, undo.firstStream, fileName);
  if (join)
    tables.joinStreamCount =
        static_cast<int>(tables.outputStreams.size() - undo.firstStream);  // pending set kept for the join
  else
    ResetOptionsContext(false);
  return static_cast<int>(tables.outputFiles.size()) - 1;
}

}  // namespace zv::engine

namespace zv::engine {

// Completes an output after its last write: closes the file, then gives the staged one its final
// name or drops it if it is empty. The close must come first, because buffered data would
// otherwise be missing from the size check and from the finished file.
void FinishOutputFile(Transcoder& task, OutputFile& file) {
  AVFormatContext* oc = file.ctx;
  const std::string name = oc->url ? oc->url : "";
  if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) {
    task.ArmWriteStart();
    // Buffered data reaches the disk only now: a full disk shows here.
    if (const int ret = ff::avio_closep(&oc->pb); ret < 0) task.RaiseError(ErrorText("Error closing " + name, ret));
  }
  // Outputs whose muxer does its own input and output have no staging, and there is no temporary
  // file to move.
  if (!file.staging || !file.staging->Staged()) return;
  struct stat info {};
  if (stat(file.staging->WriteUrl().c_str(), &info) == 0 && info.st_size == 0) {
    file.staging->Discard();  // nothing was written: no empty file, and what stood there stays
    return;
  }
  std::string error;
  // The overwrite setting is passed on again because a file may have appeared under the final name
  // since the check at opening.
  if (file.staging->Commit(task.settings.noFileOverwrite, error) < 0) task.RaiseError(error);
}

}  // namespace zv::engine
