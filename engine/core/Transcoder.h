// Transcoder: one conversion task of the transcoding core. It carries the
// task's settings (set through the option language), its input and output
// tables, and the worker that runs the conversion. The modules of this folder
// each implement one stage on this object:
//   Transcoder.cpp      object, worker, control, interrupts, progress, clean-up
//   Options*.cpp        the option language
//   Inputs.cpp          input files and streams
//   Outputs.cpp, Join.cpp, Metadata.cpp   output files, mapping, joining
//   TranscodeInit.cpp, Transcode.cpp      initialisation and the loop
//   AudioPath.cpp, VideoPath.cpp, VideoFilters.cpp
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/FrameHook.h"
#include "engine/MediaHandles.h"
#include "engine/Previewer.h"
#include "engine/core/OptionsContext.h"
#include "engine/core/Streams.h"
#include "engine/core/SyncPrimitives.h"

namespace zv::engine {

class Transcoder;
class FormatConverter;
class Previewer;
struct Bitmap;

// Errors inside a running conversion: a message text only.
class TranscodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bad option text: an unknown option, a missing or invalid value. Callers
// tell it apart from a failure of the conversion itself.
class TranscodeOptionError : public TranscodeError {
 public:
  using TranscodeError::TranscodeError;
};

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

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

// The worker of a task: created by StartConvert, started by Resume.
class ConvertThread {
 public:
  ConvertThread(Transcoder& owner, ThreadPriority priority) : owner_(owner), priority_(priority) {}
  void Resume();
  std::thread& Handle() { return thread_; }

