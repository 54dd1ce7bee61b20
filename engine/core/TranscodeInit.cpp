// Setting a conversion up before the first packet: stream copy or encoding
// per output stream, encoder parameters, two-pass logs, filters, opening the
// codecs, writing the headers, and the stream mapping in the log.
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Codecs.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "StreamSpecifier.h"
#include "Transcode.h"

namespace zv {
namespace {

// A failure of the set-up: the code and, where there is one, its text.
struct TInitError {
  int Code;
  std::string Text;
};

bool IsMuxer(const AVFormatContext* AOc, std::initializer_list<const char*> ANames) {
  for (const char* name : ANames)
    if (std::strcmp(AOc->oformat->name, name) == 0) return true;
  return false;
}

void ChooseSampleRate(AVCodecContext* AEnc, const AVCodec* ACodec) {
  if (!ACodec || !ACodec->supported_samplerates) return;
  int best = 0, bestDistance = INT32_MAX;
  for (const int* rate = ACodec->supported_samplerates; *rate; ++rate) {
    const int distance = std::abs(AEnc->sample_rate - *rate);
    if (distance < bestDistance) {
      best = *rate;
      bestDistance = distance;
    }
  }
  if (best != AEnc->sample_rate)
    FFLogger().LogFmt(nullptr, llWarning, "Requested sampling rate unsupported using closest supported (%d)", best);
  AEnc->sample_rate = best;
}

void ChooseSampleFormat(AVCodecContext* AEnc, const AVCodec* ACodec) {
  if (!ACodec || !ACodec->sample_fmts) return;
  for (const AVSampleFormat* fmt = ACodec->sample_fmts; *fmt != AV_SAMPLE_FMT_NONE; ++fmt)
    if (*fmt == AEnc->sample_fmt) return;
  if ((ACodec->capabilities & AV_CODEC_CAP_LOSSLESS) && AEnc->sample_fmt > ACodec->sample_fmts[0])
    FFLogger().Log(nullptr, llError, "Conversion will not be lossless.");
  if (const char* name = ff::av_get_sample_fmt_name(AEnc->sample_fmt))
    FFLogger().LogFmt(nullptr, llWarning, "Incompatible sample format \"%s\" for codec \"%s\", auto-selecting format \"%s\"",
                      name, ACodec->name, ff::av_get_sample_fmt_name(ACodec->sample_fmts[0]));
  AEnc->sample_fmt = ACodec->sample_fmts[0];
}

void ChoosePixelFormat(AVCodecContext* AEnc, const AVCodec* ACodec) {
  if (!ACodec || !ACodec->pix_fmts) return;
  static const AVPixelFormat mjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV420P,
                                        AV_PIX_FMT_YUV422P, AV_PIX_FMT_NONE};
  static const AVPixelFormat ljpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV420P,
                                        AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_BGRA,    AV_PIX_FMT_NONE};
  const AVPixelFormat* list = ACodec->pix_fmts;
  if (AEnc->strict_std_compliance < FF_COMPLIANCE_NORMAL) {
    if (ACodec->id == AV_CODEC_ID_MJPEG) list = mjpeg;
    if (ACodec->id == AV_CODEC_ID_LJPEG) list = ljpeg;
  }
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(AEnc->pix_fmt);
  const int hasAlpha = desc ? desc->nb_components % 2 == 0 : 0;
  AVPixelFormat best = AV_PIX_FMT_NONE;
  for (const AVPixelFormat* fmt = list; *fmt != AV_PIX_FMT_NONE; ++fmt) {
    if (*fmt == AEnc->pix_fmt) return;
    best = ff::av_find_best_pix_fmt_of_2(best, *fmt, AEnc->pix_fmt, hasAlpha, nullptr);
  }
  if (AEnc->pix_fmt != AV_PIX_FMT_NONE)
    FFLogger().LogFmt(nullptr, llWarning, "Incompatible pixel format \"%s\" for codec \"%s\", auto-selecting format \"%s\"",
                      ff::av_get_pix_fmt_name(AEnc->pix_fmt), ACodec->name, ff::av_get_pix_fmt_name(best));
  AEnc->pix_fmt = best;
}

