// The transcode loop.
#include "FFmpeg.h"

namespace zv {

// The conversion loop arrives with the next stage; until then a started
// task ends with this message.
void TCustomFFmpeg::Transcode() { RaiseError("Transcoding is not available in this build yet."); }

}  // namespace zv
