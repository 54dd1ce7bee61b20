// Stream specifiers ("", "1", "v", "a:1", "p:3", "p:3:0") and the per-stream
// lookups and codec-option filtering built on them.
#pragma once

#include <set>
#include <string>

#include "engine/MediaHandles.h"
#include "engine/core/OptionsContext.h"

namespace zv::engine {

class Transcoder;

// 1 when the stream matches, 0 when not, -22 for an invalid specifier (which
// is also written to the libraries' log).
int CheckStreamSpecifier(AVFormatContext* context, AVStream* stream, const std::string& specifier);

// The last entry of list whose specifier matches the stream, or nullptr.
// An invalid specifier raises through the task.
template <typename T>
const T* MatchPerStreamOpt(Transcoder& task, AVFormatContext* context, AVStream* stream, const SpecifierList<T>& list);

// The entries of codecOpts that apply to one stream and codec, with the
// specifier and the a/v/s prefix taken off their names. taken, when given,
// gets the names (without specifier) of the entries the stream took.
DictionaryPtr FilterCodecOpts(Transcoder& task, AVDictionary* codecOpts, AVCodecID codecId, AVFormatContext* context,
                              AVStream* stream, const AVCodec* codec, std::set<std::string>* taken = nullptr);

// "Option %s not found." for the first entry left in dict: raised when the
// task stops on option errors, else only kept in LastError.
void ReportLeftOverOptions(Transcoder& task, AVDictionary* dict);

}  // namespace zv::engine