// The time base a copied stream is muxed with.
AVRational CopyTimeBase(const TCustomFFmpeg& AFF, const AVFormatContext* AOc, const TInputStream& AIst) {
  AVRational tb = AIst.St->time_base;
  const AVRational codecTb = AIst.DecCtx->time_base;
  const int ticks = AIst.DecCtx->ticks_per_frame;
  const bool codecTbKnown = codecTb.num > 0 && codecTb.den > 0;
  if (codecTbKnown && IsMuxer(AOc, {"avi"})) {
    if ((AFF.CopyTb < 0 && av_q2d(codecTb) * ticks > 2 * av_q2d(tb) && av_q2d(tb) < 1.0 / 500) ||
        AFF.CopyTb == 0) {
      tb = codecTb;
      tb.num *= ticks;
      tb.den *= 2;
    }
  } else if (codecTbKnown && !(AOc->oformat->flags & AVFMT_VARIABLE_FPS) &&
             !IsMuxer(AOc, {"mov", "mp4", "3gp", "3g2", "psp", "ipod"})) {
    if ((AFF.CopyTb < 0 && av_q2d(codecTb) * ticks > av_q2d(tb) && av_q2d(tb) < 1.0 / 500) ||
        AFF.CopyTb == 0) {
      tb = codecTb;
      tb.num *= ticks;
    }
  }
  ff::av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT32_MAX);
  return tb;
}

