// The file and stream tables of one conversion: inputs with their streams,
// outputs with theirs, and what each stream needs while it is converted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/InputSource.h"
#include "engine/MediaHandles.h"
#include "engine/PluginInput.h"
#include "engine/core/OptionsContext.h"
#include "engine/core/StagedOutput.h"
#include "engine/core/VideoFilters.h"

namespace zv::engine {
class EncodeWorker;
}

namespace zv::engine {

struct InputFile {
  std::unique_ptr<InputSource> source;   // the engine's own I/O, if any; outlives Ctx
  InputContextPtr ctx;                   // the demuxer context
  std::unique_ptr<PluginReader> reader;  // a plug-in format's reader, if any; closed before Ctx
  bool eofReached = false;
  int64_t sizeAtOpen = -1;  // bytes, when the input is a file of known size
  int istIndex = 0;         // first stream in the input stream table
  int64_t tsOffset = 0;     // microseconds, added to every packet time
  int nbStreams = 0;
  int rateEmu = 0;
};

struct InputStream {
  int fileIndex = 0;
  AVStream* st = nullptr;  // owned by the input's format context
  int discard = 1;         // 1: no output uses it (cleared by mapping)
  int decodingNeeded = 0;
  const AVCodec* dec = nullptr;  // the chosen decoder, if any
  CodecContextPtr decCtx;        // the decoder's context (stream parameters, opened when needed)
  FramePtr decodedFrame;
  FramePtr filteredFrame;
  int64_t start = 0;                 // wall clock at the start of native-rate reading
  int64_t nextPts = AV_NOPTS_VALUE;  // microseconds
  int64_t pts = 0;                   // microseconds
  // The last audio frame's start in samples and its rate, for av_rescale_delta.
  int64_t lastSamplePts = AV_NOPTS_VALUE;
  int lastSampleRate = 0;
  double tsScale = 1.0;
  bool isStart = true;  // no sample has been dropped or inserted yet
  bool showedMultiPacketWarning = false;
  DictionaryPtr opts;                      // decoder options for this stream
  bool flushed = false;                    // flushed when joining moved past its file
  int64_t decodedPictures = 0;             // counts decoded pictures; the first is 1
  int64_t lastPacketDts = AV_NOPTS_VALUE;  // microseconds, for the video path
};

struct OutputFile {
  AVFormatContext* ctx = nullptr;         // the muxer context; shared by joined records
  std::unique_ptr<StagedOutput> staging;  // how the file reaches its name; the first joined record's only
  DictionaryPtr opts;                     // options for the header writer and the I/O opener
  int ostIndex = 0;                       // first stream in the output stream table
  int64_t recordingTime = NoLimit64;      // microseconds
  int64_t startTime = 0;                  // microseconds
  int64_t limitFilesize = NoLimit64;
  int64_t headerBytes = 0;    // the file's size after its header
  int64_t handedBytes = 0;    // packet bytes given to the muxer, written or still held
  bool limitReached = false;  // -fs: nothing more is written
};

struct OutputStream {
  // In a joined group after the first: the record of group 0 at the same
  // position, which owns what the groups share (encoder, bit-stream filters).
  OutputStream* group0 = nullptr;
  OutputStream& Shared() { return group0 ? *group0 : *this; }

  int fileIndex = 0;
  int index = 0;           // stream index within the output file
  int sourceIndex = -1;    // input stream table index; -1: none (attachment)
  AVStream* st = nullptr;  // owned by the output's format context
  int encodingNeeded = 0;
  int64_t frameNumber = 0;
  int syncIst = -1;                      // input stream it is timed by
  int64_t syncOpts = 0;                  // next output timestamp, encoder time base
  bool audioTimed = false;               // syncOpts holds the audio's own timeline
  std::vector<BsfPtr> bitstreamFilters;  // initialised by the transcode set-up
  const AVCodec* enc = nullptr;
  std::shared_ptr<AVCodecContext> encCtx;  // shared by the records of joined groups
  // The encoder's own thread, when it has one; stopped before encCtx closes.
  std::shared_ptr<EncodeWorker> encodeWorker;
  int64_t maxFrames = NoLimit64;

  // Video.
  AVRational frameRate{0, 0};
  int forceFps = 0;
  int topFieldFirst = -1;
  float frameAspectRatio = 0;
  std::vector<int64_t> forcedKfPts;  // microseconds, then codec time base
  size_t forcedKfIndex = 0;
  std::string avFilter;
  std::unique_ptr<VideoFilterChain> filters;
  FramePtr filteredFrame;
  int64_t swsFlags = 0;
  bool videoResample = false;
  int resampleWidth = 0, resampleHeight = 0;
  AVPixelFormat resamplePixFmt = AV_PIX_FMT_NONE;

  // Audio.
  float rematrixVolume = 1.0f;
  int audioChannelsMap[16] = {};
  int audioChannelsMapped = 0;
  SwrPtr swr;
  AudioFifoPtr fifo;  // the group-0 record's serves all joined groups
  FramePtr outputFrame;
  bool audioResample = false;
  AVSampleFormat resampleSampleFmt = AV_SAMPLE_FMT_NONE;
  int resampleChannels = 0;
  int resampleSampleRate = 0;
  std::string resampleLayout;  // the frames' channel layout by name; empty until the first frame

  // Both.
  FILE* logfile = nullptr;  // two-pass statistics (pass 1)
  DictionaryPtr opts;       // encoder options
  bool isPastRecordingTime = false;
  bool streamCopy = false;
  std::string attachmentFilename;
  int copyInitialNonkeyframes = 0;
  int64_t lastMuxPts = AV_NOPTS_VALUE;  // kept across joined groups
  int64_t lastMuxDts = AV_NOPTS_VALUE;  // kept across joined groups
  bool groupFinished = false;
  bool flushed = false;

  // What the encoder said of its last packet (quality statistics side data),
  // and how far the stream has been written.
  int codedQuality = -1;  // lambda; -1 until a picture is coded
  int codedPictType = 0;
  uint64_t codedError[3] = {};
  int64_t endPts = 0;  // stream time base: last packet's end
};

}  // namespace zv::engine
