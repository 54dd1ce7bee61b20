// Codec options that no stream of a file took. The libraries pass over such
// a name without a word (an option of another encoder, of another media
// type, or one the installed version no longer has), so the user is told.
#pragma once

#include <set>
#include <string>

#include "engine/MediaApi.h"

namespace zv::engine {

class Transcoder;

// One warning for each name of codecOpts (specifier left out) that is not in
// taken: "is not an encoding option." / "is not a decoding option." when the
// file's side has no such option at all, else "has not been used for any
// stream". Names a format also knows are the format's to judge.
void WarnUnusedCodecOptions(Transcoder& task, const AVDictionary* codecOpts, const std::set<std::string>& taken,
                            bool output, int fileIndex, const std::string& fileName);

}  // namespace zv::engine