TInitError SetUpCopy(TCustomFFmpeg& AFF, AVFormatContext* AOc, TOutputStream& AOst, TInputStream& AIst) {
  const AVCodecParameters* in = AIst.St->codecpar;
  if (static_cast<uint64_t>(in->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT32_MAX)
    return {AVERROR(EINVAL), "icodec.extradata_size is invalid (too large)"};
  switch (in->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      if (AFF.OnVideoInputHook || AFF.OnVideoOutputHook)
        return {AVERROR(EINVAL), "-vcodec copy and VideoHook are incompatible (frames are not decoded)"};
      if (AFF.OnFrameInputHook || AFF.OnFrameOutputHook)
        return {AVERROR(EINVAL), "-vcodec copy and FrameHook are incompatible (frames are not decoded)"};
      if (AFF.UsingVHook) return {AVERROR(EINVAL), "-vcodec copy and -vhook are incompatible (frames are not decoded)"};
      if (AFF.PreviewFlags) return {AVERROR(EINVAL), "-vcodec copy and PostHooks are incompatible (frames are not decoded)"};
      break;
    case AVMEDIA_TYPE_AUDIO:
      if (AFF.AudioVolume != 256)
        return {AVERROR(EINVAL), "-acodec copy and -vol are incompatible (frames are not decoded)"};
      if (AFF.OnAudioHook) return {AVERROR(EINVAL), "-acodec copy and AudioHook are incompatible (frames are not decoded)"};
      break;
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_ATTACHMENT:
      break;
    default:
      return {-1, "invalid codec_type of output stream"};
  }

  AVCodecParameters* out = AOst.St->codecpar;
  const uint32_t givenTag = out->codec_tag;
  if (ff::avcodec_parameters_copy(out, in) < 0) return {AVERROR(ENOMEM), "av_mallocz() failed"};
  out->codec_tag = givenTag;
  if (!givenTag) {
    const AVCodecTag* const* tags = AOc->oformat->codec_tag;
    if (!tags || ff::av_codec_get_id(tags, in->codec_tag) == in->codec_id || ff::av_codec_get_tag(tags, in->codec_id) <= 0)
      out->codec_tag = in->codec_tag;
  }
  AOst.St->time_base = CopyTimeBase(AFF, AOc, AIst);
  if (in->codec_type == AVMEDIA_TYPE_VIDEO) {
    AVRational sar = AIst.St->sample_aspect_ratio.num ? AIst.St->sample_aspect_ratio : in->sample_aspect_ratio;
    if (!sar.num) sar = AVRational{0, 1};
    out->sample_aspect_ratio = AOst.St->sample_aspect_ratio = sar;
    AOst.St->avg_frame_rate = AIst.St->avg_frame_rate;
    AOst.St->r_frame_rate = AIst.St->r_frame_rate;
  }
  // The encoder context mirrors the copied parameters for the progress line.
  ff::avcodec_parameters_to_context(AOst.EncCtx.get(), out);
  return {0, {}};
}

TInitError SetUpAudioEncoder(TCustomFFmpeg& AFF, TOutputStream& AOst, TInputStream& AIst) {
  AVCodecContext* enc = AOst.EncCtx.get();
  const AVCodecContext* dec = AIst.DecCtx.get();
  if (!enc->sample_rate) enc->sample_rate = dec->sample_rate;
  ChooseSampleRate(enc, AOst.Enc);
  enc->time_base = AVRational{1, enc->sample_rate};
  if (enc->sample_fmt == AV_SAMPLE_FMT_NONE) enc->sample_fmt = dec->sample_fmt;
  ChooseSampleFormat(enc, AOst.Enc);

  if (AOst.AudioChannelsMapped) {
    const int count = enc->ch_layout.nb_channels ? enc->ch_layout.nb_channels : AOst.AudioChannelsMapped;
    ff::av_channel_layout_uninit(&enc->ch_layout);
    ff::av_channel_layout_default(&enc->ch_layout, count);
    if (enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      return {-1, "Unable to find an appropriate channel layout for requested number of channel"};
    for (int i = AOst.AudioChannelsMapped; i < 16; ++i) AOst.AudioChannelsMap[i] = -1;
  } else if (!enc->ch_layout.nb_channels) {
    ff::av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout);
  }
  if (enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    const int count = enc->ch_layout.nb_channels;
    ff::av_channel_layout_uninit(&enc->ch_layout);
    ff::av_channel_layout_default(&enc->ch_layout, count);
  }
  AOst.AudioResample = enc->sample_rate != dec->sample_rate || enc->sample_fmt != dec->sample_fmt ||
                       ff::av_channel_layout_compare(&enc->ch_layout, &dec->ch_layout) != 0 || AFF.AudioSyncMethod > 1;
  AOst.ResampleSampleFmt = dec->sample_fmt;
  AOst.ResampleSampleRate = dec->sample_rate;
  AOst.ResampleChannels = dec->ch_layout.nb_channels;
  return {0, {}};
}

TInitError SetUpVideoEncoder(TCustomFFmpeg& AFF, AVFormatContext* AOc, TOutputStream& AOst, TInputStream& AIst) {
  AVCodecContext* enc = AOst.EncCtx.get();
  const AVCodecContext* dec = AIst.DecCtx.get();
  if (enc->pix_fmt == AV_PIX_FMT_NONE) enc->pix_fmt = dec->pix_fmt;
  ChoosePixelFormat(enc, AOst.Enc);
  if (enc->pix_fmt == AV_PIX_FMT_NONE) return {-1, "Video pixel format is unknown, stream cannot be encoded"};
  if (enc->width == 0 || enc->height == 0) {
    enc->width = dec->width;
    enc->height = dec->height;
  }
  AOst.VideoResample = enc->width != dec->width || enc->height != dec->height || enc->pix_fmt != dec->pix_fmt;
  if (AOst.VideoResample) enc->bits_per_raw_sample = AFF.BitsPerRawSample;
  AOst.ResampleWidth = dec->width;
  AOst.ResampleHeight = dec->height;
  AOst.ResamplePixFmt = dec->pix_fmt;

  if (!AOst.FrameRate.num) AOst.FrameRate = AIst.St->r_frame_rate.num ? AIst.St->r_frame_rate : AVRational{25, 1};
  if (AOst.Enc && AOst.Enc->supported_framerates && !AOst.ForceFps)
    AOst.FrameRate = AOst.Enc->supported_framerates[ff::av_find_nearest_q_idx(AOst.FrameRate, AOst.Enc->supported_framerates)];
  enc->time_base = AVRational{AOst.FrameRate.den, AOst.FrameRate.num};
  enc->framerate = AOst.FrameRate;
  if (av_q2d(enc->time_base) < 0.001 && AFF.VideoSyncMethod != 0 &&
      (AFF.VideoSyncMethod == 1 || (AFF.VideoSyncMethod == -1 && !(AOc->oformat->flags & AVFMT_VARIABLE_FPS))))
    ff::av_log(AOc, AV_LOG_WARNING,
               "Frame rate very high for a muxer not effciciently supporting it.\n"
               "Please consider specifiying a lower framerate, a different muxer or -vsync 2\n");
  for (int64_t& pts : AOst.ForcedKfPts) pts = ff::av_rescale_q(pts, AVRational{1, AV_TIME_BASE}, enc->time_base);

  std::string filterError;
  const int ret = ConfigureVideoFilters(AFF, AIst, AOst, filterError);
  if (ret < 0)
    return {ret, filterError.empty() ? ErrorText("Error opening filters", ret) : "Error opening filters: " + filterError};
  return {0, {}};
}

TInitError SetUpTwoPass(TCustomFFmpeg& AFF, TOutputStream& AOst, int APosition) {
  AVCodecContext* enc = AOst.EncCtx.get();
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return {0, {}};
  std::string name = (AFF.PassLogFileName.empty() ? std::string("ffencoder2pass") : AFF.PassLogFileName) + "-" +
                     std::to_string(APosition) + ".log";
  name.resize(std::min<size_t>(name.size(), 1023));
  if (AOst.Enc && std::strcmp(AOst.Enc->name, "libx264") == 0) {
    AVDictionary* opts = AOst.Opts.release();
    ff::av_dict_set(&opts, "stats", name.c_str(), AV_DICT_DONT_OVERWRITE);
    AOst.Opts.reset(opts);
    return {0, {}};
  }
  if (enc->flags & AV_CODEC_FLAG_PASS2) {
    std::ifstream file(name, std::ios::binary);
    if (!file) return {-1, Fmt("Error reading log file \"%s\" for pass-2 encoding", name.c_str())};
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    enc->stats_in = static_cast<char*>(ff::av_malloc(text.size() + 1));
    if (!enc->stats_in)
      return {AVERROR(ENOMEM),
              Fmt("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str())};
    std::memcpy(enc->stats_in, text.c_str(), text.size() + 1);
  }
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    AOst.Logfile = std::fopen(name.c_str(), "wb");
    if (!AOst.Logfile) return {-1, Fmt("Cannot write log file %s for pass-1 encoding", name.c_str())};
  }
  return {0, {}};
}

TInitError OpenEncoder(TCustomFFmpeg& AFF, TOutputStream& AOst) {
  const TInputStream& ist = *AFF.InputStreams[AOst.SourceIndex];
  AVCodecContext* enc = AOst.EncCtx.get();
  const char* typeName = ff::av_get_media_type_string(enc->codec_type);
  if (!AOst.Enc)
    return {AVERROR(EINVAL), Fmt("Encoder (codec %s) not found for output stream #%d:%d (%s)",
                                 ff::avcodec_get_name(enc->codec_id), AOst.FileIndex, AOst.Index, typeName ? typeName : "unknown")};
  if (ist.DecCtx->subtitle_header) {
    enc->subtitle_header = static_cast<uint8_t*>(ff::av_mallocz(ist.DecCtx->subtitle_header_size + 1));
    if (!enc->subtitle_header) return {AVERROR(ENOMEM), "av_malloc failed"};
    std::memcpy(enc->subtitle_header, ist.DecCtx->subtitle_header, ist.DecCtx->subtitle_header_size);
    enc->subtitle_header_size = ist.DecCtx->subtitle_header_size;
  }
  AVDictionary* opts = AOst.Opts.release();
  if (!ff::av_dict_get(opts, "threads", nullptr, 0)) ff::av_dict_set(&opts, "threads", "auto", 0);
  const int ret = ff::avcodec_open2(enc, AOst.Enc, &opts);
  AOst.Opts.reset(opts);
  if (ret < 0)
    return {AVERROR(EINVAL),
            Fmt("Error while opening encoder for output stream #%d:%d (%s) - maybe incorrect parameters such as "
                "bit_rate, rate, width or height. Please check error log message(reported by FFLogger) to find out "
                "more detail information.",
                AOst.FileIndex, AOst.Index, typeName ? typeName : "unknown")};
  AFF.RegisterEncoder(&AOst);
  CheckExperimental(AFF, AOst.Enc, enc, true);
  ReportLeftOverOptions(AFF, AOst.Opts.get());
  // A bit rate of 0 means none was set (rate control by quality).
  if ((enc->codec_type == AVMEDIA_TYPE_AUDIO || enc->codec_type == AVMEDIA_TYPE_VIDEO) && enc->bit_rate > 0 &&
      enc->bit_rate < 1000)
    FFLogger().Log(&AFF, llWarning, "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
  AFF.ExtraSize += enc->extradata_size;

  if (ff::avcodec_parameters_from_context(AOst.St->codecpar, enc) < 0) return {AVERROR(ENOMEM), "av_malloc failed"};
  AOst.St->time_base = enc->time_base;
  if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
    AOst.St->avg_frame_rate = AOst.FrameRate;
    AOst.St->sample_aspect_ratio = enc->sample_aspect_ratio;
  }
  if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
    AOst.Fifo.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1));
    if (!AOst.Fifo) return {AVERROR(ENOMEM), "av_fifo_alloc failed"};
  }
  return {0, {}};
}

