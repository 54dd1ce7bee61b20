// The named parts a Transcoder carries: what the option language set, the
// file and stream tables, the run's control state, its counters, the owner's
// callbacks and the preview and hook state. Each stage of the core works on
// the parts it needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameHook.h"
#include "engine/MediaHandles.h"
#include "engine/ThreadPriority.h"
#include "engine/core/OptionsContext.h"
#include "engine/core/Streams.h"
#include "engine/core/SyncPrimitives.h"

namespace zv::engine {

class Transcoder;
class FormatConverter;
class Previewer;
class Bitmap;

// What the option language sets for the whole task.
struct TaskSettings {
  int audioVolume = 256;
  int bitsPerRawSample = 0;
  int videoDiscard = 0;
  int sameQuant = 0;
  int doDeinterlace = 0;
  int intraDcPrecision = 8;
  int loopInput = 0;
  int loopOutput = -1;
  int qpHist = 0;
  int intraOnly = 0;
  std::string videoCodecName, audioCodecName, subtitleCodecName;
  int fileOverwrite = 0;
  int noFileOverwrite = 0;
  int doPktDump = 0;
  int doHexDump = 0;
  int doPsnr = 0;
  int doPass = 0;
  std::string passLogFileName;
  int videoSyncMethod = -1;
  int audioSyncMethod = 0;
  float audioDriftThreshold = 0.1f;
  int copyTs = 0;
  int copyTb = -1;
  int optShortest = 0;
  std::string vStatsFilename;
  int exitOnError = 0;
  int inputSync = 0;
  float dtsDeltaThreshold = 10;
  int printStats = 1;
  int bitBufferSize = 1024 * 256;
  bool usingVHook = false;
};

// What the run counts and the statistics it writes.
struct RunStatistics {
  FILE* vStatsFile = nullptr;
  int64_t videoSize = 0, audioSize = 0, extraSize = 0;
  int nbFramesDup = 0, nbFramesDrop = 0;
  uint32_t qpHistogram[52] = {};
};

// The files and streams of the task, the option sets waiting for the next
// file, and the codecs it has open.
struct StreamTables {
  std::vector<std::unique_ptr<InputFile>> inputFiles;
  std::vector<std::unique_ptr<InputStream>> inputStreams;
  std::vector<std::unique_ptr<OutputFile>> outputFiles;
  std::vector<std::unique_ptr<OutputStream>> outputStreams;
  OptionsContext opts;  // the pending per-file option set
  DictionaryPtr formatOpts, codecOpts;
  SwsPtr swsOpts;  // holds the scaler options given
  std::string lastOptionError;
  bool joinMode = false;
  int joinStreamCount = 0;  // streams per joined group
  // Registries of open codecs (guarded by a lock shared by all tasks).
  std::vector<OutputStream*> openEncoders;
  std::vector<InputStream*> openDecoders;
};

// The state other threads read and set: whether it runs, how it ended, and
// its clocks.
struct RunControl {
  std::atomic<bool> running{false}, broken{false}, finished{false}, terminated{false}, errorOccurred{false};
  std::atomic<bool> finalizing{false};          // the loop has ended: flushing and trailers
  std::atomic<bool> writesOutlastBreak{false};  // every output is a local file (see TranscodeInit)
  std::atomic<bool> readTimedOut{false};        // an input gave no data within ReadTimeout
  std::atomic<bool> started{false};             // StartConvert let it run
  std::string errorMessage;
  bool errorIsOption = false;  // the run failed on an option's name or value
  std::string lastError;
  bool lastErrorIsOption = false;
  Event convertingEvent{true};
  Event terminatingEvent{true};
  PauseGate pauseGate;

  int64_t progressInterval = 500000;                   // microseconds
  int64_t previewInterval = 100000;                    // microseconds
  int readTimeout = 30000;                             // milliseconds
  int writeTimeout = 30000;                            // milliseconds
  std::atomic<int64_t> readStartTime, writeStartTime;  // NotArmed when unused
  int64_t longestInputDuration = -1;
  int64_t totalDuration = -1;

  bool stopOnOptionError = true;
};

using AudioHookCallback = std::function<void(Transcoder* sender, uint8_t* samples, int64_t pts, int size,
                                             int sampleRate, int channels, AVSampleFormat sampleFormat)>;
using BeforeFindStreamInfoCallback = std::function<void(Transcoder* sender, AVFormatContext* context)>;
using VideoHookCallback =
    std::function<void(Transcoder* sender, Bitmap* bitmap, bool& stop, bool& update, int64_t pts, int frameNumber)>;
using FrameHookCallback = std::function<void(Transcoder* sender, AVFrame* picture, int64_t pts, int height, int width,
                                             int frameNumber, AVPixelFormat pixFmt)>;
using PreviewBitmapCallback = std::function<void(Transcoder* sender, Bitmap* bitmap, int64_t pts, int frameNumber)>;
using ProgressCallback =
    std::function<void(Transcoder* sender, int fileIndex, int64_t totalDuration, int64_t currentTime,
                       int64_t outputSize, float bitrate, float quality, int fps, int frameNumber)>;
using TerminateCallback = std::function<void(Transcoder* sender)>;

// The owner's hands into the run.
struct TaskCallbacks {
  AudioHookCallback onAudioHook;
  BeforeFindStreamInfoCallback onBeforeFindStreamInfo;
  VideoHookCallback onVideoInputHook;
  VideoHookCallback onVideoOutputHook;
  FrameHookCallback onFrameInputHook;
  FrameHookCallback onFrameOutputHook;
  PreviewBitmapCallback onPreviewBitmap;
  ProgressCallback onProgress;
  TerminateCallback onTerminate;
};

// The preview window, the bitmap hooks and the frame-hook modules.
struct PreviewState {
  // Bit 0 window, bit 1 bitmap callback. Changed under the preview lock;
  // the worker's checks outside it load it whole.
  std::atomic<uint8_t> previewFlags{0};
  bool previewFlagsChanged = false;
  std::unique_ptr<FormatConverter> hookConverter;     // input-side bitmap hook
  std::unique_ptr<FormatConverter> previewConverter;  // output-side bitmap hook and preview
  std::shared_ptr<Previewer> previewer;
  bool videoInputHookStopped = false, videoOutputHookStopped = false;
  int64_t lastPreviewTime = 0;
  bool dropOrDupSinceReport = false;
  FrameHookList frameHooks;  // the "vhook" modules of this task
};

}  // namespace zv::engine
