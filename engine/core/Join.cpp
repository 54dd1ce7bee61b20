// Joining: every further input gets its own group of output stream records
// writing into the same streams of the one output file.
#include <cstring>
#include <stdexcept>

#include "engine/MediaUtils.h"
#include "engine/core/Outputs.h"

namespace zv::engine {
namespace {

// A group record: the settings of its group-0 twin; encoder and bit-stream
// filters stay with the twin.
std::unique_ptr<OutputStream> CopyForGroup(OutputStream& twin, int fileIndex) {
  // Output stream and encoder context are shared by pointer, so the twin must outlive the copy.
  // The source index is not copied: it keeps its default, which marks the record as free until
  // Connect fills it.
  auto ost = std::make_unique<OutputStream>();
  ost->group0 = &twin;
  ost->fileIndex = fileIndex;
  ost->index = twin.index;
  ost->st = twin.st;
  ost->enc = twin.enc;
  ost->encCtx = twin.encCtx;
  ost->maxFrames = twin.maxFrames;
  ost->frameRate = twin.frameRate;
  ost->forceFps = twin.forceFps;
  ost->topFieldFirst = twin.topFieldFirst;
  ost->frameAspectRatio = twin.frameAspectRatio;
  ost->forcedKfPts = twin.forcedKfPts;
  ost->avFilter = twin.avFilter;
  ost->swsFlags = twin.swsFlags;
  ost->rematrixVolume = twin.rematrixVolume;
  std::copy(std::begin(twin.audioChannelsMap), std::end(twin.audioChannelsMap), ost->audioChannelsMap);
  ost->audioChannelsMapped = twin.audioChannelsMapped;
  ost->streamCopy = twin.streamCopy;
  ost->attachmentFilename = twin.attachmentFilename;
  ost->copyInitialNonkeyframes = twin.copyInitialNonkeyframes;
  AVDictionary* opts = nullptr;
  // The dictionary is duplicated rather than shared, since each record owns its own and frees it.
  ff::av_dict_copy(&opts, twin.opts.get(), 0);
  ost->opts.reset(opts);
  return ost;
}

// The first stream of the group of type that has no source yet.
OutputStream* FirstWithoutSource(Transcoder& task, size_t first, AVMediaType type) {
  // The search begins at the group's first record, so free records of earlier groups are not
  // considered. Among equals the lowest index wins, which makes the order of connecting decide
  // which source goes where.
  for (size_t i = first; i < task.tables.outputStreams.size(); ++i) {
    OutputStream& ost = *task.tables.outputStreams[i];
    if (ost.sourceIndex < 0 && ost.st->codecpar->codec_type == type) return &ost;
  }
  return nullptr;
}

// A missing record or source is passed over silently: a surplus input stream is simply left out,
// and a record left empty is caught by the check in JoinInputFile. Clearing discard marks the
// input stream as wanted.
void Connect(Transcoder& task, OutputStream* ost, int source) {
  if (!ost || source < 0) return;
  ost->sourceIndex = ost->syncIst = source;
  task.tables.inputStreams[source]->discard = 0;
}

// The texts compared here must match those CopyMismatch returns; any other text falls through to
// the size of the codec set-up data.
std::string Describe(const AVCodecParameters* par, const char* givenWhat) {
  const std::string what = givenWhat;
  if (what == "codec") return ff::avcodec_get_name(par->codec_id);
  if (what == "size") return Fmt("%dx%d", par->width, par->height);
  if (what == "pixel format") {
    const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
    return name ? name : "none";
  }
  if (what == "sample format") {
    const char* name = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format));
    return name ? name : "none";
  }
  if (what == "sample rate") return Fmt("%d Hz", par->sample_rate);
  if (what == "channel layout") {
    char layout[64] = {};
    ff::av_channel_layout_describe(&par->ch_layout, layout, sizeof layout);
    return layout;
  }
  return Fmt("%d bytes of codec set-up data", par->extradata_size);
}

// What a stream copy joined after input 0 has that input 0's stream has not:
// packets of another codec, size or format in one stream make a broken file.
const char* CopyMismatch(const AVCodecParameters* first, const AVCodecParameters* other) {
  // Returns the first difference found, or null if the streams can share one output stream. The
  // codec is compared first, because the other values mean little between different codecs.
  if (first->codec_id != other->codec_id) return "codec";
  if (first->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (first->width != other->width || first->height != other->height) return "size";
    if (first->format != other->format) return "pixel format";
  }
  if (first->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (first->sample_rate != other->sample_rate) return "sample rate";
    if (first->format != other->format) return "sample format";
    if (ff::av_channel_layout_compare(&first->ch_layout, &other->ch_layout) != 0) return "channel layout";
  }
  // Sizes are compared before contents, so memcmp stays inside both buffers, and it is not called
  // for empty data, whose pointers may be null.
  if (first->extradata_size != other->extradata_size ||
      (first->extradata_size > 0 && std::memcmp(first->extradata, other->extradata, first->extradata_size) != 0))
    return "codec set-up data";
  return nullptr;
}

}  // namespace