// Bit-stream filters take the stream's final parameters and may change them
// (the muxer must see what they produce).
TInitError InitBitstreamFilters(TOutputStream& AOst) {
  const AVCodecParameters* par = AOst.St->codecpar;
  AVRational tb = AOst.St->time_base;
  for (TBsfPtr& bsf : AOst.BitstreamFilters) {
    if (ff::avcodec_parameters_copy(bsf->par_in, par) < 0) return {AVERROR(ENOMEM), "av_malloc failed"};
    bsf->time_base_in = tb;
    const int ret = ff::av_bsf_init(bsf.get());
    if (ret < 0) return {ret, Fmt("Error initializing bitstream filter: %s", bsf->filter->name)};
    par = bsf->par_out;
    tb = bsf->time_base_out;
  }
  if (!AOst.BitstreamFilters.empty() && ff::avcodec_parameters_copy(AOst.St->codecpar, par) < 0)
    return {AVERROR(ENOMEM), "av_malloc failed"};
  return {0, {}};
}

TInitError Initialise(TCustomFFmpeg& AFF) {
  for (auto& file : AFF.InputFiles)
    if (file->RateEmu)
      for (int i = 0; i < file->NbStreams; ++i) AFF.InputStreams[file->IstIndex + i]->Start = ff::av_gettime();

  const size_t fileCount = AFF.JoinMode ? std::min<size_t>(1, AFF.OutputFiles.size()) : AFF.OutputFiles.size();
  for (size_t i = 0; i < fileCount; ++i) {
    AVFormatContext* oc = AFF.OutputFiles[i]->Ctx;
    if (!oc->nb_streams && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
      ff::av_dump_format(oc, static_cast<int>(i), oc->url, 1);
      return {AVERROR(EINVAL), Fmt("Output file #%zu does not contain any stream", i)};
    }
  }

  const size_t owners = EncoderOwnerCount(AFF);
  for (size_t i = 0; i < owners; ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    if (ost.AttachmentFilename.size() || ost.St->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) continue;
    if (ost.SourceIndex < 0) throw std::logic_error("output stream without a source");
    TInputStream& ist = *AFF.InputStreams[ost.SourceIndex];
    AVFormatContext* oc = AFF.OutputFiles[ost.FileIndex]->Ctx;
    ost.St->disposition = ist.St->disposition;
    ost.EncCtx->bits_per_raw_sample = ist.DecCtx->bits_per_raw_sample;
    ost.EncCtx->chroma_sample_location = ist.DecCtx->chroma_sample_location;

    TInitError result{0, {}};
    if (ost.StreamCopy) {
      result = SetUpCopy(AFF, oc, ost, ist);
    } else {
      if (!ost.Enc) ost.Enc = ff::avcodec_find_encoder(ost.EncCtx->codec_id);
      ist.DecodingNeeded = 1;
      ost.EncodingNeeded = 1;
      switch (ost.EncCtx->codec_type) {
        case AVMEDIA_TYPE_AUDIO: result = SetUpAudioEncoder(AFF, ost, ist); break;
        case AVMEDIA_TYPE_VIDEO: result = SetUpVideoEncoder(AFF, oc, ost, ist); break;
        case AVMEDIA_TYPE_SUBTITLE: ost.EncCtx->time_base = AVRational{1, 1000}; break;
        default: result = {-1, "invalid codec_type of output stream"};
      }
      if (result.Code >= 0) result = SetUpTwoPass(AFF, ost, static_cast<int>(i));
    }
    if (result.Code < 0) return result;
    const AVCodecParameters* par = ost.StreamCopy ? ost.St->codecpar : nullptr;
    if (ost.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      const int w = par ? par->width : ost.EncCtx->width, h = par ? par->height : ost.EncCtx->height;
      AFF.BitBufferSize = std::max(AFF.BitBufferSize, 9 * w * h + 10000);
    }
  }

  // Later joined groups encode through their group-0 twin's encoder: their
  // inputs are decoded and get filter chains of their own.
  for (size_t i = owners; i < AFF.OutputStreams.size(); ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    if (ost.SourceIndex < 0 || ost.StreamCopy || !ost.Shared().EncodingNeeded) continue;
    TInputStream& ist = *AFF.InputStreams[ost.SourceIndex];
    ist.DecodingNeeded = 1;
    ost.EncodingNeeded = 1;
    ost.AudioResample = ost.Shared().AudioResample;
    ost.ResampleSampleFmt = ist.DecCtx->sample_fmt;
    ost.ResampleSampleRate = ist.DecCtx->sample_rate;
    ost.ResampleChannels = ist.DecCtx->ch_layout.nb_channels;
    if (ost.EncCtx->codec_type == AVMEDIA_TYPE_VIDEO) {
      std::string filterError;
      if (const int ret = ConfigureVideoFilters(AFF, ist, ost, filterError); ret < 0)
        return {ret, filterError.empty() ? ErrorText("Error opening filters", ret) : "Error opening filters: " + filterError};
    }
  }

  try {
    AFF.BitBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(AFF.BitBufferSize));
  } catch (const std::bad_alloc&) {
    return {AVERROR(ENOMEM), Fmt("Cannot allocate %d bytes output buffer", AFF.BitBufferSize)};
  }

  for (size_t i = 0; i < owners; ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    if (!ost.EncodingNeeded) continue;
    if (TInitError result = OpenEncoder(AFF, ost); result.Code < 0) return result;
  }
  for (size_t i = 0; i < owners; ++i)
    if (TInitError result = InitBitstreamFilters(*AFF.OutputStreams[i]); result.Code < 0) return result;

  for (size_t i = 0; i < AFF.InputStreams.size(); ++i) {
    std::string error;
    if (const int ret = AFF.OpenInputStream(static_cast<int>(i), error); ret < 0) return {ret, error};
  }

  for (auto& file : AFF.InputFiles) {
    AVFormatContext* ic = file->Ctx.get();
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
      AVProgram* program = ic->programs[p];
      bool allDiscarded = true;
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        if (!AFF.InputStreams[file->IstIndex + program->stream_index[k]]->Discard) allDiscarded = false;
      program->discard = allDiscarded ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    }
  }

  for (size_t i = 0; i < fileCount; ++i) {
    TOutputFile& file = *AFF.OutputFiles[i];
    file.Ctx->interrupt_callback = AFF.WriteInterruptCB();
    AFF.ArmWriteStart();
    AVDictionary* opts = file.Opts.release();
    const int ret = ff::avformat_write_header(file.Ctx, &opts);
    file.Opts.reset(opts);
    if (ret < 0) return {AVERROR(EINVAL), Fmt("Could not write header for output file #%zu (incorrect codec parameters ?)", i)};
  }
  return {0, {}};
}

}  // namespace

