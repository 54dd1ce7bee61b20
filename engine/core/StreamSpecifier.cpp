/*
 * Decides which streams of a file an option applies to, from the specifier text written with it.
 * CheckStreamSpecifier parses that text by its first character and answers 1, 0 or a negative
 * error code. MatchPerStreamOpt and FilterCodecOpts put their entries through it one by one and
 * raise an option error through the task when the answer is negative.
 */
#include "engine/core/StreamSpecifier.h"

#include <cstdlib>

#include "engine/MediaUtils.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

// The digit test comes first because strtol alone would also take leading blanks and a sign; value
// is therefore never negative. givenEnd points behind the last digit and is set only on success:
// "3:0" gives 3 and an end at ":".
bool ParseIndex(const char* text, long& value, const char** givenEnd) {
  if (*text < '0' || *text > '9') return false;
  char* end;
  value = std::strtol(text, &end, 10);
  *givenEnd = end;
  return true;
}

AVMediaType TypeOfLetter(char letter) {
  switch (letter) {
    case 'v':
      return AVMEDIA_TYPE_VIDEO;
    case 'a':
      return AVMEDIA_TYPE_AUDIO;
    case 's':
      return AVMEDIA_TYPE_SUBTITLE;
    case 'd':
      return AVMEDIA_TYPE_DATA;
    case 't':
      return AVMEDIA_TYPE_ATTACHMENT;
    default:
      return AVMEDIA_TYPE_UNKNOWN;
  }
}

int Invalid(const std::string& specifier) {
  ff::av_log(nullptr, AV_LOG_ERROR, "Invalid stream specifier: \"%s\"\n", specifier.c_str());
  return AVERROR(EINVAL);
}

}  // namespace

int CheckStreamSpecifier(AVFormatContext* context, AVStream* stream, const std::string& givenSpecifier) {
  const char* specifier = givenSpecifier.c_str();
  const char* end = nullptr;
  long number;
  if (!*specifier) return 1;
  if (ParseIndex(specifier, number, &end)) {
    if (*end) return Invalid(givenSpecifier);
    return stream->index == number;
  }
  if (AVMediaType type = TypeOfLetter(*specifier); type != AVMEDIA_TYPE_UNKNOWN) {
    if (specifier[1] == 0) return stream->codecpar->codec_type == type;
    // The text behind "a:" must be digits to the end; "a:" and "a:1x" are both rejected, whatever
    // type the stream has.
    if (specifier[1] != ':' || !ParseIndex(specifier + 2, number, &end) || *end) return Invalid(givenSpecifier);
    if (stream->codecpar->codec_type != type) return 0;
    // Positions count within one type from 0. In a file with video, audio, audio, "a:1" passes
    // over stream 0, counts stream 1 as 0 and settles on stream 2. A position beyond the last such
    // stream is no match, not an error.
    long seen = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      if (context->streams[i]->codecpar->codec_type != type) continue;
      if (seen++ == number) return context->streams[i] == stream;
    }
    return 0;
  }
  if (specifier[0] == 'p' && specifier[1] == ':') {
    long programId;
    if (!ParseIndex(specifier + 2, programId, &end)) return Invalid(givenSpecifier);
    long position = -1;
    if (*end) {
      // end + 1 is taken before ParseIndex moves end, so the final test looks behind the second
      // number.
      if (*end != ':' || !ParseIndex(end + 1, position, &end) || *end) return Invalid(givenSpecifier);
    }
    for (unsigned i = 0; i < context->nb_programs; ++i) {
      const AVProgram* program = context->programs[i];
      if (program->id != programId) continue;
      if (position >= 0)
        return position < static_cast<long>(program->nb_stream_indexes) &&
               program->stream_index[position] == static_cast<unsigned>(stream->index);
      for (unsigned j = 0; j < program->nb_stream_indexes; ++j)
        if (program->stream_index[j] == static_cast<unsigned>(stream->index)) return 1;
    }
    return 0;
  }
  return Invalid(givenSpecifier);
}