// Adds one group of records for the given input and returns the index of its file record, or -1.
// On failure the records already added stay in the table; JoinInputFiles clears them.
int Transcoder::JoinInputFile(int inputIndex) {
  const OptionsContext& o = tables.opts;
  const int fileIndex = static_cast<int>(tables.outputFiles.size());
  const size_t first = tables.outputStreams.size();
  // With two streams per group, input 1 gets records 2 and 3 and input 2 gets 4 and 5, if file 0
  // begins at 0. The twins are heap objects, so the growing table does not move them.
  for (int i = 0; i < tables.joinStreamCount; ++i)
    tables.outputStreams.push_back(CopyForGroup(*tables.outputStreams[tables.outputFiles[0]->ostIndex + i], fileIndex));

  if (!o.streamMaps.empty()) {
    for (const StreamMap& map : o.streamMaps) {
      // Maps for other inputs are skipped, so once maps are used, an input without a map of its
      // own leaves its group empty and the joining fails.
      if (map.disabled || map.fileIndex != inputIndex) continue;
      const int source = tables.inputFiles[inputIndex]->istIndex + map.streamIndex;
      const AVMediaType type = tables.inputStreams[source]->st->codecpar->codec_type;
      if ((type == AVMEDIA_TYPE_VIDEO && o.videoDisable) || (type == AVMEDIA_TYPE_AUDIO && o.audioDisable) ||
          (type == AVMEDIA_TYPE_SUBTITLE && o.subtitleDisable) || (type == AVMEDIA_TYPE_DATA && o.dataDisable))
        continue;
      if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_DATA &&
          type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_ATTACHMENT) {
        run.lastError = Fmt("Cannot map stream #%d:%d - unsupported type.", map.fileIndex, map.streamIndex);
        return -1;
      }
      Connect(*this, FirstWithoutSource(*this, first, type), source);
    }
  } else {
    // Without maps at most one stream of each of these types is connected, so a group that has two
    // audio streams can be filled only through maps.
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE})
      Connect(*this, FirstWithoutSource(*this, first, type), BestInputStream(*this, inputIndex, type));
  }
  // Every record needs a source; otherwise one output stream would have a gap where this input
  // should play.
  for (size_t i = first; i < tables.outputStreams.size(); ++i)
    if (tables.outputStreams[i]->sourceIndex < 0) {
      run.lastError = "Cannot join files with diffrent steams state";
      return -1;
    }
  for (size_t i = first; i < tables.outputStreams.size(); ++i) {
    const OutputStream& ost = *tables.outputStreams[i];
    // Only copied packets carry the input's own parameters into the output, so re-encoded streams
    // are not compared. Neither are records whose twin has no source, since there is nothing to
    // compare with.
    if (!ost.streamCopy || !ost.group0 || ost.group0->sourceIndex < 0) continue;
    const AVStream* st = tables.inputStreams[ost.sourceIndex]->st;
    const AVCodecParameters* first = tables.inputStreams[ost.group0->sourceIndex]->st->codecpar;
    if (const char* what = CopyMismatch(first, st->codecpar)) {
      run.lastError =
          Fmt("Cannot join %s by stream copy: its stream #%d:%d has %s %s where input #0 has %s; re-encode "
              "it instead of copying (leave out -c copy)",
              tables.inputFiles[inputIndex]->ctx->url, inputIndex, st->index, what,
              Describe(st->codecpar, what).c_str(), Describe(first, what).c_str());
      return -1;
    }
  }

  auto record = std::make_unique<OutputFile>();
  const OutputFile& base = *tables.outputFiles[0];
  // All the file records of a join share this one context, so it must be closed once and not once
  // per record.
  record->ctx = base.ctx;
  record->ostIndex = static_cast<int>(first);
  record->recordingTime = base.recordingTime;
  record->startTime = base.startTime;
  record->limitFilesize = base.limitFilesize;
  AVDictionary* opts = nullptr;
  ff::av_dict_copy(&opts, base.opts.get(), 0);
  record->opts.reset(opts);
  tables.outputFiles.push_back(std::move(record));
  return fileIndex;
}

int Transcoder::JoinInputFiles() {
  if (!tables.joinMode) throw std::logic_error("JoinInputFiles without a joined output");
  // Has to be computed before the loop adds groups: at this point the records from file 0's first
  // one to the table's end are exactly one group.
  tables.joinStreamCount = static_cast<int>(tables.outputStreams.size()) - tables.outputFiles[0]->ostIndex;
  // Starts at 1 because file 0's own records serve as the group of input 0.
  for (int i = 1; i < static_cast<int>(tables.inputFiles.size()); ++i) {
    if (JoinInputFile(i) >= 0) continue;
    // The context is fetched before the tables are cleared, as its pointer is lost with the
    // records. The stream records go first because they point at streams that are freed with the
    // context.
    AVFormatContext* oc = tables.outputFiles[0]->ctx;
    tables.outputStreams.clear();
    tables.outputFiles.clear();
    CloseOutputFile(oc);
    ResetOptionsContext(false);
    tables.joinMode = false;
    tables.joinStreamCount = 0;
    return -1;
  }
  int64_t total = 0;
  // Inputs follow one another, so their durations add up: 60 s, 30 s and an unknown one give 90 s.
  // If none is known, the total becomes -1.
  for (const auto& file : tables.inputFiles)
    if (file->ctx->duration != AV_NOPTS_VALUE) total += file->ctx->duration;
  run.totalDuration = total ? total : -1;
  // Reset only after the last input, because every JoinInputFile call reads the same maps and
  // disable flags.
  ResetOptionsContext(false);
  return 0;
}

}  // namespace zv::engine
