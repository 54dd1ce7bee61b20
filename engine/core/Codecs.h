// Codec helpers shared by the input and output stages.
#pragma once

#include <cstdint>
#include <string>

#include "engine/MediaApi.h"

namespace zv::engine {

class Transcoder;

// The encoder or decoder of that name and media type; raises "Unknown %s '%s'"
// or "Invalid %s type '%s'".
const AVCodec* FindCodecOrDie(Transcoder& task, const std::string& name, AVMediaType type, bool encoder);

// A codec tag given as a whole number, or as up to four characters with the
// first in the lowest byte.
uint32_t CodecTagOf(const std::string& text);

// Raises when an experimental codec is used without "-strict experimental".
void CheckExperimental(Transcoder& task, const AVCodec* codec, const AVCodecContext* context, bool encoder);

}  // namespace zv::engine