template <typename T>
const T* MatchPerStreamOpt(Transcoder& task, AVFormatContext* context, AVStream* stream, const SpecifierList<T>& list) {
  const T* found = nullptr;
  for (const SpecifierOpt<T>& entry : list) {
    int match = CheckStreamSpecifier(context, stream, entry.specifier);
    if (match < 0) task.RaiseOptionError(ErrorText("check_stream_specifier", match));
    if (match > 0) found = &entry.value;
  }
  return found;
}

// The template's body is in this source file, so a type used elsewhere needs an instantiation here
// or the program does not link.
template const std::string* MatchPerStreamOpt(Transcoder&, AVFormatContext*, AVStream*,
                                              const SpecifierList<std::string>&);
template const int* MatchPerStreamOpt(Transcoder&, AVFormatContext*, AVStream*, const SpecifierList<int>&);
template const int64_t* MatchPerStreamOpt(Transcoder&, AVFormatContext*, AVStream*, const SpecifierList<int64_t>&);
template const float* MatchPerStreamOpt(Transcoder&, AVFormatContext*, AVStream*, const SpecifierList<float>&);
template const double* MatchPerStreamOpt(Transcoder&, AVFormatContext*, AVStream*, const SpecifierList<double>&);

DictionaryPtr FilterCodecOpts(Transcoder& task, AVDictionary* codecOpts, AVCodecID codecId, AVFormatContext* context,
                              AVStream* stream, const AVCodec* codec, std::set<std::string>* taken) {
  AVDictionary* result = nullptr;
  if (!codec) codec = context->oformat ? ff::avcodec_find_encoder(codecId) : ff::avcodec_find_decoder(codecId);
  int flags = context->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
  char prefix = 0;
  switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      prefix = 'v';
      flags |= AV_OPT_FLAG_VIDEO_PARAM;
      break;
    case AVMEDIA_TYPE_AUDIO:
      prefix = 'a';
      flags |= AV_OPT_FLAG_AUDIO_PARAM;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      prefix = 's';
      flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
      break;
    default:
      break;
  }
  const AVClass* codecClass = ff::avcodec_get_class();
  const AVClass* privateClass = codec ? codec->priv_class : nullptr;
  // The classes are searched without a codec context, so the address of the class pointer stands
  // for the object. av_opt_find wants all the flags set on an option, so an audio-only option is
  // unknown for a video stream.
  auto known = [&](const char* name) {
    return ff::av_opt_find(&codecClass, name, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) ||
           (privateClass && ff::av_opt_find(&privateClass, name, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ));
  };
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = ff::av_dict_get(codecOpts, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    std::string name = entry->key;
    // Only the first colon splits: "b:v:0" becomes the name "b" and the specifier "v:0".
    if (size_t colon = name.find(':'); colon != std::string::npos) {
      int match = CheckStreamSpecifier(context, stream, name.substr(colon + 1));
      if (match < 0) task.RaiseOptionError(ErrorText("check_stream_specifier", match));
      if (match == 0) continue;
      name.resize(colon);
    }
    // The full name goes first, so an option that merely begins with the prefix letter is not cut.
    // On a video stream "vb" is stored as "b" only if "vb" itself is unknown.
    if (known(name.c_str()))
      ff::av_dict_set(&result, name.c_str(), entry->value, 0);
    else if (prefix && name[0] == prefix && known(name.c_str() + 1))
      ff::av_dict_set(&result, name.c_str() + 1, entry->value, 0);
    else
      continue;
    // A prefix letter is still on the name here; it is taken off only for the result.
    if (taken) taken->insert(name);
  }
  return DictionaryPtr(result);
}

void ReportLeftOverOptions(Transcoder& task, AVDictionary* dict) {
  const AVDictionaryEntry* entry = ff::av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  if (!entry) return;
  const std::string message = Fmt("Option %s not found.", entry->key);
  if (task.run.stopOnOptionError) task.RaiseOptionError(message);
  task.run.lastError = message;
}

}  // namespace zv::engine