 private:
  Transcoder& owner_;
  ThreadPriority priority_;
  std::thread thread_;
};

// Sets the calling thread's scheduling for priority (idle: SCHED_IDLE; the
// others a nice value; raising above normal silently stays at normal without
// the privilege).
void ApplyThreadPriority(ThreadPriority priority);

class Transcoder {
 public:
  Transcoder();
  virtual ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  // ---- Control (Transcoder.cpp) ----
  // Returns the worker to Resume when threaded; nullptr when refused, failed
  // or run in the caller's thread.
  ConvertThread* StartConvert(bool threaded, ThreadPriority priority = ThreadPriority::Normal);
  void RunConvert();
  void DoTerminate();
  void BreakConvert(bool wait);
  void StopConvert(bool wait);
  void PauseConvert();
  void ResumeConvert();
  void SetPreviewFlags(uint8_t flags);
  void SetHookBitsPixel(int bitsPixel);
  [[noreturn]] void RaiseError(const std::string& message);
  [[noreturn]] void RaiseErrorFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));
  [[noreturn]] void RaiseOptionError(const std::string& message);
  [[noreturn]] void RaiseOptionErrorFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static int ReadInterrupt(void* context);
  static int WriteInterrupt(void* context);
  void ReportProgress(int64_t currentTime, int64_t startTime, bool isLast, int fileIndex);
  void CleanUp();
  void ResetGlobals();
  void ArmReadStart();
  void ArmWriteStart();

  // ---- Option language (Options*.cpp) ----
  void ParseOptions(const std::string& text);
  void ParsePresets(const std::string& text);
  // Arguments consumed (0 or 1), or a negative error code.
  int ParseOption(const std::string& name, const char* arg);
  void ResetOptionsContext(bool isInput);

  // ---- Inputs (Inputs.cpp), outputs and joining (Outputs.cpp, Join.cpp) ----
  int OpenInputFile(const std::string& fileName);
  int OpenInputStream(int istIndex, std::string& error);
  int OpenOutputFile(const std::string& fileName, bool join);
  int JoinInputFiles();
  int JoinInputFile(int inputIndex);

  // ---- Conversion (TranscodeInit.cpp, Transcode.cpp) ----
  int TranscodeInit();
  void Transcode();
  void DumpStreamMapping();

  // ---- Settings the option language sets for the whole task ----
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
  FILE* vStatsFile = nullptr;
  int exitOnError = 0;
  int inputSync = 0;
  float dtsDeltaThreshold = 10;
  int printStats = 1;
  int64_t videoSize = 0, audioSize = 0, extraSize = 0;
  int nbFramesDup = 0, nbFramesDrop = 0;
  int bitBufferSize = 1024 * 256;
  // Sized as the design asks but never written: the encoders of these
  // libraries allocate their packets themselves, and touching 9 bytes per
  // pixel of a large picture cost time and memory for nothing.
  std::unique_ptr<uint8_t[]> bitBuffer;
  std::vector<uint8_t> subtitleBuffer;
  uint32_t qpHistogram[52] = {};
  bool usingVHook = false;

  // ---- Tables ----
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

  // ---- Control state ----
  std::atomic<bool> running{false}, broken{false}, finished{false}, terminated{false}, errorOccurred{false};
  std::atomic<bool> finalizing{false};    // the loop has ended: flushing and trailers
  std::atomic<bool> readTimedOut{false};  // an input gave no data within ReadTimeout
  std::atomic<bool> started{false};       // StartConvert let it run
  std::string errorMessage;
  std::string lastError;
  Event convertingEvent{true};
  Event terminatingEvent{true};
  PauseGate pauseGate;

  // ---- Timing ----
  int64_t progressInterval = 500000;                   // microseconds
  int64_t previewInterval = 100000;                    // microseconds
  int readTimeout = 30000;                             // milliseconds
  int writeTimeout = 30000;                            // milliseconds
  std::atomic<int64_t> readStartTime, writeStartTime;  // NotArmed when unused
  int64_t longestInputDuration = -1;
  int64_t totalDuration = -1;
  static constexpr int64_t NotArmed = INT64_MAX;

  bool stopOnOptionError = true;

  // ---- Callbacks ----
  AudioHookCallback onAudioHook;
  BeforeFindStreamInfoCallback onBeforeFindStreamInfo;
  VideoHookCallback onVideoInputHook;
  VideoHookCallback onVideoOutputHook;
  FrameHookCallback onFrameInputHook;
  FrameHookCallback onFrameOutputHook;
  PreviewBitmapCallback onPreviewBitmap;
  ProgressCallback onProgress;
  TerminateCallback onTerminate;

  // ---- Preview and hooks ----
  uint8_t previewFlags = 0;  // bit 0 window, bit 1 bitmap callback
  bool previewFlagsChanged = false;
  std::unique_ptr<FormatConverter> hookConverter;     // input-side bitmap hook
  std::unique_ptr<FormatConverter> previewConverter;  // output-side bitmap hook and preview
  std::shared_ptr<Previewer> previewer;
  bool videoInputHookStopped = false, videoOutputHookStopped = false;
  int64_t lastPreviewTime = 0;
  bool dropOrDupSinceReport = false;
  FrameHookList frameHooks;  // the "vhook" modules of this task

  // ---- Registries of open codecs (guarded by a lock shared by all tasks) ----
  std::vector<OutputStream*> openEncoders;
  std::vector<InputStream*> openDecoders;
  void RegisterEncoder(OutputStream* stream);
  void RegisterDecoder(InputStream* stream);
  void UnregisterEncoder(OutputStream* stream);
  void UnregisterDecoder(InputStream* stream);
  void CloseRegisteredCodecs();

  AVIOInterruptCB ReadInterruptCB() { return {&Transcoder::ReadInterrupt, this}; }
  AVIOInterruptCB WriteInterruptCB() { return {&Transcoder::WriteInterrupt, this}; }

 private:
  friend class ConvertThread;
  void RunWorker(ThreadPriority priority);
  void JoinThreads();
  std::unique_ptr<ConvertThread> worker_;
  std::thread terminateThread_;
};

// Closes an output context's file and frees the context. What becomes of
// the file on disk is its staging's business.
void CloseOutputFile(AVFormatContext* ctx);

// The preview lock: SetPreviewFlags and the preview update take it, so flags
// change only between pictures.
std::mutex& PreviewLock();

}  // namespace zv::engine
