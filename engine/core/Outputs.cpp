// Opening the output file: muxer, streams and their encoder settings, the
// stream choice, attachments, and the file itself.
#include "Outputs.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Codecs.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "StreamSpecifier.h"

namespace zv {
namespace {

// 64 comma-separated coefficients.
uint16_t* ParseMatrix(TCustomFFmpeg& AFF, const std::string& AText, const char* AWhich) {
  auto* matrix = static_cast<uint16_t*>(ff::av_mallocz(sizeof(uint16_t) * 64));
  if (!matrix) AFF.RaiseErrorFmt("Could not allocate memory for %s matrix.", AWhich);
  const char* p = AText.c_str();
  for (int i = 0; i < 64; ++i) {
    char* end;
    long value = std::strtol(p, &end, 10);
    if (end == p) {
      ff::av_free(matrix);
      AFF.RaiseOptionErrorFmt("Syntax error in matrix \"%s\" at coeff %d", AText.c_str(), i);
    }
    matrix[i] = static_cast<uint16_t>(value);
    p = end;
    if (i < 63) {
      if (*p != ',') {
        ff::av_free(matrix);
        AFF.RaiseOptionErrorFmt("Syntax error in matrix \"%s\" at coeff %d", AText.c_str(), i);
      }
      ++p;
    }
  }
  return matrix;
}

void ParseRcOverride(TCustomFFmpeg& AFF, AVCodecContext* AEnc, const std::string& AText) {
  std::vector<RcOverride> entries;
  size_t pos = 0;
  while (pos <= AText.size()) {
    size_t slash = AText.find('/', pos);
    const std::string item = AText.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    int start, end, q;
    if (std::sscanf(item.c_str(), "%d,%d,%d", &start, &end, &q) != 3) AFF.RaiseOptionError("error parsing rc_override");
    RcOverride entry{};
    entry.start_frame = start;
    entry.end_frame = end;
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
  AEnc->rc_override = static_cast<RcOverride*>(ff::av_malloc_array(entries.size(), sizeof(RcOverride)));
  if (!AEnc->rc_override) AFF.RaiseError("error parsing rc_override");
  std::copy(entries.begin(), entries.end(), AEnc->rc_override);
  AEnc->rc_override_count = static_cast<int>(entries.size());
}

int64_t ParseDurationOrDie(TCustomFFmpeg& AFF, const char* AOption, const std::string& AText) {
  int64_t value;
  if (ff::av_parse_time(&value, AText.c_str(), 1) < 0)
    AFF.RaiseOptionErrorFmt("Invalid %s specification for %s: %s", "duration", AOption, AText.c_str());
  return value;
}

void SetupVideo(TCustomFFmpeg& AFF, AVFormatContext* AOc, TOutputStream& AOst) {
  TOptionsContext& o = AFF.Opts;
  AVStream* st = AOst.St;
  if (AOst.StreamCopy) {
    if (const int* copy = MatchPerStreamOpt(AFF, AOc, st, o.CopyInitialNonkeyframes)) AOst.CopyInitialNonkeyframes = *copy;
    return;
  }
  AVCodecContext* enc = AOst.EncCtx.get();
  if (const std::string* rate = MatchPerStreamOpt(AFF, AOc, st, o.FrameRates))
    if (ff::av_parse_video_rate(&AOst.FrameRate, rate->c_str()) < 0)
      AFF.RaiseOptionErrorFmt("Invalid framerate value: %s", rate->c_str());
  if (const std::string* size = MatchPerStreamOpt(AFF, AOc, st, o.FrameSizes))
    if (ff::av_parse_video_size(&enc->width, &enc->height, size->c_str()) < 0)
      AFF.RaiseOptionErrorFmt("Invalid frame size: %s.", size->c_str());
  if (const std::string* aspect = MatchPerStreamOpt(AFF, AOc, st, o.FrameAspectRatios)) {
    int num = 0, den = 0;
    char tail;
    double ratio = 0;
    if (std::sscanf(aspect->c_str(), "%d:%d%c", &num, &den, &tail) == 2 && num > 0 && den > 0)
      ratio = static_cast<double>(num) / den;
    else
      ratio = std::strtod(aspect->c_str(), nullptr);
    if (!ratio) AFF.RaiseOptionError("Incorrect aspect ratio specification.");
    AOst.FrameAspectRatio = static_cast<float>(ratio);
  }
  enc->bits_per_raw_sample = AFF.BitsPerRawSample;
  if (const std::string* pixFmt = MatchPerStreamOpt(AFF, AOc, st, o.FramePixFmts)) {
    enc->pix_fmt = ff::av_get_pix_fmt(pixFmt->c_str());
    if (enc->pix_fmt == AV_PIX_FMT_NONE) AFF.RaiseOptionErrorFmt("Unknown pixel format requested: %s.", pixFmt->c_str());
  }
  st->sample_aspect_ratio = enc->sample_aspect_ratio;
  if (AFF.IntraOnly) enc->gop_size = 0;
  if (const std::string* m = MatchPerStreamOpt(AFF, AOc, st, o.IntraMatrices)) enc->intra_matrix = ParseMatrix(AFF, *m, "intra");
  if (const std::string* m = MatchPerStreamOpt(AFF, AOc, st, o.InterMatrices)) enc->inter_matrix = ParseMatrix(AFF, *m, "inter");
  if (const std::string* rc = MatchPerStreamOpt(AFF, AOc, st, o.RcOverrides)) ParseRcOverride(AFF, enc, *rc);
  if (!enc->rc_initial_buffer_occupancy) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
  enc->intra_dc_precision = AFF.IntraDcPrecision - 8;
  if (AFF.DoPsnr) enc->flags |= AV_CODEC_FLAG_PSNR;
  if (AFF.DoPass & 1) enc->flags |= AV_CODEC_FLAG_PASS1;
  if (AFF.DoPass & 2) enc->flags |= AV_CODEC_FLAG_PASS2;
  if (const std::string* forced = MatchPerStreamOpt(AFF, AOc, st, o.ForcedKeyFrames)) {
    size_t pos = 0;
    while (true) {
      size_t comma = forced->find(',', pos);
      AOst.ForcedKfPts.push_back(ParseDurationOrDie(AFF, "force_key_frames", forced->substr(pos, comma - pos)));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  if (const int* force = MatchPerStreamOpt(AFF, AOc, st, o.ForceFps)) AOst.ForceFps = *force;
  if (const int* top = MatchPerStreamOpt(AFF, AOc, st, o.TopFieldFirst)) AOst.TopFieldFirst = *top;
  if (const std::string* filter = MatchPerStreamOpt(AFF, AOc, st, o.Filters)) AOst.AvFilter = *filter;
}

void SetupAudio(TCustomFFmpeg& AFF, AVFormatContext* AOc, TOutputStream& AOst) {
  if (AOst.StreamCopy) return;
  TOptionsContext& o = AFF.Opts;
  AVStream* st = AOst.St;
  AVCodecContext* enc = AOst.EncCtx.get();
  if (const int* channels = MatchPerStreamOpt(AFF, AOc, st, o.AudioChannels)) {
    // Only the count is asked for; the layout is chosen when encoders are set up.
    ff::av_channel_layout_uninit(&enc->ch_layout);
    enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    enc->ch_layout.nb_channels = *channels;
  }
  if (const std::string* format = MatchPerStreamOpt(AFF, AOc, st, o.AudioSampleFmts)) {
    enc->sample_fmt = ff::av_get_sample_fmt(format->c_str());
    if (enc->sample_fmt == AV_SAMPLE_FMT_NONE) AFF.RaiseOptionErrorFmt("Invalid sample format \"%s\"", format->c_str());
  }
  if (const int* rate = MatchPerStreamOpt(AFF, AOc, st, o.AudioSampleRate)) enc->sample_rate = *rate;
  if (const float* volume = MatchPerStreamOpt(AFF, AOc, st, o.RematrixVolume)) AOst.RematrixVolume = *volume;

  const TInputStream* source = AOst.SourceIndex >= 0 ? AFF.InputStreams[AOst.SourceIndex].get() : nullptr;
  const int fileIndex = static_cast<int>(AFF.OutputFiles.size());
  for (const TAudioChannelMap& map : o.AudioChannelMaps) {
    const bool fromSource = map.FileIndex == -1 ||
                            (source && source->FileIndex == map.FileIndex && source->St->index == map.StreamIndex);
    const bool toThis = map.OutputFileIndex == -1 ||
                        (map.OutputFileIndex == fileIndex && map.OutputStreamIndex == st->index);
    if (!fromSource || !toThis) continue;
    if (AOst.AudioChannelsMapped == 16)
      AFF.RaiseOptionErrorFmt("Max channel mapping for output %d.%d reached", fileIndex, st->index);
    AOst.AudioChannelsMap[AOst.AudioChannelsMapped++] = map.FileIndex == -1 ? -1 : map.ChannelIndex;
  }
}

}  // namespace

TOutputStream& NewOutputStream(TCustomFFmpeg& AFF, AVFormatContext* AOc, AVMediaType AType, int ASourceIndex) {
  TOptionsContext& o = AFF.Opts;
  AVStream* st = ff::avformat_new_stream(AOc, nullptr);
  if (!st) AFF.RaiseError("Could not alloc stream.");
  const int index = st->index;
  if (index < static_cast<int>(o.StreamIdMap.size()) && o.StreamIdMap[index]) st->id = o.StreamIdMap[index];
  st->codecpar->codec_type = AType;

  auto owned = std::make_unique<TOutputStream>();
  TOutputStream& ost = *owned;
  ost.FileIndex = static_cast<int>(AFF.OutputFiles.size());
  ost.Index = index;
  ost.St = st;
  ost.SourceIndex = ASourceIndex;
  ost.SyncIst = ASourceIndex;
  AFF.OutputStreams.push_back(std::move(owned));

  AVCodecID codecId = AV_CODEC_ID_NONE;
  if (const std::string* name = MatchPerStreamOpt(AFF, AOc, st, o.CodecNames)) {
    if (*name == "copy")
      ost.StreamCopy = true;
    else
      ost.Enc = FindCodecOrDie(AFF, *name, AType, true);
  } else {
    codecId = ff::av_guess_codec(AOc->oformat, nullptr, AOc->url, nullptr, AType);
    ost.Enc = ff::avcodec_find_encoder(codecId);
  }
  if (ost.Enc) codecId = ost.Enc->id;
  ost.EncCtx.reset(ff::avcodec_alloc_context3(ost.Enc), [](AVCodecContext* c) { ff::avcodec_free_context(&c); });
  if (!ost.EncCtx) AFF.RaiseError("Could not alloc stream.");
  ost.EncCtx->codec_type = AType;
  ost.EncCtx->codec_id = codecId;
  if (ost.Enc) ost.Opts = FilterCodecOpts(AFF, AFF.CodecOpts.get(), ost.Enc->id, AOc, st, ost.Enc);

  if (const int64_t* frames = MatchPerStreamOpt(AFF, AOc, st, o.MaxFrames)) ost.MaxFrames = *frames;

  if (const std::string* filters = MatchPerStreamOpt(AFF, AOc, st, o.BitstreamFilters)) {
    size_t pos = 0;
    while (pos <= filters->size()) {
      size_t comma = filters->find(',', pos);
      const std::string name = filters->substr(pos, comma - pos);
      const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(name.c_str());
      AVBSFContext* bsf = nullptr;
      if (!filter || ff::av_bsf_alloc(filter, &bsf) < 0) AFF.RaiseOptionErrorFmt("Unknown bitstream filter \"%s\"", name.c_str());
      ost.BitstreamFilters.emplace_back(bsf);
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  if (const std::string* tag = MatchPerStreamOpt(AFF, AOc, st, o.CodecTags))
    st->codecpar->codec_tag = ost.EncCtx->codec_tag = CodecTagOf(*tag);

  double q = -1;
  if (const double* scale = MatchPerStreamOpt(AFF, AOc, st, o.QScale)) q = *scale;
  // "Same quantizer" alone fixes nothing: the installed decoders report no
  // picture quality, and a quality of 0 would mean the largest files.
  if (q >= 0) {
    ost.EncCtx->flags |= AV_CODEC_FLAG_QSCALE;
    ost.EncCtx->global_quality = static_cast<int>(FF_QP2LAMBDA * q);
  }
  if (AOc->oformat->flags & AVFMT_GLOBALHEADER) ost.EncCtx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (AFF.SwsOpts) ff::av_opt_get_int(AFF.SwsOpts.get(), "sws_flags", 0, &ost.SwsFlags);

  switch (AType) {
    case AVMEDIA_TYPE_VIDEO: SetupVideo(AFF, AOc, ost); break;
    case AVMEDIA_TYPE_AUDIO: SetupAudio(AFF, AOc, ost); break;
    case AVMEDIA_TYPE_DATA:
      if (!ost.StreamCopy) AFF.RaiseError("Data stream encoding not supported yet (only streamcopy)");
      break;
    case AVMEDIA_TYPE_ATTACHMENT: ost.StreamCopy = true; break;
    default: break;
  }
  return ost;
}

int BestInputStream(const TCustomFFmpeg& AFF, int AFileIndex, AVMediaType AType) {
  int best = -1;
  int64_t bestScore = -1;
  for (size_t i = 0; i < AFF.InputStreams.size(); ++i) {
    const TInputStream& ist = *AFF.InputStreams[i];
    if (ist.FileIndex != AFileIndex || ist.St->codecpar->codec_type != AType) continue;
    if (AType == AVMEDIA_TYPE_SUBTITLE) return static_cast<int>(i);
    const AVCodecParameters* par = ist.St->codecpar;
    const int64_t score = AType == AVMEDIA_TYPE_VIDEO ? int64_t{par->width} * par->height : par->ch_layout.nb_channels;
    // A stream the probe could not describe (a cut or damaged file) cannot
    // be encoded: left out, the others still convert.
    if (score <= 0 || (AType == AVMEDIA_TYPE_AUDIO && par->sample_rate <= 0)) continue;
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

namespace {

// What OpenOutputFile undoes when it fails after the muxer context exists.
struct TOutputUndo {
  TCustomFFmpeg& FF;
  AVFormatContext* Oc;
  size_t FirstStream;
  bool RecordAdded = false;
  bool Done = false;
  ~TOutputUndo() {
    if (Done) return;
    FF.OutputStreams.resize(FirstStream);
    if (RecordAdded) FF.OutputFiles.pop_back();
    CloseOutputFile(Oc);
    FF.ResetOptionsContext(false);
  }
};

bool MapStreams(TCustomFFmpeg& AFF, AVFormatContext* AOc, bool AJoin) {
  TOptionsContext& o = AFF.Opts;
  for (const TStreamMap& map : o.StreamMaps) {
    if (map.Disabled || (AJoin && map.FileIndex != 0)) continue;
    const int sourceIndex = AFF.InputFiles[map.FileIndex]->IstIndex + map.StreamIndex;
    TInputStream& ist = *AFF.InputStreams[sourceIndex];
    const AVMediaType type = ist.St->codecpar->codec_type;
    if ((type == AVMEDIA_TYPE_VIDEO && o.VideoDisable) || (type == AVMEDIA_TYPE_AUDIO && o.AudioDisable) ||
        (type == AVMEDIA_TYPE_SUBTITLE && o.SubtitleDisable) || (type == AVMEDIA_TYPE_DATA && o.DataDisable))
      continue;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_DATA &&
        type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_ATTACHMENT) {
      AFF.LastError = Fmt("Cannot map stream #%d:%d - unsupported type.", map.FileIndex, map.StreamIndex);
      return false;
    }
    TOutputStream& ost = NewOutputStream(AFF, AOc, type, sourceIndex);
    ost.SyncIst = AFF.InputFiles[map.SyncFileIndex]->IstIndex + map.SyncStreamIndex;
    ist.Discard = 0;
  }
  return true;
}

// Audio muxers whose default video codec is only for an attached cover
// picture: a video stream is never chosen for them automatically (audio files
// made from a film would otherwise carry its pictures).
bool CoverArtOnly(const AVOutputFormat* AFormat) {
  return std::strcmp(AFormat->name, "mp3") == 0 || std::strcmp(AFormat->name, "flac") == 0;
}

void ChooseStreams(TCustomFFmpeg& AFF, AVFormatContext* AOc) {
  TOptionsContext& o = AFF.Opts;
  const AVOutputFormat* fmt = AOc->oformat;
  auto add = [&](AVMediaType AType) {
    // When joining, the first input decides; otherwise any input may offer the best stream.
    int best = -1;
    for (int file = 0; file < static_cast<int>(AFF.InputFiles.size()); ++file) {
      if (AFF.JoinMode && file > 0) break;
      int candidate = BestInputStream(AFF, file, AType);
      if (candidate < 0) continue;
      if (best < 0) {
        best = candidate;
        if (AType == AVMEDIA_TYPE_SUBTITLE) break;
        continue;
      }
      const AVCodecParameters* a = AFF.InputStreams[candidate]->St->codecpar;
      const AVCodecParameters* b = AFF.InputStreams[best]->St->codecpar;
      if (AType == AVMEDIA_TYPE_VIDEO ? int64_t{a->width} * a->height > int64_t{b->width} * b->height
                                      : a->ch_layout.nb_channels > b->ch_layout.nb_channels)
        best = candidate;
    }
    if (best < 0) return;
    NewOutputStream(AFF, AOc, AType, best);
    AFF.InputStreams[best]->Discard = 0;
  };
  if (!o.VideoDisable && fmt->video_codec != AV_CODEC_ID_NONE && !CoverArtOnly(fmt)) add(AVMEDIA_TYPE_VIDEO);
  if (!o.AudioDisable && fmt->audio_codec != AV_CODEC_ID_NONE) add(AVMEDIA_TYPE_AUDIO);
  if (!o.SubtitleDisable && (fmt->subtitle_codec != AV_CODEC_ID_NONE || !AFF.SubtitleCodecName.empty()))
    add(AVMEDIA_TYPE_SUBTITLE);
}

bool AddAttachments(TCustomFFmpeg& AFF, AVFormatContext* AOc) {
  for (const std::string& name : AFF.Opts.Attachments) {
    AVIOContext* pb = nullptr;
    AVIOInterruptCB interrupt = AFF.ReadInterruptCB();
    AFF.ArmReadStart();
    if (ff::avio_open2(&pb, name.c_str(), AVIO_FLAG_READ, &interrupt, nullptr) < 0) {
      AFF.LastError = Fmt("Could not open attachment file %s.", name.c_str());
      return false;
    }
    const int64_t size = ff::avio_size(pb);
    if (size <= 0) {
      ff::avio_closep(&pb);
      AFF.LastError = Fmt("Could not get size of the attachment %s.", name.c_str());
      return false;
    }
    auto* data = size < INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE
                     ? static_cast<uint8_t*>(ff::av_mallocz(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE))
                     : nullptr;
    if (!data) {
      ff::avio_closep(&pb);
      AFF.LastError = Fmt("Attachment %s too large to fit into memory.", name.c_str());
      return false;
    }
    AFF.ArmReadStart();
    ff::avio_read(pb, data, static_cast<int>(size));
    ff::avio_closep(&pb);

    TOutputStream& ost = NewOutputStream(AFF, AOc, AVMEDIA_TYPE_ATTACHMENT, -1);
    ost.StreamCopy = true;
    ost.AttachmentFilename = name;
    ost.St->codecpar->extradata = data;
    ost.St->codecpar->extradata_size = static_cast<int>(size);
    if (!ff::av_dict_get(ost.St->metadata, "filename", nullptr, 0)) {
      size_t cut = name.find_last_of('/');
      if (cut == std::string::npos) cut = name.find_last_of('\\');
      ff::av_dict_set(&ost.St->metadata, "filename", cut == std::string::npos ? name.c_str() : name.c_str() + cut + 1, 0);
    }
  }
  return true;
}

}  // namespace

namespace {

// Why an output must not be written, or empty: it is one of the task's
// inputs or outputs, or it exists and -n was given.
std::string RefusedOutput(const TCustomFFmpeg& AFF, const std::string& AFileName, const AVOutputFormat* AFormat) {
  for (size_t i = 0; i < AFF.InputFiles.size(); ++i) {
    const char* input = AFF.InputFiles[i]->Ctx->url;
    if (input && SameFile(AFileName, input))
      return Fmt("%s: the output is input #%zu (%s); a source is never written over", AFileName.c_str(), i, input);
  }
  for (size_t i = 0; i < AFF.OutputFiles.size(); ++i) {
    const char* output = AFF.OutputFiles[i]->Ctx->url;
    if (output && SameFile(AFileName, output))
      return Fmt("%s: the file is already output #%zu of this task", AFileName.c_str(), i);
  }
  const std::string path = LocalPathOf(AFileName);
  struct stat info {};
  if (AFF.NoFileOverwrite && !path.empty() && std::strcmp(AFormat->name, "null") != 0 && lstat(path.c_str(), &info) == 0)
    return Fmt("File '%s' already exists. Exiting.", AFileName.c_str());
  return {};
}

}  // namespace

int TCustomFFmpeg::OpenOutputFile(const std::string& AFileName, bool AJoin) {
  if (AJoin && InputFiles.size() > 1 && !OutputFiles.empty()) {
    LastError = "Cannot join more than one output file.";
    return -1;
  }
  const bool join = AJoin && InputFiles.size() > 1;
  TOptionsContext& o = Opts;
  if (o.Format == "ffm") {
    LastError = Fmt("%s: feed output (\"ffm\") is not available with the installed libraries", AFileName.c_str());
    return AVERROR_MUXER_NOT_FOUND;
  }

  AVFormatContext* oc = nullptr;
  int ret = ff::avformat_alloc_output_context2(&oc, nullptr, o.Format.empty() ? nullptr : o.Format.c_str(),
                                                AFileName.c_str());
  if (ret < 0 || !oc) {
    LastError = ErrorText(AFileName, ret < 0 ? ret : AVERROR(ENOMEM));
    return ret < 0 ? ret : AVERROR(ENOMEM);
  }
  oc->interrupt_callback = WriteInterruptCB();
  if (const std::string refusal = RefusedOutput(*this, AFileName, oc->oformat); !refusal.empty()) {
    ff::avformat_free_context(oc);
    LastError = refusal;
    FFLogger().Log(this, llFatal, LastError);
    return AVERROR(EEXIST);
  }
  TOutputUndo undo{*this, oc, OutputStreams.size()};
  if (join) JoinMode = true;  // the stream choice looks at input 0 only

  auto fail = [&](int ACode) {
    if (join) JoinMode = false;
    return ACode;
  };
  try {
    if (o.RecordingTime != NoLimit64 && TotalDuration < o.RecordingTime) TotalDuration = o.RecordingTime;
    if (!o.StreamMaps.empty()) {
      if (!MapStreams(*this, oc, join)) return fail(-1);
    } else {
      ChooseStreams(*this, oc);
    }
    if (!AddAttachments(*this, oc)) return fail(-1);

    auto record = std::make_unique<TOutputFile>();
    record->Ctx = oc;
    record->OstIndex = static_cast<int>(undo.FirstStream);
    record->RecordingTime = o.RecordingTime;
    record->StartTime = o.StartTime;
    record->LimitFilesize = o.LimitFilesize;
    AVDictionary* copy = nullptr;
    ff::av_dict_copy(&copy, FormatOpts.get(), 0);
    record->Opts.reset(copy);
    TOutputFile& file = *record;
    OutputFiles.push_back(std::move(record));
    undo.RecordAdded = true;

    if ((oc->oformat->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(AFileName.c_str())) {
      LastError = ErrorText(AFileName, AVERROR(EINVAL));
      return fail(-1);
    }
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
      // Written under a temporary name until it is finished (see FinishOutputFile).
      file.Staging = std::make_unique<TStagedOutput>();
      std::string error;
      if ((ret = file.Staging->Prepare(AFileName, oc->oformat, error)) < 0) {
        LastError = error;
        return fail(ret);
      }
      file.Staging->Redirect(oc);
      ArmWriteStart();
      AVDictionary* opts = file.Opts.release();
      ret = ff::avio_open2(&oc->pb, file.Staging->WriteUrl().c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, &opts);
      file.Opts.reset(opts);
      if (ret < 0) {
        LastError = ErrorText(AFileName, ret);
        return fail(ret);
      }
    }
    if (o.MuxPreload != 0) {
      AVDictionary* opts = file.Opts.release();
      ff::av_dict_set(&opts, "preload", Fmt("%d", static_cast<int>(o.MuxPreload * AV_TIME_BASE)).c_str(), 0);
      file.Opts.reset(opts);
    }
    oc->max_delay = static_cast<int>(o.MuxMaxDelay * AV_TIME_BASE);
    if (LoopOutput >= 0) {
      FFLogger().Log(this, llWarning, "-loop_output is deprecated, use -loop");
      AVDictionary* opts = file.Opts.release();
      ff::av_dict_set(&opts, "loop", Fmt("%d", LoopOutput).c_str(), 0);
      file.Opts.reset(opts);
    }
    if (!ApplyMetadataMaps(*this, oc) || !CopyChaptersAndMetadata(*this, oc, static_cast<int>(undo.FirstStream)) ||
        !ApplyMetadataOptions(*this, oc, static_cast<int>(undo.FirstStream)))
      return fail(-1);
  } catch (...) {
    fail(0);
    throw;
  }

  undo.Done = true;
  if (join)
    JoinStreamCount = static_cast<int>(OutputStreams.size() - undo.FirstStream);  // pending set kept for the join
  else
    ResetOptionsContext(false);
  return static_cast<int>(OutputFiles.size()) - 1;
}

}  // namespace zv

namespace zv {

void FinishOutputFile(TCustomFFmpeg& AFF, TOutputFile& AFile) {
  AVFormatContext* oc = AFile.Ctx;
  const std::string name = oc->url ? oc->url : "";
  if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) {
    AFF.ArmWriteStart();
    // Buffered data reaches the disk only now: a full disk shows here.
    if (const int ret = ff::avio_closep(&oc->pb); ret < 0) AFF.RaiseError(ErrorText("Error closing " + name, ret));
  }
  if (!AFile.Staging || !AFile.Staging->Staged()) return;
  struct stat info {};
  if (stat(AFile.Staging->WriteUrl().c_str(), &info) == 0 && info.st_size == 0) {
    AFile.Staging->Discard();  // nothing was written: no empty file, and what stood there stays
    return;
  }
  std::string error;
  if (AFile.Staging->Commit(AFF.NoFileOverwrite, error) < 0) AFF.RaiseError(error);
}

}  // namespace zv
