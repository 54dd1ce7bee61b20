// The pieces of a running conversion that the loop, the audio path and the
// video path share.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Transcoder.h"

namespace zv::engine {

// "Video", "Audio", "Data", "Subtitle", "Attachment" or "Unknown".
const char* MediaTypeTitle(AVMediaType type);

// The output stream records of the conversion that own an encoder: all of
// them, or the first group when joining.
size_t EncoderOwnerCount(const Transcoder& task);

// Whether a packet or picture at the input stream's time goes to this output
// (start time, recording time).
bool CheckOutputConstraints(Transcoder& task, InputStream& ist, OutputStream& ost);

// Sleeps so that an input read at native rate is not read ahead of the clock.
void WaitNativeRate(Transcoder& task, InputStream& ist);

// Frame limits, bit-stream filters and the interleaved write (takes the
// packet's reference).
void WritePacket(Transcoder& task, OutputStream& ost, AVPacket* packet);

// When joining, the groups write into one stream: its decoding times must
// keep increasing across the change of input (presentation times follow).
void KeepJoinedTimesMonotonic(Transcoder& task, OutputStream& ost, AVPacket* packet);

// Hands a frame (nullptr: drain) to the stream's encoder and calls onPacket
// with each packet coded so far, in order; a failing encoder raises failure.
// The encoder codes on a thread of its own where nothing needs a packet the
// moment its frame is given (two-pass statistics, -vstats, -fs, joining).
void EncodeFrame(Transcoder& task, OutputStream& ost, const AVFrame* frame, const char* failure,
                 const std::function<void(AVPacket*)>& onPacket);
// Waits until the stream's encoder has coded every frame it was given, so
// that its context may be changed.
void WaitEncoderIdle(OutputStream& ost);
// Ends the encoders' threads (what they still hold is not coded); before
// the encoders close.
void StopEncodeWorkers(Transcoder& task);

// Reads the quality, picture type and error sums the encoder attached to a
// packet, for the status line.
void NoteCodedPacket(OutputStream& ost, const AVPacket* packet);

// ---- Audio path (AudioPath.cpp) ----
// Decodes one packet (nullptr: drain) and sends every frame to the outputs.
// Returns a negative code on a decode error; gotOutput when a frame came out.
int DecodeAudio(Transcoder& task, InputStream& ist, const AVPacket* packet, bool& gotOutput);
// Encodes what is left in the stream's FIFO and drains its encoder.
void FlushAudioEncoder(Transcoder& task, OutputStream& ost);
// Encodes what the stream's resampler still holds.
void DrainResampler(Transcoder& task, OutputStream& ost);

// ---- Video path (VideoPath.cpp, VideoFilters.cpp) ----
// pktPts/pktDts: the packet's times in microseconds (updated as the design
// of the loop asks).
int DecodeVideo(Transcoder& task, InputStream& ist, const AVPacket* packet, int64_t& pktPts, int64_t& pktDts,
                bool& gotOutput);
void FlushVideoEncoder(Transcoder& task, OutputStream& ost);
// Microseconds one picture of this packet (nullptr: none) lasts.
int64_t FrameDurationOf(const InputStream& ist, const AVPacket* packet);
// Builds the stream's filter graph; on failure returns the library code and
// may fill error with the filter's own text.
int ConfigureVideoFilters(Transcoder& task, InputStream& ist, OutputStream& ost, std::string& error);

}  // namespace zv::engine
