// Joining: every further input gets its own group of output stream records
// writing into the same streams of the one output file.
#include <cstring>
#include <stdexcept>

#include "FFUtils.h"
#include "Outputs.h"

namespace zv {
namespace {

// A group record: the settings of its group-0 twin; encoder and bit-stream
// filters stay with the twin.
std::unique_ptr<TOutputStream> CopyForGroup(TOutputStream& ATwin, int AFileIndex) {
  auto ost = std::make_unique<TOutputStream>();
  ost->Group0 = &ATwin;
  ost->FileIndex = AFileIndex;
  ost->Index = ATwin.Index;
  ost->St = ATwin.St;
  ost->Enc = ATwin.Enc;
  ost->EncCtx = ATwin.EncCtx;
  ost->MaxFrames = ATwin.MaxFrames;
  ost->FrameRate = ATwin.FrameRate;
  ost->ForceFps = ATwin.ForceFps;
  ost->TopFieldFirst = ATwin.TopFieldFirst;
  ost->FrameAspectRatio = ATwin.FrameAspectRatio;
  ost->ForcedKfPts = ATwin.ForcedKfPts;
  ost->AvFilter = ATwin.AvFilter;
  ost->SwsFlags = ATwin.SwsFlags;
  ost->RematrixVolume = ATwin.RematrixVolume;
  std::copy(std::begin(ATwin.AudioChannelsMap), std::end(ATwin.AudioChannelsMap), ost->AudioChannelsMap);
  ost->AudioChannelsMapped = ATwin.AudioChannelsMapped;
  ost->StreamCopy = ATwin.StreamCopy;
  ost->AttachmentFilename = ATwin.AttachmentFilename;
  ost->CopyInitialNonkeyframes = ATwin.CopyInitialNonkeyframes;
  AVDictionary* opts = nullptr;
  ff::av_dict_copy(&opts, ATwin.Opts.get(), 0);
  ost->Opts.reset(opts);
  return ost;
}

// The first stream of the group of AType that has no source yet.
TOutputStream* FirstWithoutSource(TCustomFFmpeg& AFF, size_t AFirst, AVMediaType AType) {
  for (size_t i = AFirst; i < AFF.OutputStreams.size(); ++i) {
    TOutputStream& ost = *AFF.OutputStreams[i];
    if (ost.SourceIndex < 0 && ost.St->codecpar->codec_type == AType) return &ost;
  }
  return nullptr;
}

void Connect(TCustomFFmpeg& AFF, TOutputStream* AOst, int ASource) {
  if (!AOst || ASource < 0) return;
  AOst->SourceIndex = AOst->SyncIst = ASource;
  AFF.InputStreams[ASource]->Discard = 0;
}

std::string Describe(const AVCodecParameters* APar, const char* AWhat) {
  const std::string what = AWhat;
  if (what == "codec") return ff::avcodec_get_name(APar->codec_id);
  if (what == "size") return Fmt("%dx%d", APar->width, APar->height);
  if (what == "pixel format") {
    const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(APar->format));
    return name ? name : "none";
  }
  if (what == "sample format") {
    const char* name = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(APar->format));
    return name ? name : "none";
  }
  if (what == "sample rate") return Fmt("%d Hz", APar->sample_rate);
  if (what == "channel layout") {
    char layout[64] = {};
    ff::av_channel_layout_describe(&APar->ch_layout, layout, sizeof layout);
    return layout;
  }
  return Fmt("%d bytes of codec set-up data", APar->extradata_size);
}

// What a stream copy joined after input 0 has that input 0's stream has not:
// packets of another codec, size or format in one stream make a broken file.
const char* CopyMismatch(const AVCodecParameters* AFirst, const AVCodecParameters* AOther) {
  if (AFirst->codec_id != AOther->codec_id) return "codec";
  if (AFirst->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (AFirst->width != AOther->width || AFirst->height != AOther->height) return "size";
    if (AFirst->format != AOther->format) return "pixel format";
  }
  if (AFirst->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (AFirst->sample_rate != AOther->sample_rate) return "sample rate";
    if (AFirst->format != AOther->format) return "sample format";
    if (ff::av_channel_layout_compare(&AFirst->ch_layout, &AOther->ch_layout) != 0) return "channel layout";
  }
  if (AFirst->extradata_size != AOther->extradata_size ||
      (AFirst->extradata_size > 0 && std::memcmp(AFirst->extradata, AOther->extradata, AFirst->extradata_size) != 0))
    return "codec set-up data";
  return nullptr;
}

}  // namespace

