// Preset text, as a preset file or the profiles' preset fields hold it:
// Transcoder::ParsePresets, with StopOnOptionError off and on.
#include <cstdint>
#include <string>

#include "engine/core/Transcoder.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvfuzz::LoadMediaLibrariesQuietly();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool stop : {false, true}) {
    zv::engine::Transcoder task;
    task.run.stopOnOptionError = stop;
    try {
      task.ParsePresets(text);
    } catch (const zv::engine::TranscodeError&) {
    }
    zvfuzz::ResetLibraryGlobals();
  }
  return 0;
}
