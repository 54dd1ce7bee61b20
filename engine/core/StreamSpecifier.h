// Stream specifiers ("", "1", "v", "a:1", "p:3", "p:3:0") and the per-stream
// lookups and codec-option filtering built on them.
#pragma once

#include <string>

#include "FFPtr.h"
#include "OptionsContext.h"

namespace zv {

class TCustomFFmpeg;

// 1 when the stream matches, 0 when not, -22 for an invalid specifier (which
// is also written to the libraries' log).
int CheckStreamSpecifier(AVFormatContext* AContext, AVStream* AStream, const std::string& ASpecifier);

// The last entry of AList whose specifier matches the stream, or nullptr.
// An invalid specifier raises through the task.
template <typename T>
const T* MatchPerStreamOpt(TCustomFFmpeg& AFF, AVFormatContext* AContext, AVStream* AStream,
                           const TSpecifierList<T>& AList);

// The entries of ACodecOpts that apply to one stream and codec, with the
// specifier and the a/v/s prefix taken off their names.
TDictionaryPtr FilterCodecOpts(TCustomFFmpeg& AFF, AVDictionary* ACodecOpts, AVCodecID ACodecId,
                               AVFormatContext* AContext, AVStream* AStream, const AVCodec* ACodec);

// "Option %s not found." for the first entry left in ADict: raised when the
// task stops on option errors, else only kept in LastError.
void ReportLeftOverOptions(TCustomFFmpeg& AFF, AVDictionary* ADict);

}  // namespace zv
