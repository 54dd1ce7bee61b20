// Resetting the pending per-file option set between files.
#include "FFmpeg.h"

namespace zv {

void TCustomFFmpeg::ResetOptionsContext(bool AIsInput) {
  const int64_t recordingTime = Opts.RecordingTime;
  Opts = TOptionsContext{};
  // "-t" before an input limits the output opened next.
  if (AIsInput) Opts.RecordingTime = recordingTime;
  FormatOpts.reset();
  CodecOpts.reset();
  SwsOpts.reset(ff::sws_alloc_context());  // only holds scaler options; never initialised
}

}  // namespace zv
