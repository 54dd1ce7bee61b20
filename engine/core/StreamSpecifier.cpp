#include "StreamSpecifier.h"

#include <cstdlib>

#include "FFUtils.h"
#include "FFmpeg.h"

namespace zv {
namespace {

bool ParseIndex(const char* AText, long& AValue, const char** AEnd) {
  if (*AText < '0' || *AText > '9') return false;
  char* end;
  AValue = std::strtol(AText, &end, 10);
  *AEnd = end;
  return true;
}

AVMediaType TypeOfLetter(char ALetter) {
  switch (ALetter) {
    case 'v': return AVMEDIA_TYPE_VIDEO;
    case 'a': return AVMEDIA_TYPE_AUDIO;
    case 's': return AVMEDIA_TYPE_SUBTITLE;
    case 'd': return AVMEDIA_TYPE_DATA;
    case 't': return AVMEDIA_TYPE_ATTACHMENT;
    default: return AVMEDIA_TYPE_UNKNOWN;
  }
}

int Invalid(const std::string& ASpecifier) {
  ff::av_log(nullptr, AV_LOG_ERROR, "Invalid stream specifier: \"%s\"\n", ASpecifier.c_str());
  return AVERROR(EINVAL);
}

}  // namespace

int CheckStreamSpecifier(AVFormatContext* AContext, AVStream* AStream, const std::string& ASpecifier) {
  const char* specifier = ASpecifier.c_str();
  const char* end = nullptr;
  long number;
  if (!*specifier) return 1;
  if (ParseIndex(specifier, number, &end)) {
    if (*end) return Invalid(ASpecifier);
    return AStream->index == number;
  }
  if (AVMediaType type = TypeOfLetter(*specifier); type != AVMEDIA_TYPE_UNKNOWN) {
    if (specifier[1] == 0) return AStream->codecpar->codec_type == type;
    if (specifier[1] != ':' || !ParseIndex(specifier + 2, number, &end) || *end) return Invalid(ASpecifier);
    if (AStream->codecpar->codec_type != type) return 0;
    long seen = 0;
    for (unsigned i = 0; i < AContext->nb_streams; ++i) {
      if (AContext->streams[i]->codecpar->codec_type != type) continue;
      if (seen++ == number) return AContext->streams[i] == AStream;
    }
    return 0;
  }
  if (specifier[0] == 'p' && specifier[1] == ':') {
    long programId;
    if (!ParseIndex(specifier + 2, programId, &end)) return Invalid(ASpecifier);
    long position = -1;
    if (*end) {
      if (*end != ':' || !ParseIndex(end + 1, position, &end) || *end) return Invalid(ASpecifier);
    }
    for (unsigned i = 0; i < AContext->nb_programs; ++i) {
      const AVProgram* program = AContext->programs[i];
      if (program->id != programId) continue;
      if (position >= 0)
        return position < static_cast<long>(program->nb_stream_indexes) &&
               program->stream_index[position] == static_cast<unsigned>(AStream->index);
      for (unsigned j = 0; j < program->nb_stream_indexes; ++j)
        if (program->stream_index[j] == static_cast<unsigned>(AStream->index)) return 1;
    }
    return 0;
  }
  return Invalid(ASpecifier);
}

template <typename T>
const T* MatchPerStreamOpt(TCustomFFmpeg& AFF, AVFormatContext* AContext, AVStream* AStream,
                           const TSpecifierList<T>& AList) {
  const T* found = nullptr;
  for (const TSpecifierOpt<T>& entry : AList) {
    int match = CheckStreamSpecifier(AContext, AStream, entry.Specifier);
    if (match < 0) AFF.RaiseOptionError(ErrorText("check_stream_specifier", match));
    if (match > 0) found = &entry.Value;
  }
  return found;
}

template const std::string* MatchPerStreamOpt(TCustomFFmpeg&, AVFormatContext*, AVStream*,
                                              const TSpecifierList<std::string>&);
template const int* MatchPerStreamOpt(TCustomFFmpeg&, AVFormatContext*, AVStream*, const TSpecifierList<int>&);
template const int64_t* MatchPerStreamOpt(TCustomFFmpeg&, AVFormatContext*, AVStream*,
                                          const TSpecifierList<int64_t>&);
template const float* MatchPerStreamOpt(TCustomFFmpeg&, AVFormatContext*, AVStream*, const TSpecifierList<float>&);
template const double* MatchPerStreamOpt(TCustomFFmpeg&, AVFormatContext*, AVStream*,
                                         const TSpecifierList<double>&);

TDictionaryPtr FilterCodecOpts(TCustomFFmpeg& AFF, AVDictionary* ACodecOpts, AVCodecID ACodecId,
                               AVFormatContext* AContext, AVStream* AStream, const AVCodec* ACodec) {
  AVDictionary* result = nullptr;
  if (!ACodec)
    ACodec = AContext->oformat ? ff::avcodec_find_encoder(ACodecId) : ff::avcodec_find_decoder(ACodecId);
  int flags = AContext->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
  char prefix = 0;
  switch (AStream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: prefix = 'v'; flags |= AV_OPT_FLAG_VIDEO_PARAM; break;
    case AVMEDIA_TYPE_AUDIO: prefix = 'a'; flags |= AV_OPT_FLAG_AUDIO_PARAM; break;
    case AVMEDIA_TYPE_SUBTITLE: prefix = 's'; flags |= AV_OPT_FLAG_SUBTITLE_PARAM; break;
    default: break;
  }
  const AVClass* codecClass = ff::avcodec_get_class();
  const AVClass* privateClass = ACodec ? ACodec->priv_class : nullptr;
  auto known = [&](const char* AName) {
    return ff::av_opt_find(&codecClass, AName, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) ||
           (privateClass && ff::av_opt_find(&privateClass, AName, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ));
  };
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = ff::av_dict_get(ACodecOpts, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    std::string name = entry->key;
    if (size_t colon = name.find(':'); colon != std::string::npos) {
      int match = CheckStreamSpecifier(AContext, AStream, name.substr(colon + 1));
      if (match < 0) AFF.RaiseOptionError(ErrorText("check_stream_specifier", match));
      if (match == 0) continue;
      name.resize(colon);
    }
    if (known(name.c_str()))
      ff::av_dict_set(&result, name.c_str(), entry->value, 0);
    else if (prefix && name[0] == prefix && known(name.c_str() + 1))
      ff::av_dict_set(&result, name.c_str() + 1, entry->value, 0);
  }
  return TDictionaryPtr(result);
}

void ReportLeftOverOptions(TCustomFFmpeg& AFF, AVDictionary* ADict) {
  const AVDictionaryEntry* entry = ff::av_dict_get(ADict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  if (!entry) return;
  const std::string message = Fmt("Option %s not found.", entry->key);
  if (AFF.StopOnOptionError) AFF.RaiseOptionError(message);
  AFF.LastError = message;
}

}  // namespace zv
