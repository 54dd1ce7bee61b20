// Finding codecs by name, codec tags and the experimental-codec check.
#include "engine/core/Codecs.h"

#include <cstdlib>

#include "engine/MediaUtils.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {

// A codec tag given as a whole number, or as up to four characters with the
// first in the lowest byte.
uint32_t CodecTagOf(const std::string& text) {
  // Base 0 takes decimal, 0x hex and octal with a leading 0, but only when the number uses up the
  // whole text. "avc1" stops at its first letter, so its characters are packed: 0x61, 0x76, 0x63,
  // 0x31 give 0x31637661.
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (!text.empty() && *end == 0) return static_cast<uint32_t>(value);
  uint32_t tag = 0;
  // The step through uint8_t keeps a character above 0x7F from sign-extending into the higher
  // bytes.
  for (size_t i = 0; i < 4 && i < text.size(); ++i)
    tag |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return tag;
}

const AVCodec* FindCodecOrDie(Transcoder& task, const std::string& name, AVMediaType type, bool encoder) {
  const char* kind = encoder ? "encoder" : "decoder";
  const AVCodec* codec =
      encoder ? ff::avcodec_find_encoder_by_name(name.c_str()) : ff::avcodec_find_decoder_by_name(name.c_str());
  // A name no coder carries may still name a format; its descriptor's id then leads to the default
  // coder for it.
  if (!codec) {
    if (const AVCodecDescriptor* desc = ff::avcodec_descriptor_get_by_name(name.c_str()))
      codec = encoder ? ff::avcodec_find_encoder(desc->id) : ff::avcodec_find_decoder(desc->id);
  }
  if (!codec) task.RaiseOptionErrorFmt("Unknown %s '%s'", kind, name.c_str());
  // Reads codec, so the raise above must not return.
  if (codec->type != type) task.RaiseOptionErrorFmt("Invalid %s type '%s'", kind, name.c_str());
  return codec;
}

void CheckExperimental(Transcoder& task, const AVCodec* codec, const AVCodecContext* context, bool encoder) {
  // Compliance values fall as the rules loosen: normal is 0 and goes on to the error, experimental
  // is -2 and returns.
  if (!(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) ||
      context->strict_std_compliance <= FF_COMPLIANCE_EXPERIMENTAL)
    return;
  const char* kind = encoder ? "encoder" : "decoder";
  std::string message =
      Fmt("%s \"%s\" is experimental and might produce bad results.\r\n"
          "Add \"-strict experimental\" if you want to use it.",
          kind, codec->name);
  // The default may be this same codec; the capability test then keeps it from being offered as
  // its own alternative.
  const AVCodec* standard = encoder ? ff::avcodec_find_encoder(codec->id) : ff::avcodec_find_decoder(codec->id);
  if (standard && !(standard->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
    message += Fmt("\r\nOr use the non experimental %s \"%s\"", kind, standard->name);
  task.RaiseError(message);
}

}  // namespace zv::engine
