// The file and stream tables of one conversion: inputs with their streams,
// outputs with theirs, and what each stream needs while it is converted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FFPtr.h"
#include "InputSource.h"
#include "PluginInput.h"
#include "OptionsContext.h"
#include "StagedOutput.h"
#include "VideoFilters.h"

namespace zv {

struct TInputFile {
  std::unique_ptr<TInputSource> Source;  // the engine's own I/O, if any; outlives Ctx
  TInputContextPtr Ctx;           // the demuxer context
  std::unique_ptr<TPluginReader> Reader;  // a plug-in format's reader, if any; closed before Ctx
  bool EofReached = false;
  int IstIndex = 0;               // first stream in the input stream table
  int64_t TsOffset = 0;           // microseconds, added to every packet time
  int NbStreams = 0;
  int RateEmu = 0;
};

struct TInputStream {
  int FileIndex = 0;
  AVStream* St = nullptr;         // owned by the input's format context
  int Discard = 1;                // 1: no output uses it (cleared by mapping)
  int DecodingNeeded = 0;
  const AVCodec* Dec = nullptr;   // the chosen decoder, if any
  TCodecContextPtr DecCtx;        // the decoder's context (stream parameters, opened when needed)
  TFramePtr DecodedFrame;
  TFramePtr FilteredFrame;
  int64_t Start = 0;              // wall clock at the start of native-rate reading
  int64_t NextPts = AV_NOPTS_VALUE;  // microseconds
  int64_t Pts = 0;                // microseconds
  double TsScale = 1.0;
  bool IsStart = true;            // no sample has been dropped or inserted yet
  bool ShowedMultiPacketWarning = false;
  TDictionaryPtr Opts;            // decoder options for this stream
  bool Flushed = false;           // flushed when joining moved past its file
  int64_t DecodedPictures = 0;    // counts decoded pictures; the first is 1
  int64_t LastPacketDts = AV_NOPTS_VALUE;  // microseconds, for the video path
};

struct TOutputFile {
  AVFormatContext* Ctx = nullptr; // the muxer context; shared by joined records
  std::unique_ptr<TStagedOutput> Staging;  // how the file reaches its name; the first joined record's only
  TDictionaryPtr Opts;            // options for the header writer and the I/O opener
  int OstIndex = 0;               // first stream in the output stream table
  int64_t RecordingTime = NoLimit64;  // microseconds
  int64_t StartTime = 0;              // microseconds
  int64_t LimitFilesize = NoLimit64;
};

struct TOutputStream {
  // In a joined group after the first: the record of group 0 at the same
  // position, which owns what the groups share (encoder, bit-stream filters).
  TOutputStream* Group0 = nullptr;
  TOutputStream& Shared() { return Group0 ? *Group0 : *this; }

  int FileIndex = 0;
  int Index = 0;                  // stream index within the output file
  int SourceIndex = -1;           // input stream table index; -1: none (attachment)
  AVStream* St = nullptr;         // owned by the output's format context
  int EncodingNeeded = 0;
  int64_t FrameNumber = 0;
  int SyncIst = -1;               // input stream it is timed by
  int64_t SyncOpts = 0;           // next output timestamp, encoder time base
  std::vector<TBsfPtr> BitstreamFilters;  // initialised by the transcode set-up
  const AVCodec* Enc = nullptr;
  std::shared_ptr<AVCodecContext> EncCtx;  // shared by the records of joined groups
  int64_t MaxFrames = NoLimit64;

  // Video.
  AVRational FrameRate{0, 0};
  int ForceFps = 0;
  int TopFieldFirst = -1;
  float FrameAspectRatio = 0;
  std::vector<int64_t> ForcedKfPts;       // microseconds, then codec time base
  size_t ForcedKfIndex = 0;
  std::string AvFilter;
  std::unique_ptr<TVideoFilterChain> Filters;
  TFramePtr FilteredFrame;
  int64_t SwsFlags = 0;
  bool VideoResample = false;
  int ResampleWidth = 0, ResampleHeight = 0;
  AVPixelFormat ResamplePixFmt = AV_PIX_FMT_NONE;

  // Audio.
  float RematrixVolume = 1.0f;
  int AudioChannelsMap[16] = {};
  int AudioChannelsMapped = 0;
  TSwrPtr Swr;
  TAudioFifoPtr Fifo;                     // the group-0 record's serves all joined groups
  TFramePtr OutputFrame;
  bool AudioResample = false;
  AVSampleFormat ResampleSampleFmt = AV_SAMPLE_FMT_NONE;
  int ResampleChannels = 0;
  int ResampleSampleRate = 0;
  std::string ResampleLayout;             // the frames' channel layout by name; empty until the first frame

  // Both.
  FILE* Logfile = nullptr;                // two-pass statistics (pass 1)
  TDictionaryPtr Opts;                    // encoder options
  bool IsPastRecordingTime = false;
  bool StreamCopy = false;
  std::string AttachmentFilename;
  int CopyInitialNonkeyframes = 0;
  int64_t LastMuxPts = AV_NOPTS_VALUE;    // kept across joined groups
  int64_t LastMuxDts = AV_NOPTS_VALUE;    // kept across joined groups
  bool GroupFinished = false;
  bool Flushed = false;

  // What the encoder said of its last packet (quality statistics side data),
  // and how far the stream has been written.
  int CodedQuality = -1;                  // lambda; -1 until a picture is coded
  int CodedPictType = 0;
  uint64_t CodedError[3] = {};
  int64_t EndPts = 0;                     // stream time base: last packet's end

};

}  // namespace zv