const char* MediaTypeTitle(AVMediaType AType) {
  switch (AType) {
    case AVMEDIA_TYPE_VIDEO: return "Video";
    case AVMEDIA_TYPE_AUDIO: return "Audio";
    case AVMEDIA_TYPE_DATA: return "Data";
    case AVMEDIA_TYPE_SUBTITLE: return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT: return "Attachment";
    default: return "Unknown";
  }
}

size_t EncoderOwnerCount(const TCustomFFmpeg& AFF) {
  return AFF.JoinMode ? static_cast<size_t>(AFF.JoinStreamCount) : AFF.OutputStreams.size();
}

int TCustomFFmpeg::TranscodeInit() {
  LastError.clear();
  TInitError result = Initialise(*this);
  DumpStreamMapping();
  if (result.Code < 0) {
    LastError = result.Text;
    if (!LastError.empty()) FFLogger().Log(this, llError, LastError);
    return result.Code;
  }
  bool allRtp = !OutputFiles.empty();
  for (auto& file : OutputFiles) allRtp = allRtp && std::strcmp(file->Ctx->oformat->name, "rtp") == 0;
  if (allRtp) {
    std::vector<AVFormatContext*> contexts;
    for (auto& file : OutputFiles) contexts.push_back(file->Ctx);
    char sdp[2048] = {};
    ff::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
    std::string text = sdp;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    FFLogger().Log(this, llInfo, "SDP:\r\n" + text);
  }
  return 0;
}

