// Resetting the pending per-file option set between files.
#include "engine/core/Transcoder.h"

namespace zv::engine {

void Transcoder::ResetOptionsContext(bool isInput) {
  const int64_t recordingTime = tables.opts.recordingTime;
  tables.opts = OptionsContext{};
  // "-t" before an input limits the output opened next.
  if (isInput) tables.opts.recordingTime = recordingTime;
  tables.formatOpts.reset();
  tables.codecOpts.reset();
  tables.swsOpts.reset(ff::sws_alloc_context());  // only holds scaler options; never initialised
}

}  // namespace zv::engine
