// Metadata and chapters of a new output: maps from the inputs, copies, and
// the values given with -metadata.
#include <climits>
#include <cstdlib>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Outputs.h"
#include "engine/core/StreamSpecifier.h"

namespace zv::engine {
namespace {

// A metadata specifier: g (or empty), s[:stream], c:n, p:n.
struct MetadataTarget {
  // With no specifier text the defaults stand, so an empty specifier means the global metadata.
  char type = 'g';
  // Read for types c and p only; it stays 0 when the text gives no number, so "c" alone means the
  // first chapter.
  int index = 0;
  // Filled for type s only, with what follows "s:"; "s:a:0" leaves "a:0" here, and a plain "s"
  // leaves it empty.
  std::string streamSpecifier;
};

// The result is false in every case, so a check can record the message, log it and leave its
// function in one return statement.
bool Fail(Transcoder& task, const std::string& message) {
  task.run.lastError = message;
  EngineLogger().Log(&task, LogLevel::Fatal, message);
  return false;
}

// The first character picks the type and the rest is read according to it. After g nothing more is
// looked at, while s must be followed by ":" or by the end of the text, so "sv" is refused and
// "s:v" is taken.
bool ParseMetadataTarget(Transcoder& task, const std::string& text, MetadataTarget& target) {
  // Clears what an earlier parse may have left, so a reused target never mixes two specifiers.
  target = MetadataTarget{};
  if (text.empty()) return true;
  target.type = text[0];
  switch (target.type) {
    case 'g':
      return true;
    case 's':
      if (text.size() > 1 && text[1] != ':') return Fail(task, Fmt("Invalid metadata specifier %s.", text.c_str()));
      if (text.size() > 1) target.streamSpecifier = text.substr(2);
      return true;
    case 'c':
    case 'p':
      // strtol gives 0 for text that is not a number and may give a negative one; the range is
      // tested later, in CheckIndex, because the number of chapters or programs is not known here.
      if (text.size() > 1 && text[1] == ':')
        target.index = static_cast<int>(std::strtol(text.c_str() + 2, nullptr, 10));
      return true;
    default:
      return Fail(task, Fmt("Invalid metadata type %s.", text.c_str()));
  }
}

// Must pass before the index is used on the chapters or programs arrays. Indices count from 0, so
// with 3 chapters "c:2" passes and "c:3" fails. Types g and s carry no index and pass.
bool CheckIndex(Transcoder& task, const MetadataTarget& target, unsigned chapters, unsigned programs) {
  // The test for a negative index comes before the cast, which would turn -1 into a huge unsigned
  // number and so print a misleading comparison for anyone changing the order.
  if (target.type == 'c' && (target.index < 0 || static_cast<unsigned>(target.index) >= chapters))
    return Fail(task, Fmt("Invalid %s index %d while processing metadata maps.", "chapter", target.index));
  if (target.type == 'p' && (target.index < 0 || static_cast<unsigned>(target.index) >= programs))
    return Fail(task, Fmt("Invalid %s index %d while processing metadata maps.", "program", target.index));
  return true;
}

// Picks one source dictionary from the input, then copies it to one or several places in the
// output. Keys that the target already holds keep their values, so of two maps that give the same
// key the earlier one wins.
bool CopyMetadata(Transcoder& task, const std::string& outTarget, const std::string& inTarget, AVFormatContext* oc,
                  AVFormatContext* ic) {
  MetadataTarget out, in;
  if (!ParseMetadataTarget(task, outTarget, out) || !ParseMetadataTarget(task, inTarget, in)) return false;
  OptionsContext& o = task.tables.opts;
  // These flags tell CopyChaptersAndMetadata to leave out its automatic copy of the same kind, so
  // the maps have to be applied before it runs. The type of the output side decides, not that of
  // the input side.
  if (out.type == 'g') o.metadataGlobalManual = 1;
  if (out.type == 's') o.metadataStreamsManual = 1;
  if (out.type == 'c') o.metadataChaptersManual = 1;
  if (!CheckIndex(task, in, ic->nb_chapters, ic->nb_programs) ||
      !CheckIndex(task, out, oc->nb_chapters, oc->nb_programs))
    return false;

  // Borrowed from the input context and never freed here; av_dict_copy duplicates the entries. It
  // stays null when the source has no metadata, and then nothing is copied.
  AVDictionary* source = nullptr;
  switch (in.type) {
    case 'g':
      source = ic->metadata;
      break;
    case 'c':
      source = ic->chapters[in.index]->metadata;
      break;
    case 'p':
      source = ic->programs[in.index]->metadata;
      break;
    case 's': {
      bool found = false;
      // The first matching stream is the source and ends the search, even if it has no metadata.
      // The output side below differs: there every matching stream receives the copy.
      for (unsigned i = 0; i < ic->nb_streams && !found; ++i) {
        int match = CheckStreamSpecifier(ic, ic->streams[i], in.streamSpecifier);
        if (match < 0) return Fail(task, ErrorText("check_stream_specifier", match));
        if (match > 0) {
          source = ic->streams[i]->metadata;
          found = true;
        }
      }
      if (!found)
        return Fail(task, Fmt("Stream specifier %s does not match  any streams.", in.streamSpecifier.c_str()));
      break;
    }
  }
  switch (out.type) {
    case 'g':
      ff::av_dict_copy(&oc->metadata, source, AV_DICT_DONT_OVERWRITE);
      break;
    case 'c':
      ff::av_dict_copy(&oc->chapters[out.index]->metadata, source, AV_DICT_DONT_OVERWRITE);
      break;
    case 'p':
      ff::av_dict_copy(&oc->programs[out.index]->metadata, source, AV_DICT_DONT_OVERWRITE);
      break;
    case 's':
      for (unsigned i = 0; i < oc->nb_streams; ++i) {
        int match = CheckStreamSpecifier(oc, oc->streams[i], out.streamSpecifier);
        if (match < 0) return Fail(task, ErrorText("check_stream_specifier", match));
        if (match > 0) ff::av_dict_copy(&oc->streams[i]->metadata, source, AV_DICT_DONT_OVERWRITE);
      }
      break;
  }
  return true;
}

// Chapters that overlap the output's range, shifted to its start.
void CopyChapters(const InputFile& input, const OutputFile& output, AVFormatContext* oc, bool copyMetadata) {
  AVFormatContext* ic = input.ctx.get();
  // The output's start on the input's own time scale, in microseconds, since the input's
  // timestamps were moved by tsOffset.
  const int64_t offset = output.startTime - input.tsOffset;
  for (unsigned i = 0; i < ic->nb_chapters; ++i) {
    const AVChapter* in = ic->chapters[i];
    // Chapter times are in the chapter's own time base, so the range is converted for each one.
    // With an offset of 10 s and a base of 1/1000, start is 10000; a recording time of 3 s makes
    // limit 3000.
    const int64_t start = ff::av_rescale_q(offset, AVRational{1, AV_TIME_BASE}, in->time_base);
    const int64_t limit = output.recordingTime == NoLimit64
                              ? INT64_MAX
                              : ff::av_rescale_q(output.recordingTime, AVRational{1, AV_TIME_BASE}, in->time_base);
    // Chapters that end before the range are skipped. One that ends exactly at start is kept, with
    // a length of zero.
    if (in->end < start) continue;
    // Leaves the loop instead of skipping, which relies on the input listing its chapters by
    // rising start time.
    if (limit != INT64_MAX && in->start > limit + start) break;
    // Zeroed memory matters: av_dict_copy needs the metadata pointer to be null or a real
    // dictionary.
    auto* out = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
    auto** grown =
        static_cast<AVChapter**>(ff::av_realloc_array(oc->chapters, oc->nb_chapters + 1, sizeof(AVChapter*)));
    if (!out || !grown) {
      ff::av_free(out);
      return;
    }
    oc->chapters = grown;
    out->id = in->id;
    out->time_base = in->time_base;
    // Cuts the chapter to the range. With start 10000 and limit 3000, a chapter from 5000 to 15000
    // becomes 0 to 3000.
    out->start = std::max<int64_t>(0, in->start - start);
    out->end = std::min(limit, in->end - start);
    if (copyMetadata) ff::av_dict_copy(&out->metadata, in->metadata, 0);
    oc->chapters[oc->nb_chapters++] = out;
  }
}

}  // namespace

bool ApplyMetadataMaps(Transcoder& task, AVFormatContext* oc) {
  for (const SpecifierOpt<std::string>& map : task.tables.opts.metadataMap) {
    char* rest = nullptr;
    // The value is "file[:specifier]" for the input side. For "0:s:a" the index is 0, rest points
    // at ":s:a", and the input target becomes "s:a"; the output side comes from the option's own
    // specifier.
    const long fileIndex = std::strtol(map.value.c_str(), &rest, 10);
    if (fileIndex < 0) continue;
    if (fileIndex >= static_cast<long>(task.tables.inputFiles.size())) {
      task.run.lastError = Fmt("Invalid input file index %ld while processing metadata maps", fileIndex);
      return false;
    }
    const std::string inTarget = *rest ? rest + 1 : "";
    if (!CopyMetadata(task, map.specifier, inTarget, oc, task.tables.inputFiles[fileIndex]->ctx.get())) return false;
  }
  return true;
}

bool CopyChaptersAndMetadata(Transcoder& task, AVFormatContext* oc, int firstStream) {
  OptionsContext& o = task.tables.opts;
  const int inputs = static_cast<int>(task.tables.inputFiles.size());
  // INT_MAX stands for automatic choice: the first input that has chapters. With two inputs, 1
  // takes the second one, 5 is an error, and a negative value copies no chapters.
  int chaptersFrom = o.chaptersInputFile;
  if (chaptersFrom >= inputs) {
    if (chaptersFrom != INT_MAX) {
      task.run.lastError = Fmt("Invalid input file index %d in chapter mapping.", chaptersFrom);
      return false;
    }
    chaptersFrom = -1;
    for (int i = 0; i < inputs && chaptersFrom < 0; ++i)
      if (task.tables.inputFiles[i]->ctx->nb_chapters) chaptersFrom = i;
  }
  if (chaptersFrom >= 0)
    CopyChapters(*task.tables.inputFiles[chaptersFrom], *task.tables.outputFiles.back(), oc, !o.metadataChaptersManual);

  // Only the first input gives global metadata, and only for keys that are not set yet.
  if (!o.metadataGlobalManual && inputs > 0) {
    ff::av_dict_copy(&oc->metadata, task.tables.inputFiles[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
    // A null value deletes the key: with a limited recording time, the duration tag of the input
    // would no longer fit the output.
    if (o.recordingTime != NoLimit64) ff::av_dict_set(&oc->metadata, "duration", nullptr, 0);
  }
  if (!o.metadataStreamsManual)
    for (size_t i = static_cast<size_t>(firstStream); i < task.tables.outputStreams.size(); ++i) {
      OutputStream& ost = *task.tables.outputStreams[i];
      // A negative index means that there is no input stream to copy from, and it could not be
      // used on inputStreams.
      if (ost.sourceIndex < 0) continue;
      ff::av_dict_copy(&ost.st->metadata, task.tables.inputStreams[ost.sourceIndex]->st->metadata,
                       AV_DICT_DONT_OVERWRITE);
    }
  return true;
}

// Has to run after the automatic copies. It overwrites what they set, and a key removed here would
// come back if they ran later. Entries apply in order, so the last value for a key wins.
bool ApplyMetadataOptions(Transcoder& task, AVFormatContext* oc, int firstStream) {
  for (const SpecifierOpt<std::string>& entry : task.tables.opts.metadata) {
    // Splits at the first "=", so the value may hold more of them: "title=a=b" sets title to
    // "a=b".
    const size_t equals = entry.value.find('=');
    if (equals == std::string::npos) {
      task.run.lastError = Fmt("No \"=\" character in metadata string %s.", entry.value.c_str());
      return false;
    }
    const std::string key = entry.value.substr(0, equals);
    const std::string value = entry.value.substr(equals + 1);
    const char* stored = value.empty() ? nullptr : value.c_str();  // an empty value removes the key
    const std::string& specifier = entry.specifier;
    if (specifier.empty() || specifier[0] == 'g') {
      ff::av_dict_set(&oc->metadata, key.c_str(), stored, 0);
    } else if (specifier[0] == 's') {
      const std::string streamSpecifier = specifier.size() > 2 && specifier[1] == ':' ? specifier.substr(2) : "";
      // The table is read from firstStream to its end, so the streams of the new output must be
      // the last ones in it.
      for (size_t i = static_cast<size_t>(firstStream); i < task.tables.outputStreams.size(); ++i) {
        AVStream* st = task.tables.outputStreams[i]->st;
        int match = CheckStreamSpecifier(oc, st, streamSpecifier);
        if (match < 0) {
          task.run.lastError = ErrorText("check_stream_specifier", match);
          return false;
        }
        if (match > 0) ff::av_dict_set(&st->metadata, key.c_str(), stored, 0);
        EngineLogger().LogFmt(&task, LogLevel::Debug, "ret %d, stream_spec %s", match, streamSpecifier.c_str());
      }
    } else if (specifier[0] == 'c') {
      // "c" and "c:" mean chapter 0, "c:2" means chapter 2. The chapters must already be in the
      // output, or the check below refuses the index.
      const int index = specifier.size() > 2 ? static_cast<int>(std::strtol(specifier.c_str() + 2, nullptr, 10)) : 0;
      if (index < 0 || static_cast<unsigned>(index) >= oc->nb_chapters) {
        task.run.lastError = Fmt("Invalid chapter index %d in metadata specifier.", index);
        return false;
      }
      ff::av_dict_set(&oc->chapters[index]->metadata, key.c_str(), stored, 0);
    } else {
      // Unlike the maps, this option takes no p specifier; it ends here as an error.
      task.run.lastError = Fmt("Invalid metadata specifier %s.", specifier.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace zv::engine