void TCustomFFmpeg::DumpStreamMapping() {
  const size_t files = JoinMode ? std::min<size_t>(1, OutputFiles.size()) : OutputFiles.size();
  for (size_t i = 0; i < files; ++i) ff::av_dump_format(OutputFiles[i]->Ctx, static_cast<int>(i), OutputFiles[i]->Ctx->url, 1);
  FFLogger().Log(this, llInfo, "Stream mapping:");
  for (const auto& owned : OutputStreams) {
    const TOutputStream& ost = *owned;
    const int outFile = JoinMode ? 0 : ost.FileIndex;
    if (!ost.AttachmentFilename.empty()) {
      FFLogger().LogFmt(this, llInfo, "  File %s -> Stream #%d:%d", ost.AttachmentFilename.c_str(), outFile, ost.Index);
      continue;
    }
    if (ost.SourceIndex < 0) continue;
    const TInputStream& ist = *InputStreams[ost.SourceIndex];
    std::string line = Fmt("  Stream #%d:%d -> #%d:%d", ist.FileIndex, ist.St->index, outFile, ost.Index);
    if (ost.AudioChannelsMapped) {
      line += " [ch:";
      for (int i = 0; i < ost.AudioChannelsMapped; ++i)
        line += ost.AudioChannelsMap[i] == -1 ? std::string(" M") : Fmt(" %d", ost.AudioChannelsMap[i]);
      line += "]";
    }
    if (ost.SyncIst >= 0 && ost.SyncIst != ost.SourceIndex) {
      const TInputStream& sync = *InputStreams[ost.SyncIst];
      line += Fmt(" [sync #%d:%d]", sync.FileIndex, sync.St->index);
    }
    if (ost.StreamCopy)
      line += " (copy)";
    else
      line += Fmt(" (%s -> %s)", ist.Dec ? ist.Dec->name : "?", ost.Enc ? ost.Enc->name : "?");
    line += Fmt(" (%s)", MediaTypeTitle(ost.St->codecpar->codec_type));
    FFLogger().Log(this, llInfo, line);
  }
}

}  // namespace zv
