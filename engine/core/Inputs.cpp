// Opening input files and their streams, and the decoders when needed.
#include <sys/stat.h>

#include <cinttypes>
#include <cmath>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "Codecs.h"
#include "StreamSpecifier.h"
#include "PluginRegistry.h"
#include "StagedOutput.h"

namespace zv {
namespace {

template <typename T>
const T* LastEntry(const TSpecifierList<T>& AList) {
  return AList.empty() ? nullptr : &AList.back().Value;
}

}  // namespace

// The decoder for a stream: the codec name given for it, else the libraries'.
static const AVCodec* ChooseDecoder(TCustomFFmpeg& AFF, AVFormatContext* AContext, AVStream* AStream) {
  if (const std::string* name = MatchPerStreamOpt(AFF, AContext, AStream, AFF.Opts.CodecNames)) {
    const AVCodec* codec = FindCodecOrDie(AFF, *name, AStream->codecpar->codec_type, false);
    AStream->codecpar->codec_id = codec->id;
    return codec;
  }
  return ff::avcodec_find_decoder(AStream->codecpar->codec_id);
}

static void AddInputStreams(TCustomFFmpeg& AFF, AVFormatContext* AContext, int AFileIndex,
                            std::vector<TDictionaryPtr>& AStreamOpts) {
  TOptionsContext& o = AFF.Opts;
  for (unsigned i = 0; i < AContext->nb_streams; ++i) {
    AVStream* st = AContext->streams[i];
    auto ist = std::make_unique<TInputStream>();
    ist->FileIndex = AFileIndex;
    ist->St = st;
    ist->Discard = 1;
    if (const double* scale = MatchPerStreamOpt(AFF, AContext, st, o.TsScale)) ist->TsScale = *scale;
    ist->Opts = std::move(AStreamOpts[i]);
    if (const std::string* tag = MatchPerStreamOpt(AFF, AContext, st, o.CodecTags))
      st->codecpar->codec_tag = CodecTagOf(*tag);
    ist->Dec = ChooseDecoder(AFF, AContext, st);

    switch (st->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        if (o.VideoDisable)
          st->discard = AVDISCARD_ALL;
        else if (AFF.VideoDiscard)
          st->discard = static_cast<AVDiscard>(AFF.VideoDiscard);
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (o.AudioDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_DATA:
        if (o.DataDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (o.SubtitleDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_ATTACHMENT:
      case AVMEDIA_TYPE_UNKNOWN:
        break;
      default:
        AFF.RaiseError("Never occur");
    }

    // The decoder's context carries the stream's parameters from now on.
    ist->DecCtx.reset(ff::avcodec_alloc_context3(ist->Dec));
    if (!ist->DecCtx) AFF.RaiseError("Could not allocate a decoder context.");
    if (ff::avcodec_parameters_to_context(ist->DecCtx.get(), st->codecpar) < 0)
      AFF.RaiseError("Could not copy the stream parameters to the decoder context.");
    ist->DecCtx->pkt_timebase = st->time_base;
    ist->DecCtx->time_base = ff::av_stream_get_codec_timebase(st);
    AFF.InputStreams.push_back(std::move(ist));
  }
}

static void DumpAttachment(TCustomFFmpeg& AFF, AVStream* AStream, int AFileIndex, const std::string& AName) {
  if (!AStream->codecpar->extradata || AStream->codecpar->extradata_size <= 0) {
    FFLogger().LogFmt(&AFF, llWarning, "No extradata to dump in stream #%d:%d.", AFileIndex, AStream->index);
    return;
  }
  std::string name = AName;
  if (name.empty())
    if (const AVDictionaryEntry* tag = ff::av_dict_get(AStream->metadata, "filename", nullptr, 0)) {
      // A name the input file chose may only name a file in the working folder.
      name = tag->value;
      name.erase(0, name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
      if (name == "." || name == "..") name.clear();
      if (!name.empty() && LocalPathOf(name) != name) name = "file:" + name;  // "a:b" is no protocol here
    }
  if (name.empty())
    AFF.RaiseErrorFmt("No filename specified and no \"filename\" tag in stream #%d:%d.", AFileIndex, AStream->index);

  const std::string path = LocalPathOf(name);
  struct stat info {};
  if (!path.empty() && lstat(path.c_str(), &info) == 0 && !(AFF.FileOverwrite && !AFF.NoFileOverwrite)) {
    AFF.LastError = Fmt("File \"%s\" already exists. Ignore.", name.c_str());
    FFLogger().Log(&AFF, llWarning, AFF.LastError);
    return;
  }
  AVIOContext* out = nullptr;
  AVIOInterruptCB interrupt = AFF.WriteInterruptCB();
  AFF.ArmWriteStart();
  if (ff::avio_open2(&out, name.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr) < 0) {
    FFLogger().LogFmt(&AFF, llWarning, "Could not open file %s for writing.", name.c_str());
    return;
  }
  ff::avio_write(out, AStream->codecpar->extradata, AStream->codecpar->extradata_size);
  ff::avio_flush(out);
  ff::avio_closep(&out);
}

int TCustomFFmpeg::OpenInputFile(const std::string& AFileName) {
  TOptionsContext& o = Opts;
  const AVInputFormat* format = nullptr;
  std::string pluginFormat;
  if (!o.Format.empty() && !(format = ff::av_find_input_format(o.Format.c_str())) && FindPluginFormat(o.Format))
    pluginFormat = o.Format;
  if (!o.Format.empty() && !format && pluginFormat.empty()) {
    LastError = Fmt("Unknown input format: \"%s\"", o.Format.c_str());
    FFLogger().Log(this, llFatal, LastError);
    return AVERROR(EINVAL);
  }

  AVFormatContext* ic = ff::avformat_alloc_context();
  if (!ic) {
    LastError = "avformat_alloc_context() failed";
    FFLogger().Log(this, llFatal, LastError);
    return AVERROR(ENOMEM);
  }
  // Demuxer options from the last value given, whatever its specifier.
  AVDictionary* formatOpts = nullptr;
  ff::av_dict_copy(&formatOpts, FormatOpts.get(), 0);
  TDictionaryPtr formatOptsOwner;  // freed whatever happens below
  if (const int* rate = LastEntry(o.AudioSampleRate)) ff::av_dict_set(&formatOpts, "sample_rate", Fmt("%d", *rate).c_str(), 0);
  if (const int* channels = LastEntry(o.AudioChannels)) ff::av_dict_set(&formatOpts, "channels", Fmt("%d", *channels).c_str(), 0);
  if (const std::string* rate = LastEntry(o.FrameRates)) ff::av_dict_set(&formatOpts, "framerate", rate->c_str(), 0);
  if (const std::string* size = LastEntry(o.FrameSizes)) ff::av_dict_set(&formatOpts, "video_size", size->c_str(), 0);
  if (const std::string* pixFmt = LastEntry(o.FramePixFmts)) ff::av_dict_set(&formatOpts, "pixel_format", pixFmt->c_str(), 0);

  try {
    if (!VideoCodecName.empty()) {
      ic->video_codec = FindCodecOrDie(*this, VideoCodecName, AVMEDIA_TYPE_VIDEO, false);
      ic->video_codec_id = ic->video_codec->id;
    }
    if (!AudioCodecName.empty()) {
      ic->audio_codec = FindCodecOrDie(*this, AudioCodecName, AVMEDIA_TYPE_AUDIO, false);
      ic->audio_codec_id = ic->audio_codec->id;
    }
    if (!SubtitleCodecName.empty()) {
      ic->subtitle_codec = FindCodecOrDie(*this, SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false);
      ic->subtitle_codec_id = ic->subtitle_codec->id;
    }
  } catch (...) {
    ff::avformat_free_context(ic);
    ff::av_dict_free(&formatOpts);
    throw;
  }
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  ic->interrupt_callback = ReadInterruptCB();
  if (LoopInput) {
    FFLogger().Log(this, llWarning, "-loop_input is deprecated, use -loop 1\r\nNote, both loop options only work with -f image2");
    ff::av_dict_set(&formatOpts, "loop", "1", 0);
  }

  TInputExtras extras;
  int ret = 0;
  if (TPipeSource::IsPipe(AFileName)) {
    extras.Source = std::make_unique<TPipeSource>(AFileName, &TCustomFFmpeg::ReadInterrupt, this, ret);
    if (ret < 0) extras.Source.reset();
  }
  ArmReadStart();
  if (ret >= 0) ret = OpenInput(&ic, AFileName, format, pluginFormat, &formatOpts, extras);
  else ff::avformat_free_context(ic);
  formatOptsOwner.reset(formatOpts);
  if (ret < 0) {
    LastError = ErrorText(AFileName, ret);
    FFLogger().Log(this, llFatal, LastError);
    return ret;
  }
  // Closed in this order whatever happens below: reader, context, source.
  std::unique_ptr<TInputSource> source = std::move(extras.Source);
  TInputContextPtr input(ic);
  std::unique_ptr<TPluginReader> reader = std::move(extras.Reader);
  ReportLeftOverOptions(*this, formatOpts);

  const int fileIndex = static_cast<int>(InputFiles.size());
  std::vector<TDictionaryPtr> streamOpts(ic->nb_streams);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVCodec* dec = ChooseDecoder(*this, ic, ic->streams[i]);
    streamOpts[i] = FilterCodecOpts(*this, CodecOpts.get(), ic->streams[i]->codecpar->codec_id, ic, ic->streams[i], dec);
  }
  if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(this, ic);

  {
    std::vector<AVDictionary*> raw(ic->nb_streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) raw[i] = streamOpts[i].release();
    ArmReadStart();
    // A plug-in format describes its streams completely in its header.
    ret = reader ? 0 : ff::avformat_find_stream_info(ic, raw.data());
    for (unsigned i = 0; i < raw.size(); ++i) streamOpts[i].reset(raw[i]);
  }
  if (ret < 0) {
    LastError = Fmt("%s: could not find codec parameters", AFileName.c_str());
    FFLogger().Log(this, llFatal, LastError);
    return ret;
  }
  // Streams found only now get their options too.
  for (unsigned i = static_cast<unsigned>(streamOpts.size()); i < ic->nb_streams; ++i)
    streamOpts.push_back(FilterCodecOpts(*this, CodecOpts.get(), ic->streams[i]->codecpar->codec_id, ic,
                                         ic->streams[i], nullptr));

  int64_t timestamp = o.StartTime;
  if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
  if (o.StartTime != 0) {
    ArmReadStart();
    if (SeekInputFile(ic, reader.get(), -1, INT64_MIN, timestamp, timestamp, 0) < 0)
      FFLogger().LogFmt(this, llWarning, "%s: could not seek to position %0.3f", AFileName.c_str(),
                        static_cast<double>(timestamp) / AV_TIME_BASE);
  }

  const int firstStream = static_cast<int>(InputStreams.size());
  AddInputStreams(*this, ic, fileIndex, streamOpts);
  ff::av_dump_format(ic, fileIndex, AFileName.c_str(), 0);

  if (ic->duration != AV_NOPTS_VALUE && ic->duration - o.StartTime > LongestInputDuration)
    LongestInputDuration = ic->duration - o.StartTime;

  auto file = std::make_unique<TInputFile>();
  file->IstIndex = firstStream;
  file->NbStreams = static_cast<int>(ic->nb_streams);
  file->RateEmu = o.RateEmu;
  file->TsOffset = o.InputTsOffset - (CopyTs ? 0 : timestamp);
  file->Source = std::move(source);
  file->Ctx = std::move(input);
  file->Reader = std::move(reader);
  InputFiles.push_back(std::move(file));

  for (const TSpecifierOpt<std::string>& dump : o.DumpAttachment)
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      int match = CheckStreamSpecifier(ic, ic->streams[i], dump.Specifier);
      if (match < 0) RaiseOptionError(ErrorText("check_stream_specifier", match));
      if (match) DumpAttachment(*this, ic->streams[i], fileIndex, dump.Value);
    }

  ResetOptionsContext(true);
  return fileIndex;
}

int TCustomFFmpeg::OpenInputStream(int AIstIndex, std::string& AError) {
  TInputStream& ist = *InputStreams[AIstIndex];
  if (ist.DecodingNeeded) {
    if (!ist.Dec) {
      AError = Fmt("Decoder (codec %s) not found for input stream #%d:%d",
                   ff::avcodec_get_name(ist.St->codecpar->codec_id), ist.FileIndex, ist.St->index);
      return AVERROR(EINVAL);
    }
    AVDictionary* opts = ist.Opts.release();
    if (!ff::av_dict_get(opts, "threads", nullptr, 0)) ff::av_dict_set(&opts, "threads", "auto", 0);
    const int ret = ff::avcodec_open2(ist.DecCtx.get(), ist.Dec, &opts);
    ist.Opts.reset(opts);
    if (ret < 0) {
      AError = Fmt("Error while opening decoder for input stream #%d:%d", ist.FileIndex, ist.St->index);
      return AVERROR(EINVAL);
    }
    RegisterDecoder(&ist);
    CheckExperimental(*this, ist.Dec, ist.DecCtx.get(), false);
    ReportLeftOverOptions(*this, ist.Opts.get());
  }
  const AVRational rate = ist.St->avg_frame_rate;
  ist.Pts = rate.num ? -static_cast<int64_t>(std::lrint(static_cast<double>(ist.DecCtx->has_b_frames) * AV_TIME_BASE *
                                                         rate.den / rate.num))
                     : 0;
  ist.NextPts = AV_NOPTS_VALUE;
  ist.IsStart = true;
  return 0;
}

}  // namespace zv
