// Opening input files and their streams, and the decoders when needed.
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <set>
#include <string_view>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/PluginRegistry.h"
#include "engine/core/Codecs.h"
#include "engine/core/StagedOutput.h"
#include "engine/core/StreamSpecifier.h"
#include "engine/core/Transcoder.h"
#include "engine/core/UnusedOptions.h"

namespace zv::engine {
namespace {

// The result points into the list, so it holds only until the list changes; null stands for an
// option that was not given.
template <typename T>
const T* LastEntry(const SpecifierList<T>& list) {
  return list.empty() ? nullptr : &list.back().value;
}

// Whether a video encoder runs threads of its own (x264 and the like) that
// the option text leaves at more than one.
bool HasThreadsOfItsOwn(const OutputStream& ost) {
  // A missing "threads" entry counts as several threads, and so does any text other than exactly
  // "1", such as "auto" or "0". The dictionary is the output stream's own, so the answer is per
  // stream.
  if (!ost.enc || ost.enc->type != AVMEDIA_TYPE_VIDEO || !(ost.enc->capabilities & AV_CODEC_CAP_OTHER_THREADS))
    return false;
  const AVDictionaryEntry* threads = ff::av_dict_get(ost.opts.get(), "threads", nullptr, 0);
  return !threads || std::string_view(threads->value) != "1";
}

// The decoder's thread count when the options leave it open. Feeding an
// encoder with threads of its own, a frame-threaded decoder gets one thread
// more than the library's choice (cores + 1): x264's frame threads wait on
// each other's rows, and the extra decoder thread gives the cores work in
// those moments (2 % of the wall time on two cores, for 9 MiB at 1080p).
std::string DecoderThreads(const StreamTables& tables, int istIndex) {
  constexpr int LibraryMaximum = 16;  // the most the library picks by itself
  const int cores = ff::av_cpu_count();
  // Looks for a re-encoded output fed by this input stream. The sources and encoders of the output
  // streams must therefore be settled before the decoder is opened, or the answer falls back to
  // "auto".
  const bool feedsThreadedEncoder = std::any_of(
      tables.outputStreams.begin(), tables.outputStreams.end(),
      [&](const auto& ost) { return ost->sourceIndex == istIndex && !ost->streamCopy && HasThreadsOfItsOwn(*ost); });
  if (!feedsThreadedEncoder || cores < 2 ||
      !(tables.inputStreams[istIndex]->dec->capabilities & AV_CODEC_CAP_FRAME_THREADS))
    return "auto";
  // With 4 cores this gives 6 threads, one more than the 5 the library would take; with 16 cores,
  // 18 is cut to 16.
  return std::to_string(std::min(cores + 2, LibraryMaximum));
}

}  // namespace

// The decoder for a stream: the codec name given for it, else the libraries'.
static const AVCodec* ChooseDecoder(Transcoder& task, AVFormatContext* context, AVStream* stream) {
  // A codec given by name also overwrites the stream's codec id, so that later look-ups by id and
  // the copied parameters agree with the chosen decoder. Without a name the result may be null;
  // that becomes an error in OpenInputStream, and only if the stream has to be decoded.
  if (const std::string* name = MatchPerStreamOpt(task, context, stream, task.tables.opts.codecNames)) {
    const AVCodec* codec = FindCodecOrDie(task, *name, stream->codecpar->codec_type, false);
    stream->codecpar->codec_id = codec->id;
    return codec;
  }
  return ff::avcodec_find_decoder(stream->codecpar->codec_id);
}

// Appends one record per stream in the file's own order, so a stream's place in the table is the
// file's istIndex plus its stream index. It moves the entries out of streamOpts, which must hold
// one for every stream, including those the probe found late.
static void AddInputStreams(Transcoder& task, AVFormatContext* context, int fileIndex,
                            std::vector<DictionaryPtr>& streamOpts) {
  OptionsContext& o = task.tables.opts;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* st = context->streams[i];
    auto ist = std::make_unique<InputStream>();
    ist->fileIndex = fileIndex;
    ist->st = st;
    // Each stream starts as unwanted; connecting it to an output is what clears the mark, as
    // Connect does when joining.
    ist->discard = 1;
    if (const double* scale = MatchPerStreamOpt(task, context, st, o.tsScale)) ist->tsScale = *scale;
    ist->opts = std::move(streamOpts[i]);
    if (const std::string* tag = MatchPerStreamOpt(task, context, st, o.codecTags))
      st->codecpar->codec_tag = CodecTagOf(*tag);
    ist->dec = ChooseDecoder(task, context, st);

    switch (st->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // Disabling video wins over the task's discard level, which counts only when video is left
        // enabled.
        if (o.videoDisable)
          st->discard = AVDISCARD_ALL;
        else if (task.settings.videoDiscard)
          st->discard = static_cast<AVDiscard>(task.settings.videoDiscard);
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (o.audioDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_DATA:
        if (o.dataDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (o.subtitleDisable) st->discard = AVDISCARD_ALL;
        break;
      // These two types have no disable option and are accepted as they are; a type outside this
      // list ends in the error below.
      case AVMEDIA_TYPE_ATTACHMENT:
      case AVMEDIA_TYPE_UNKNOWN:
        break;
      default:
        task.RaiseError("Never occur");
    }

    // The decoder's context carries the stream's parameters from now on.
    ist->decCtx.reset(ff::avcodec_alloc_context3(ist->dec));
    if (!ist->decCtx) task.RaiseError("Could not allocate a decoder context.");
    if (ff::avcodec_parameters_to_context(ist->decCtx.get(), st->codecpar) < 0)
      task.RaiseError("Could not copy the stream parameters to the decoder context.");
    // Packets reach the decoder with timestamps in the stream's units, and this tells it how to
    // read them.
    ist->decCtx->pkt_timebase = st->time_base;
    ist->decCtx->time_base = ff::av_stream_get_codec_timebase(st);
    task.tables.inputStreams.push_back(std::move(ist));
  }
}

// Writes a stream's extradata, where an attachment keeps its content, to a file. Missing data, an
// existing file or a failed open only gives a warning and the input stays usable; having no name
// at all raises an error.
static void DumpAttachment(Transcoder& task, AVStream* stream, int fileIndex, const std::string& givenName) {
  if (!stream->codecpar->extradata || stream->codecpar->extradata_size <= 0) {
    EngineLogger().LogFmt(&task, LogLevel::Warning, "No extradata to dump in stream #%d:%d.", fileIndex, stream->index);
    return;
  }
  std::string name = givenName;
  if (name.empty())
    if (const AVDictionaryEntry* tag = ff::av_dict_get(stream->metadata, "filename", nullptr, 0)) {
      // A name the input file chose may only name a file in the working folder.
      name = tag->value;
      // Keeps what follows the last slash: for "fonts/a.ttf" the slash is at 5, so 6 characters go
      // and "a.ttf" stays. Without a slash nothing is erased.
      name.erase(0, name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
      if (name == "." || name == "..") name.clear();
      if (!name.empty() && LocalPathOf(name) != name) name = "file:" + name;  // "a:b" is no protocol here
    }
  if (name.empty())
    task.RaiseErrorFmt("No filename specified and no \"filename\" tag in stream #%d:%d.", fileIndex, stream->index);

  const std::string path = LocalPathOf(name);
  struct stat info {};
  // Uses lstat, so a symbolic link counts as an existing file even when its target is missing. The
  // refusal to overwrite wins if both overwrite settings are on, and an empty local path skips the
  // test.
  if (!path.empty() && lstat(path.c_str(), &info) == 0 &&
      !(task.settings.fileOverwrite && !task.settings.noFileOverwrite)) {
    task.run.lastError = Fmt("File \"%s\" already exists. Ignore.", name.c_str());
    EngineLogger().Log(&task, LogLevel::Warning, task.run.lastError);
    return;
  }
  AVIOContext* out = nullptr;
  AVIOInterruptCB interrupt = task.WriteInterruptCB();
  // Armed before the open, because the interrupt callback is already consulted while avio_open2
  // runs.
  task.ArmWriteStart();
  if (ff::avio_open2(&out, name.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr) < 0) {
    EngineLogger().LogFmt(&task, LogLevel::Warning, "Could not open file %s for writing.", name.c_str());
    return;
  }
  ff::avio_write(out, stream->codecpar->extradata, stream->codecpar->extradata_size);
  ff::avio_flush(out);
  ff::avio_closep(&out);
}

// Opens one input in a fixed order: format, demuxer options, open, codec options, probe, seek, and
// then the tables. It uses the pending per-file options and resets them at the end. The result is
// the new file's index or a negative error code, but a bad codec name or specifier is raised
// instead.
int Transcoder::OpenInputFile(const std::string& givenFileName) {
  const std::string fileName = StandardStreamUrl(givenFileName);
  OptionsContext& o = tables.opts;
  const AVInputFormat* format = nullptr;
  std::string pluginFormat;
  // The library's demuxer wins when a plug-in offers a format of the same name; the plug-in is
  // looked up only if the library knows none.
  if (!o.format.empty() && !(format = ff::av_find_input_format(o.format.c_str())) && FindPluginFormat(o.format))
    pluginFormat = o.format;
  if (!o.format.empty() && !format && pluginFormat.empty()) {
    run.lastError = Fmt("Unknown input format: \"%s\"", o.format.c_str());
    EngineLogger().Log(this, LogLevel::Fatal, run.lastError);
    return AVERROR(EINVAL);
  }

  AVFormatContext* ic = ff::avformat_alloc_context();
  if (!ic) {
    run.lastError = "avformat_alloc_context() failed";
    EngineLogger().Log(this, LogLevel::Fatal, run.lastError);
    return AVERROR(ENOMEM);
  }
  // Demuxer options from the last value given, whatever its specifier.
  AVDictionary* demuxerOpts = nullptr;
  // Works on a copy, because opening takes out the entries it uses and the task's own dictionary
  // has to stay whole for the next input.
  ff::av_dict_copy(&demuxerOpts, tables.formatOpts.get(), 0);
  DictionaryPtr demuxerOptsOwner;  // freed whatever happens below
  if (const int* rate = LastEntry(o.audioSampleRate))
    ff::av_dict_set(&demuxerOpts, "sample_rate", Fmt("%d", *rate).c_str(), 0);
  if (const int* channels = LastEntry(o.audioChannels))
    ff::av_dict_set(&demuxerOpts, "channels", Fmt("%d", *channels).c_str(), 0);
  if (const std::string* rate = LastEntry(o.frameRates)) ff::av_dict_set(&demuxerOpts, "framerate", rate->c_str(), 0);
  if (const std::string* size = LastEntry(o.frameSizes)) ff::av_dict_set(&demuxerOpts, "video_size", size->c_str(), 0);
  if (const std::string* pixFmt = LastEntry(o.framePixFmts))
    ff::av_dict_set(&demuxerOpts, "pixel_format", pixFmt->c_str(), 0);

  // The context and the dictionary are still plain pointers here, so an exception from a codec
  // look-up has to free both by hand before it goes on.
  try {
    if (!settings.videoCodecName.empty()) {
      ic->video_codec = FindCodecOrDie(*this, settings.videoCodecName, AVMEDIA_TYPE_VIDEO, false);
      ic->video_codec_id = ic->video_codec->id;
    }
    if (!settings.audioCodecName.empty()) {
      ic->audio_codec = FindCodecOrDie(*this, settings.audioCodecName, AVMEDIA_TYPE_AUDIO, false);
      ic->audio_codec_id = ic->audio_codec->id;
    }
    if (!settings.subtitleCodecName.empty()) {
      ic->subtitle_codec = FindCodecOrDie(*this, settings.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false);
      ic->subtitle_codec_id = ic->subtitle_codec->id;
    }
  } catch (...) {
    ff::avformat_free_context(ic);
    ff::av_dict_free(&demuxerOpts);
    throw;
  }
  // Lets a demuxer that supports it report that no packet is ready yet instead of waiting for one,
  // so the reading loop must expect AVERROR(EAGAIN).
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  // Has to be set before the open, so that a source that hangs while opening can already be
  // interrupted.
  ic->interrupt_callback = ReadInterruptCB();
  if (settings.loopInput) {
    EngineLogger().Log(this, LogLevel::Warning,
                       "-loop_input is deprecated, use -loop 1\r\nNote, both loop options only work with -f image2");
    ff::av_dict_set(&demuxerOpts, "loop", "1", 0);
  }

  InputExtras extras;
  int ret = 0;
  // The pipe's constructor reports through ret; on failure the source is dropped and the open
  // below is skipped.
  if (PipeSource::IsPipe(fileName)) {
    extras.source = std::make_unique<PipeSource>(fileName, &Transcoder::ReadInterrupt, this, ret);
    if (ret < 0) extras.source.reset();
  }
  ArmReadStart();
  // When the pipe could not be opened, OpenInput is not called, so the context made above has to
  // be freed here.
  if (ret >= 0)
    ret = OpenInput(&ic, fileName, format, pluginFormat, &demuxerOpts, extras);
  else
    ff::avformat_free_context(ic);
  // Takes ownership only now, because opening may replace the dictionary pointer. What is left in
  // it are the options the demuxer did not use, which are reported further down.
  demuxerOptsOwner.reset(demuxerOpts);
  if (ret < 0) {
    run.lastError = ErrorText(fileName, ret);
    EngineLogger().Log(this, LogLevel::Fatal, run.lastError);
    return ret;
  }
  // Closed in this order whatever happens below: reader, context, source.
  std::unique_ptr<InputSource> source = std::move(extras.source);
  // Locals are destroyed in the reverse of their declaration, so swapping these three declarations
  // would change the closing order.
  InputContextPtr input(ic);
  std::unique_ptr<PluginReader> reader = std::move(extras.reader);
  ReportLeftOverOptions(*this, demuxerOpts);

  const int fileIndex = static_cast<int>(tables.inputFiles.size());
  std::vector<DictionaryPtr> streamOpts(ic->nb_streams);
  // Collects the codec options that some stream of this file has taken, so that the warning after
  // the streams are added covers only those no stream wanted.
  std::set<std::string> takenOpts;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVCodec* dec = ChooseDecoder(*this, ic, ic->streams[i]);
    streamOpts[i] = FilterCodecOpts(*this, tables.codecOpts.get(), ic->streams[i]->codecpar->codec_id, ic,
                                    ic->streams[i], dec, &takenOpts);
  }
  if (callbacks.onBeforeFindStreamInfo) callbacks.onBeforeFindStreamInfo(this, ic);

  {
    // The probe takes out of its dictionaries what it uses: it reads copies,
    // and the decoders opened later get the user's options.
    std::vector<AVDictionary*> probeOpts(ic->nb_streams, nullptr);
    // The library may reallocate these dictionaries while probing, which is why they are handed
    // over as plain pointers and get owners only afterwards.
    for (unsigned i = 0; i < ic->nb_streams; ++i) ff::av_dict_copy(&probeOpts[i], streamOpts[i].get(), 0);
    ArmReadStart();
    // A plug-in format describes its streams completely in its header.
    ret = reader ? 0 : ff::avformat_find_stream_info(ic, probeOpts.data());
    const std::vector<DictionaryPtr> probeLeft(probeOpts.begin(), probeOpts.end());  // freed here
  }
  if (ret < 0) {
    run.lastError = Fmt("%s: could not find codec parameters", fileName.c_str());
    EngineLogger().Log(this, LogLevel::Fatal, run.lastError);
    return ret;
  }
  // Streams found only now get their options too.
  for (unsigned i = static_cast<unsigned>(streamOpts.size()); i < ic->nb_streams; ++i)
    streamOpts.push_back(FilterCodecOpts(*this, tables.codecOpts.get(), ic->streams[i]->codecpar->codec_id, ic,
                                         ic->streams[i], nullptr, &takenOpts));

  // The start option counts from the beginning of the content, not from timestamp zero. For 10 s
  // into a file whose times begin at 1.4 s, the target is 10000000 + 1400000 = 11400000
  // microseconds.
  int64_t timestamp = o.startTime;
  if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
  // The target is also the upper limit of the seek, so reading resumes at or before it, not after.
  // A failed seek only warns and the conversion goes on.
  if (o.startTime != 0) {
    ArmReadStart();
    if (SeekInputFile(ic, reader.get(), -1, INT64_MIN, timestamp, timestamp, 0) < 0)
      EngineLogger().LogFmt(this, LogLevel::Warning, "%s: could not seek to position %0.3f", fileName.c_str(),
                            static_cast<double>(timestamp) / AV_TIME_BASE);
  }

  // Has to be taken before the streams are added: it is the index the first of them will get.
  const int firstStream = static_cast<int>(tables.inputStreams.size());
  AddInputStreams(*this, ic, fileIndex, streamOpts);
  ff::av_dump_format(ic, fileIndex, fileName.c_str(), 0);
  WarnUnusedCodecOptions(*this, tables.codecOpts.get(), takenOpts, false, fileIndex, fileName);

  // The output's times run to the input's end shifted by -itsoffset.
  const int64_t end = ic->duration - o.startTime + std::max<int64_t>(o.inputTsOffset, 0);
  // Keeps the longest of the inputs opened so far; one of unknown duration changes nothing. A 60 s
  // file started at 10 s with an offset of +5 s gives 55 s, and with -5 s it gives 50 s, since a
  // negative offset is not subtracted.
  if (ic->duration != AV_NOPTS_VALUE && end > run.longestInputDuration) run.longestInputDuration = end;

  auto file = std::make_unique<InputFile>();
  file->istIndex = firstStream;
  file->nbStreams = static_cast<int>(ic->nb_streams);
  file->rateEmu = o.rateEmu;
  // This offset moves the start position to the requested input offset. With the target at 11.4 s
  // and an offset of 2 s it is -9.4 s, so a packet at 11.4 s lands at 2 s. When timestamps are
  // copied, only the offset given by the user remains.
  file->tsOffset = o.inputTsOffset - (settings.copyTs ? 0 : timestamp);
  file->source = std::move(source);
  file->ctx = std::move(input);
  file->reader = std::move(reader);
  // Only a seekable source has a size worth asking for; for a pipe or a live stream the field
  // keeps its default.
  if (ic->pb && (ic->pb->seekable & AVIO_SEEKABLE_NORMAL)) file->sizeAtOpen = ff::avio_size(ic->pb);
  tables.inputFiles.push_back(std::move(file));

  // One specifier may match several streams. With an empty value each of them is written under the
  // name in its own "filename" tag.
  for (const SpecifierOpt<std::string>& dump : o.dumpAttachment)
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      int match = CheckStreamSpecifier(ic, ic->streams[i], dump.specifier);
      // A negative result means that the specifier itself is malformed, which is an option error
      // and not merely a stream that does not match.
      if (match < 0) RaiseOptionError(ErrorText("check_stream_specifier", match));
      if (match) DumpAttachment(*this, ic->streams[i], fileIndex, dump.value);
    }

  // The per-file options belong to this input alone; without the reset they would also apply to
  // the next one.
  ResetOptionsContext(true);
  return fileIndex;
}

// Opens the decoder if some output needs decoded data, and sets the starting clock in either case,
// so it has to run for copied streams too. Failures come back as a code with the text in error.
int Transcoder::OpenInputStream(int istIndex, std::string& error) {
  InputStream& ist = *tables.inputStreams[istIndex];
  if (ist.decodingNeeded) {
    if (!ist.dec) {
      error = Fmt("Decoder (codec %s) not found for input stream #%d:%d",
                  ff::avcodec_get_name(ist.st->codecpar->codec_id), ist.fileIndex, ist.st->index);
      return AVERROR(EINVAL);
    }
    // Opening replaces the dictionary with the entries it did not use, so ownership is given up
    // for the call and taken back right after it, before the result is checked.
    AVDictionary* opts = ist.opts.release();
    // A thread count from the user stands; the computed one only fills the gap.
    if (!ff::av_dict_get(opts, "threads", nullptr, 0))
      ff::av_dict_set(&opts, "threads", DecoderThreads(tables, istIndex).c_str(), 0);
    const int ret = ff::avcodec_open2(ist.decCtx.get(), ist.dec, &opts);
    ist.opts.reset(opts);
    if (ret < 0) {
      error = Fmt("Error while opening decoder for input stream #%d:%d", ist.fileIndex, ist.st->index);
      return AVERROR(EINVAL);
    }
    // Opening lowers the size by the lowres asked for before it takes lowres
    // back to what the decoder can do (0 for H.264): the size the encoders
    // are set up from follows what is in effect.
    AVCodecContext* dec = ist.decCtx.get();
    if (dec->codec_type == AVMEDIA_TYPE_VIDEO && dec->coded_width > 0 && dec->coded_height > 0) {
      // The shift rounds up: with lowres 1 a width of 1921 becomes 961, and with lowres 0 the size
      // stays as coded.
      dec->width = AV_CEIL_RSHIFT(dec->coded_width, dec->lowres);
      dec->height = AV_CEIL_RSHIFT(dec->coded_height, dec->lowres);
    }
    // Registered only after a successful open, so the registry holds no decoder that failed to
    // open.
    RegisterDecoder(&ist);
    CheckExperimental(*this, ist.dec, ist.decCtx.get(), false);
    ReportLeftOverOptions(*this, ist.opts.get());
  }
  const AVRational rate = ist.st->avg_frame_rate;
  // The clock starts before zero by the decoder's reordering delay. Two delayed frames at 25 fps
  // give -(2 * 1000000 * 1 / 25) = -80000 microseconds. An unknown frame rate starts it at 0,
  // which also avoids the division by zero.
  ist.pts = rate.num ? -static_cast<int64_t>(std::lrint(static_cast<double>(ist.decCtx->has_b_frames) * AV_TIME_BASE *
                                                        rate.den / rate.num))
                     : 0;
  ist.nextPts = AV_NOPTS_VALUE;
  ist.isStart = true;
  return 0;
}

}  // namespace zv::engine
