// Resetting the pending per-file option set between files.
#include "engine/core/Transcoder.h"

namespace zv::engine {

void Transcoder::ResetOptionsContext(bool isInput) {
  const int64_t recordingTime = opts.recordingTime;
  opts = OptionsContext{};
  // "-t" before an input limits the output opened next.
  if (isInput) opts.recordingTime = recordingTime;
  formatOpts.reset();
  codecOpts.reset();
  swsOpts.reset(ff::sws_alloc_context());  // only holds scaler options; never initialised
}

}  // namespace zv::engine
