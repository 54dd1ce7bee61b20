// Codec helpers shared by the input and output stages.
#pragma once

#include <cstdint>
#include <string>

#include "FFApi.h"

namespace zv {

class TCustomFFmpeg;

// The encoder or decoder of that name and media type; raises "Unknown %s '%s'"
// or "Invalid %s type '%s'".
const AVCodec* FindCodecOrDie(TCustomFFmpeg& AFF, const std::string& AName, AVMediaType AType, bool AEncoder);

// A codec tag given as a whole number, or as up to four characters with the
// first in the lowest byte.
uint32_t CodecTagOf(const std::string& AText);

// Raises when an experimental codec is used without "-strict experimental".
void CheckExperimental(TCustomFFmpeg& AFF, const AVCodec* ACodec, const AVCodecContext* AContext, bool AEncoder);

}  // namespace zv
