// Metadata and chapters of a new output: maps from the inputs, copies, and
// the values given with -metadata.
#include <climits>
#include <cstdlib>

#include "FFLog.h"
#include "FFUtils.h"
#include "Outputs.h"
#include "StreamSpecifier.h"

namespace zv {
namespace {

// A metadata specifier: g (or empty), s[:stream], c:n, p:n.
struct TMetaSpec {
  char Type = 'g';
  int Index = 0;
  std::string StreamSpec;
};

bool Fail(TCustomFFmpeg& AFF, const std::string& AMessage) {
  AFF.LastError = AMessage;
  FFLogger().Log(&AFF, llFatal, AMessage);
  return false;
}

bool ParseMetaSpec(TCustomFFmpeg& AFF, const std::string& AText, TMetaSpec& ASpec) {
  ASpec = TMetaSpec{};
  if (AText.empty()) return true;
  ASpec.Type = AText[0];
  switch (ASpec.Type) {
    case 'g':
      return true;
    case 's':
      if (AText.size() > 1 && AText[1] != ':') return Fail(AFF, Fmt("Invalid metadata specifier %s.", AText.c_str()));
      if (AText.size() > 1) ASpec.StreamSpec = AText.substr(2);
      return true;
    case 'c':
    case 'p':
      if (AText.size() > 1 && AText[1] == ':') ASpec.Index = static_cast<int>(std::strtol(AText.c_str() + 2, nullptr, 10));
      return true;
    default:
      return Fail(AFF, Fmt("Invalid metadata type %s.", AText.c_str()));
  }
}

bool CheckIndex(TCustomFFmpeg& AFF, const TMetaSpec& ASpec, unsigned AChapters, unsigned APrograms) {
  if (ASpec.Type == 'c' && (ASpec.Index < 0 || static_cast<unsigned>(ASpec.Index) >= AChapters))
    return Fail(AFF, Fmt("Invalid %s index %d while processing metadata maps.", "chapter", ASpec.Index));
  if (ASpec.Type == 'p' && (ASpec.Index < 0 || static_cast<unsigned>(ASpec.Index) >= APrograms))
    return Fail(AFF, Fmt("Invalid %s index %d while processing metadata maps.", "program", ASpec.Index));
  return true;
}

bool CopyMetadata(TCustomFFmpeg& AFF, const std::string& AOutSpec, const std::string& AInSpec, AVFormatContext* AOc,
                  AVFormatContext* AIc) {
  TMetaSpec out, in;
  if (!ParseMetaSpec(AFF, AOutSpec, out) || !ParseMetaSpec(AFF, AInSpec, in)) return false;
  TOptionsContext& o = AFF.Opts;
  if (out.Type == 'g') o.MetadataGlobalManual = 1;
  if (out.Type == 's') o.MetadataStreamsManual = 1;
  if (out.Type == 'c') o.MetadataChaptersManual = 1;
  if (!CheckIndex(AFF, in, AIc->nb_chapters, AIc->nb_programs) || !CheckIndex(AFF, out, AOc->nb_chapters, AOc->nb_programs))
    return false;

  AVDictionary* source = nullptr;
  switch (in.Type) {
    case 'g': source = AIc->metadata; break;
    case 'c': source = AIc->chapters[in.Index]->metadata; break;
    case 'p': source = AIc->programs[in.Index]->metadata; break;
    case 's': {
      bool found = false;
      for (unsigned i = 0; i < AIc->nb_streams && !found; ++i) {
        int match = CheckStreamSpecifier(AIc, AIc->streams[i], in.StreamSpec);
        if (match < 0) return Fail(AFF, ErrorText("check_stream_specifier", match));
        if (match > 0) {
          source = AIc->streams[i]->metadata;
          found = true;
        }
      }
      if (!found) return Fail(AFF, Fmt("Stream specifier %s does not match  any streams.", in.StreamSpec.c_str()));
      break;
    }
  }
  switch (out.Type) {
    case 'g': ff::av_dict_copy(&AOc->metadata, source, AV_DICT_DONT_OVERWRITE); break;
    case 'c': ff::av_dict_copy(&AOc->chapters[out.Index]->metadata, source, AV_DICT_DONT_OVERWRITE); break;
    case 'p': ff::av_dict_copy(&AOc->programs[out.Index]->metadata, source, AV_DICT_DONT_OVERWRITE); break;
    case 's':
      for (unsigned i = 0; i < AOc->nb_streams; ++i) {
        int match = CheckStreamSpecifier(AOc, AOc->streams[i], out.StreamSpec);
        if (match < 0) return Fail(AFF, ErrorText("check_stream_specifier", match));
        if (match > 0) ff::av_dict_copy(&AOc->streams[i]->metadata, source, AV_DICT_DONT_OVERWRITE);
      }
      break;
  }
  return true;
}

// Chapters that overlap the output's range, shifted to its start.
void CopyChapters(const TInputFile& AInput, const TOutputFile& AOutput, AVFormatContext* AOc, bool ACopyMetadata) {
  AVFormatContext* ic = AInput.Ctx.get();
  const int64_t offset = AOutput.StartTime - AInput.TsOffset;
  for (unsigned i = 0; i < ic->nb_chapters; ++i) {
    const AVChapter* in = ic->chapters[i];
    const int64_t start = ff::av_rescale_q(offset, AVRational{1, AV_TIME_BASE}, in->time_base);
    const int64_t limit = AOutput.RecordingTime == NoLimit64
                              ? INT64_MAX
                              : ff::av_rescale_q(AOutput.RecordingTime, AVRational{1, AV_TIME_BASE}, in->time_base);
    if (in->end < start) continue;
    if (limit != INT64_MAX && in->start > limit + start) break;
    auto* out = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
    auto** grown = static_cast<AVChapter**>(ff::av_realloc_array(AOc->chapters, AOc->nb_chapters + 1, sizeof(AVChapter*)));
    if (!out || !grown) {
      ff::av_free(out);
      return;
    }
    AOc->chapters = grown;
    out->id = in->id;
    out->time_base = in->time_base;
    out->start = std::max<int64_t>(0, in->start - start);
    out->end = std::min(limit, in->end - start);
    if (ACopyMetadata) ff::av_dict_copy(&out->metadata, in->metadata, 0);
    AOc->chapters[AOc->nb_chapters++] = out;
  }
}

}  // namespace

bool ApplyMetadataMaps(TCustomFFmpeg& AFF, AVFormatContext* AOc) {
  for (const TSpecifierOpt<std::string>& map : AFF.Opts.MetadataMap) {
    char* rest = nullptr;
    const long fileIndex = std::strtol(map.Value.c_str(), &rest, 10);
    if (fileIndex < 0) continue;
    if (fileIndex >= static_cast<long>(AFF.InputFiles.size())) {
      AFF.LastError = Fmt("Invalid input file index %ld while processing metadata maps", fileIndex);
      return false;
    }
    const std::string inSpec = *rest ? rest + 1 : "";
    if (!CopyMetadata(AFF, map.Specifier, inSpec, AOc, AFF.InputFiles[fileIndex]->Ctx.get())) return false;
  }
  return true;
}

bool CopyChaptersAndMetadata(TCustomFFmpeg& AFF, AVFormatContext* AOc, int AFirstStream) {
  TOptionsContext& o = AFF.Opts;
  const int inputs = static_cast<int>(AFF.InputFiles.size());
  int chaptersFrom = o.ChaptersInputFile;
  if (chaptersFrom >= inputs) {
    if (chaptersFrom != INT_MAX) {
      AFF.LastError = Fmt("Invalid input file index %d in chapter mapping.", chaptersFrom);
      return false;
    }
    chaptersFrom = -1;
    for (int i = 0; i < inputs && chaptersFrom < 0; ++i)
      if (AFF.InputFiles[i]->Ctx->nb_chapters) chaptersFrom = i;
  }
  if (chaptersFrom >= 0)
    CopyChapters(*AFF.InputFiles[chaptersFrom], *AFF.OutputFiles.back(), AOc, !o.MetadataChaptersManual);

  if (!o.MetadataGlobalManual && inputs > 0) {
    ff::av_dict_copy(&AOc->metadata, AFF.InputFiles[0]->Ctx->metadata, AV_DICT_DONT_OVERWRITE);
    if (o.RecordingTime != NoLimit64) ff::av_dict_set(&AOc->metadata, "duration", nullptr, 0);
  }
  if (!o.MetadataStreamsManual)
    for (size_t i = static_cast<size_t>(AFirstStream); i < AFF.OutputStreams.size(); ++i) {
      TOutputStream& ost = *AFF.OutputStreams[i];
      if (ost.SourceIndex < 0) continue;
      ff::av_dict_copy(&ost.St->metadata, AFF.InputStreams[ost.SourceIndex]->St->metadata, AV_DICT_DONT_OVERWRITE);
    }
  return true;
}

bool ApplyMetadataOptions(TCustomFFmpeg& AFF, AVFormatContext* AOc, int AFirstStream) {
  for (const TSpecifierOpt<std::string>& entry : AFF.Opts.Metadata) {
    const size_t equals = entry.Value.find('=');
    if (equals == std::string::npos) {
      AFF.LastError = Fmt("No \"=\" character in metadata string %s.", entry.Value.c_str());
      return false;
    }
    const std::string key = entry.Value.substr(0, equals);
    const std::string value = entry.Value.substr(equals + 1);
    const char* stored = value.empty() ? nullptr : value.c_str();  // an empty value removes the key
    const std::string& specifier = entry.Specifier;
    if (specifier.empty() || specifier[0] == 'g') {
      ff::av_dict_set(&AOc->metadata, key.c_str(), stored, 0);
    } else if (specifier[0] == 's') {
      const std::string streamSpec = specifier.size() > 2 && specifier[1] == ':' ? specifier.substr(2) : "";
      for (size_t i = static_cast<size_t>(AFirstStream); i < AFF.OutputStreams.size(); ++i) {
        AVStream* st = AFF.OutputStreams[i]->St;
        int match = CheckStreamSpecifier(AOc, st, streamSpec);
        if (match < 0) {
          AFF.LastError = ErrorText("check_stream_specifier", match);
          return false;
        }
        if (match > 0) ff::av_dict_set(&st->metadata, key.c_str(), stored, 0);
        FFLogger().LogFmt(&AFF, llDebug, "ret %d, stream_spec %s", match, streamSpec.c_str());
      }
    } else if (specifier[0] == 'c') {
      const int index = specifier.size() > 2 ? static_cast<int>(std::strtol(specifier.c_str() + 2, nullptr, 10)) : 0;
      if (index < 0 || static_cast<unsigned>(index) >= AOc->nb_chapters) {
        AFF.LastError = Fmt("Invalid chapter index %d in metadata specifier.", index);
        return false;
      }
      ff::av_dict_set(&AOc->chapters[index]->metadata, key.c_str(), stored, 0);
    } else {
      AFF.LastError = Fmt("Invalid metadata specifier %s.", specifier.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace zv
