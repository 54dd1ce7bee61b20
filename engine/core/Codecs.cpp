// Finding codecs by name, codec tags and the experimental-codec check.
#include "Codecs.h"

#include <cstdlib>

#include "FFUtils.h"
#include "FFmpeg.h"

namespace zv {

// A codec tag given as a whole number, or as up to four characters with the
// first in the lowest byte.
uint32_t CodecTagOf(const std::string& AText) {
  char* end = nullptr;
  unsigned long value = std::strtoul(AText.c_str(), &end, 0);
  if (!AText.empty() && *end == 0) return static_cast<uint32_t>(value);
  uint32_t tag = 0;
  for (size_t i = 0; i < 4 && i < AText.size(); ++i) tag |= static_cast<uint32_t>(static_cast<uint8_t>(AText[i])) << (8 * i);
  return tag;
}

const AVCodec* FindCodecOrDie(TCustomFFmpeg& AFF, const std::string& AName, AVMediaType AType, bool AEncoder) {
  const char* kind = AEncoder ? "encoder" : "decoder";
  const AVCodec* codec =
      AEncoder ? ff::avcodec_find_encoder_by_name(AName.c_str()) : ff::avcodec_find_decoder_by_name(AName.c_str());
  if (!codec) {
    if (const AVCodecDescriptor* desc = ff::avcodec_descriptor_get_by_name(AName.c_str()))
      codec = AEncoder ? ff::avcodec_find_encoder(desc->id) : ff::avcodec_find_decoder(desc->id);
  }
  if (!codec) AFF.RaiseOptionErrorFmt("Unknown %s '%s'", kind, AName.c_str());
  if (codec->type != AType) AFF.RaiseOptionErrorFmt("Invalid %s type '%s'", kind, AName.c_str());
  return codec;
}


void CheckExperimental(TCustomFFmpeg& AFF, const AVCodec* ACodec, const AVCodecContext* AContext, bool AEncoder) {
  if (!(ACodec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) ||
      AContext->strict_std_compliance <= FF_COMPLIANCE_EXPERIMENTAL)
    return;
  const char* kind = AEncoder ? "encoder" : "decoder";
  std::string message = Fmt("%s \"%s\" is experimental and might produce bad results.\r\n"
                            "Add \"-strict experimental\" if you want to use it.",
                            kind, ACodec->name);
  const AVCodec* standard = AEncoder ? ff::avcodec_find_encoder(ACodec->id) : ff::avcodec_find_decoder(ACodec->id);
  if (standard && !(standard->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
    message += Fmt("\r\nOr use the non experimental %s \"%s\"", kind, standard->name);
  AFF.RaiseError(message);
}

}  // namespace zv
