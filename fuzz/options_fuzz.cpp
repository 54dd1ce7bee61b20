// Any text as a Transcoder's option text: the splitter and the whole option
// parser, with StopOnOptionError off and on. Only ParseOptions runs; no file
// is opened. Texts naming a handler that reads a file or loads a module
// (-fpre/-vpre/-apre/-spre, -vhook) are refused as inputs, so the fuzzer
// never touches the disk; ParsePresets has its own target.
#include <climits>
#include <cstdint>
#include <string>

#include "engine/EngineLog.h"
#include "engine/LibraryLoader.h"
#include "engine/MediaApi.h"
#include "engine/core/Options.h"
#include "engine/core/Transcoder.h"
#include "fuzz/FuzzSupport.h"

using namespace zv::engine;

namespace {

bool ReachesDisk(const std::string& text) {
  for (const std::string& arg : SplitOptionText(text)) {
    if (arg.size() < 2 || arg[0] != '-') continue;
    const OptionDef* def = FindOptionDef(std::string_view(arg).substr(1));
    if (!def) continue;
    const OptionHandler* plain = std::get_if<OptionHandler>(&def->target);
    const OptionHandlerCtx* ctx = std::get_if<OptionHandlerCtx>(&def->target);
    if ((plain && *plain == &OptVHook) || (ctx && *ctx == &OptPresetFile)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvfuzz::LoadMediaLibrariesQuietly();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (ReachesDisk(text)) return -1;
  for (bool stop : {false, true}) {
    Transcoder task;
    task.run.stopOnOptionError = stop;
    try {
      task.ParseOptions(text);
    } catch (const TranscodeError&) {
    }
    zvfuzz::ResetLibraryGlobals();
  }
  return 0;
}