int TCustomFFmpeg::JoinInputFile(int AInputIndex) {
  const TOptionsContext& o = Opts;
  const int fileIndex = static_cast<int>(OutputFiles.size());
  const size_t first = OutputStreams.size();
  for (int i = 0; i < JoinStreamCount; ++i)
    OutputStreams.push_back(CopyForGroup(*OutputStreams[OutputFiles[0]->OstIndex + i], fileIndex));

  if (!o.StreamMaps.empty()) {
    for (const TStreamMap& map : o.StreamMaps) {
      if (map.Disabled || map.FileIndex != AInputIndex) continue;
      const int source = InputFiles[AInputIndex]->IstIndex + map.StreamIndex;
      const AVMediaType type = InputStreams[source]->St->codecpar->codec_type;
      if ((type == AVMEDIA_TYPE_VIDEO && o.VideoDisable) || (type == AVMEDIA_TYPE_AUDIO && o.AudioDisable) ||
          (type == AVMEDIA_TYPE_SUBTITLE && o.SubtitleDisable) || (type == AVMEDIA_TYPE_DATA && o.DataDisable))
        continue;
      if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_DATA &&
          type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_ATTACHMENT) {
        LastError = Fmt("Cannot map stream #%d:%d - unsupported type.", map.FileIndex, map.StreamIndex);
        return -1;
      }
      Connect(*this, FirstWithoutSource(*this, first, type), source);
    }
  } else {
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE})
      Connect(*this, FirstWithoutSource(*this, first, type), BestInputStream(*this, AInputIndex, type));
  }
  for (size_t i = first; i < OutputStreams.size(); ++i)
    if (OutputStreams[i]->SourceIndex < 0) {
      LastError = "Cannot join files with diffrent steams state";
      return -1;
    }
  for (size_t i = first; i < OutputStreams.size(); ++i) {
    const TOutputStream& ost = *OutputStreams[i];
    if (!ost.StreamCopy || !ost.Group0 || ost.Group0->SourceIndex < 0) continue;
    const AVStream* st = InputStreams[ost.SourceIndex]->St;
    const AVCodecParameters* first = InputStreams[ost.Group0->SourceIndex]->St->codecpar;
    if (const char* what = CopyMismatch(first, st->codecpar)) {
      LastError = Fmt("Cannot join %s by stream copy: its stream #%d:%d has %s %s where input #0 has %s; re-encode "
                      "it instead of copying (leave out -c copy)",
                      InputFiles[AInputIndex]->Ctx->url, AInputIndex, st->index, what,
                      Describe(st->codecpar, what).c_str(), Describe(first, what).c_str());
      return -1;
    }
  }

  auto record = std::make_unique<TOutputFile>();
  const TOutputFile& base = *OutputFiles[0];
  record->Ctx = base.Ctx;
  record->OstIndex = static_cast<int>(first);
  record->RecordingTime = base.RecordingTime;
  record->StartTime = base.StartTime;
  record->LimitFilesize = base.LimitFilesize;
  AVDictionary* opts = nullptr;
  ff::av_dict_copy(&opts, base.Opts.get(), 0);
  record->Opts.reset(opts);
  OutputFiles.push_back(std::move(record));
  return fileIndex;
}

int TCustomFFmpeg::JoinInputFiles() {
  if (!JoinMode) throw std::logic_error("JoinInputFiles without a joined output");
  JoinStreamCount = static_cast<int>(OutputStreams.size()) - OutputFiles[0]->OstIndex;
  for (int i = 1; i < static_cast<int>(InputFiles.size()); ++i) {
    if (JoinInputFile(i) >= 0) continue;
    AVFormatContext* oc = OutputFiles[0]->Ctx;
    OutputStreams.clear();
    OutputFiles.clear();
    CloseOutputFile(oc);
    ResetOptionsContext(false);
    JoinMode = false;
    JoinStreamCount = 0;
    return -1;
  }
  int64_t total = 0;
  for (const auto& file : InputFiles)
    if (file->Ctx->duration != AV_NOPTS_VALUE) total += file->Ctx->duration;
  TotalDuration = total ? total : -1;
  ResetOptionsContext(false);
  return 0;
}

}  // namespace zv
