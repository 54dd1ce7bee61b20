// The pieces of a running conversion that the loop, the audio path and the
// video path share.
#pragma once

#include <string>

#include "FFmpeg.h"

namespace zv {

// "Video", "Audio", "Data", "Subtitle", "Attachment" or "Unknown".
const char* MediaTypeTitle(AVMediaType AType);

// The output stream records of the conversion that own an encoder: all of
// them, or the first group when joining.
size_t EncoderOwnerCount(const TCustomFFmpeg& AFF);

// Whether a packet or picture at the input stream's time goes to this output
// (start time, recording time).
bool CheckOutputConstraints(TCustomFFmpeg& AFF, TInputStream& AIst, TOutputStream& AOst);

// Sleeps so that an input read at native rate is not read ahead of the clock.
void WaitNativeRate(TCustomFFmpeg& AFF, TInputStream& AIst);

// Frame limits, bit-stream filters and the interleaved write (takes the
// packet's reference).
void WritePacket(TCustomFFmpeg& AFF, TOutputStream& AOst, AVPacket* APacket);

// When joining, the groups write into one stream: its decoding times must
// keep increasing across the change of input (presentation times follow).
void KeepJoinedTimesMonotonic(TCustomFFmpeg& AFF, TOutputStream& AOst, AVPacket* APacket);

// Reads the quality, picture type and error sums the encoder attached to a
// packet, for the status line.
void NoteCodedPacket(TOutputStream& AOst, const AVPacket* APacket);

// ---- Audio path (AudioPath.cpp) ----
// Decodes one packet (nullptr: drain) and sends every frame to the outputs.
// Returns a negative code on a decode error; AGotOutput when a frame came out.
int DecodeAudio(TCustomFFmpeg& AFF, TInputStream& AIst, const AVPacket* APacket, bool& AGotOutput);
// Encodes what is left in the stream's FIFO and drains its encoder.
void FlushAudioEncoder(TCustomFFmpeg& AFF, TOutputStream& AOst);

// ---- Video path (VideoPath.cpp, VideoFilters.cpp) ----
// APktPts/APktDts: the packet's times in microseconds (updated as the design
// of the loop asks).
int DecodeVideo(TCustomFFmpeg& AFF, TInputStream& AIst, const AVPacket* APacket, int64_t& APktPts,
                int64_t& APktDts, bool& AGotOutput);
void FlushVideoEncoder(TCustomFFmpeg& AFF, TOutputStream& AOst);
// Microseconds one picture of this packet (nullptr: none) lasts.
int64_t FrameDurationOf(const TInputStream& AIst, const AVPacket* APacket);
// Builds the stream's filter graph; on failure returns the library code and
// may fill AError with the filter's own text.
int ConfigureVideoFilters(TCustomFFmpeg& AFF, TInputStream& AIst, TOutputStream& AOst, std::string& AError);

}  // namespace zv
