// TCustomFFmpeg: one conversion task of the transcoding core. It carries the
// task's settings (set through the option language), its input and output
// tables, and the worker that runs the conversion. The modules of this folder
// each implement one stage on this object:
//   FFmpeg.cpp          object, worker, control, interrupts, progress, clean-up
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

#include "Control.h"
#include "FFPtr.h"
#include "FrameHook.h"
#include "OptionsContext.h"
#include "Previewer.h"
#include "Streams.h"

namespace zv {

class TCustomFFmpeg;
class TFormatConverter;
class TPreviewer;
struct TBitmap;

// Errors inside a running conversion: a message text only.
class FFmpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bad option text: an unknown option, a missing or invalid value. Callers
// tell it apart from a failure of the conversion itself.
class FFmpegOptionError : public FFmpegException {
 public:
  using FFmpegException::FFmpegException;
};

enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

using TAudioHookCallback = std::function<void(TCustomFFmpeg* Sender, uint8_t* ASamples, int64_t APTS, int ASize,
                                              int ASampleRate, int AChannels, AVSampleFormat ASampleFormat)>;
using TBeforeFindStreamInfoCallback = std::function<void(TCustomFFmpeg* Sender, AVFormatContext* AContext)>;
using TVideoHookCallback = std::function<void(TCustomFFmpeg* Sender, TBitmap* ABitmap, bool& AStop, bool& AUpdate,
                                              int64_t APTS, int AFrameNumber)>;
using TFrameHookCallback = std::function<void(TCustomFFmpeg* Sender, AVFrame* APicture, int64_t APTS, int AHeight,
                                              int AWidth, int AFrameNumber, AVPixelFormat APixFmt)>;
using TPreviewBitmapCallback =
    std::function<void(TCustomFFmpeg* Sender, TBitmap* ABitmap, int64_t APTS, int AFrameNumber)>;
using TProgressCallback =
    std::function<void(TCustomFFmpeg* Sender, int AFileIndex, int64_t ATotalDuration, int64_t ACurrentTime,
                       int64_t AOutputSize, float ABitrate, float AQuality, int AFps, int AFrameNumber)>;
using TTerminateCallback = std::function<void(TCustomFFmpeg* Sender)>;

// The worker of a task: created by StartConvert, started by Resume.
class TConvertThread {
 public:
  TConvertThread(TCustomFFmpeg& AOwner, TThreadPriority APriority) : FOwner(AOwner), FPriority(APriority) {}
  void Resume();
  std::thread& Handle() { return FThread; }

 private:
  TCustomFFmpeg& FOwner;
  TThreadPriority FPriority;
  std::thread FThread;
};

// Sets the calling thread's scheduling for APriority (idle: SCHED_IDLE; the
// others a nice value; raising above normal silently stays at normal without
// the privilege).
void ApplyThreadPriority(TThreadPriority APriority);

class TCustomFFmpeg {
 public:
  TCustomFFmpeg();
  virtual ~TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

  // ---- Control (FFmpeg.cpp) ----
  // Returns the worker to Resume when threaded; nullptr when refused, failed
  // or run in the caller's thread.
  TConvertThread* StartConvert(bool AThreaded, TThreadPriority APriority = TThreadPriority::Normal);
  void RunConvert();
  void DoTerminate();
  void BreakConvert(bool AWait);
  void StopConvert(bool AWait);
  void PauseConvert();
  void ResumeConvert();
  void SetPreviewFlags(uint8_t AFlags);
  void SetHookBitsPixel(int ABitsPixel);
  [[noreturn]] void RaiseError(const std::string& AMessage);
  [[noreturn]] void RaiseErrorFmt(const char* AFormat, ...) __attribute__((format(printf, 2, 3)));
  [[noreturn]] void RaiseOptionError(const std::string& AMessage);
  [[noreturn]] void RaiseOptionErrorFmt(const char* AFormat, ...) __attribute__((format(printf, 2, 3)));
  static int ReadInterrupt(void* AContext);
  static int WriteInterrupt(void* AContext);
  void ReportProgress(int64_t ACurrentTime, int64_t AStartTime, bool AIsLast, int AFileIndex);
  void CleanUp();
  void ResetGlobals();
  void ArmReadStart();
  void ArmWriteStart();

  // ---- Option language (Options*.cpp) ----
  void ParseOptions(const std::string& AText);
  void ParsePresets(const std::string& AText);
  // Arguments consumed (0 or 1), or a negative error code.
  int ParseOption(const std::string& AName, const char* AArg);
  void ResetOptionsContext(bool AIsInput);

  // ---- Inputs (Inputs.cpp), outputs and joining (Outputs.cpp, Join.cpp) ----
  int OpenInputFile(const std::string& AFileName);
  int OpenInputStream(int AIstIndex, std::string& AError);
  int OpenOutputFile(const std::string& AFileName, bool AJoin);
  int JoinInputFiles();
  int JoinInputFile(int AInputIndex);

  // ---- Conversion (TranscodeInit.cpp, Transcode.cpp) ----
  int TranscodeInit();
  void Transcode();
  void DumpStreamMapping();

  // ---- Settings the option language sets for the whole task ----
  int AudioVolume = 256;
  int BitsPerRawSample = 0;
  int VideoDiscard = 0;
  int SameQuant = 0;
  int DoDeinterlace = 0;
  int IntraDcPrecision = 8;
  int LoopInput = 0;
  int LoopOutput = -1;
  int QpHist = 0;
  int IntraOnly = 0;
  std::string VideoCodecName, AudioCodecName, SubtitleCodecName;
  int FileOverwrite = 0;
  int NoFileOverwrite = 0;
  int DoPktDump = 0;
  int DoHexDump = 0;
  int DoPsnr = 0;
  int DoPass = 0;
  std::string PassLogFileName;
  int VideoSyncMethod = -1;
  int AudioSyncMethod = 0;
  float AudioDriftThreshold = 0.1f;
  int CopyTs = 0;
  int CopyTb = -1;
  int OptShortest = 0;
  std::string VStatsFilename;
  FILE* VStatsFile = nullptr;
  int ExitOnError = 0;
  int InputSync = 0;
  float DtsDeltaThreshold = 10;
  int PrintStats = 1;
  int64_t VideoSize = 0, AudioSize = 0, ExtraSize = 0;
  int NbFramesDup = 0, NbFramesDrop = 0;
  int BitBufferSize = 1024 * 256;
  // Sized as the design asks but never written: the encoders of these
  // libraries allocate their packets themselves, and touching 9 bytes per
  // pixel of a large picture cost time and memory for nothing.
  std::unique_ptr<uint8_t[]> BitBuffer;
  std::vector<uint8_t> SubtitleBuffer;
  uint32_t QpHistogram[52] = {};
  bool UsingVHook = false;

  // ---- Tables ----
  std::vector<std::unique_ptr<TInputFile>> InputFiles;
  std::vector<std::unique_ptr<TInputStream>> InputStreams;
  std::vector<std::unique_ptr<TOutputFile>> OutputFiles;
  std::vector<std::unique_ptr<TOutputStream>> OutputStreams;
  TOptionsContext Opts;                // the pending per-file option set
  TDictionaryPtr FormatOpts, CodecOpts;
  TSwsPtr SwsOpts;                     // holds the scaler options given
  std::string LastOptionError;
  bool JoinMode = false;
  int JoinStreamCount = 0;             // streams per joined group

  // ---- Control state ----
  std::atomic<bool> Running{false}, Broken{false}, Finished{false}, Terminated{false}, ErrorOccurred{false};
  std::atomic<bool> Finalizing{false};  // the loop has ended: flushing and trailers
  std::atomic<bool> ReadTimedOut{false};  // an input gave no data within ReadTimeout
  std::atomic<bool> Started{false};       // StartConvert let it run
  std::string ErrorMessage;
  std::string LastError;
  TEvent ConvertingEvent{true};
  TEvent TerminatingEvent{true};
  TPauseGate PauseGate;

  // ---- Timing ----
  int64_t ProgressInterval = 500000;   // microseconds
  int64_t PreviewInterval = 100000;    // microseconds
  int ReadTimeout = 30000;             // milliseconds
  int WriteTimeout = 30000;            // milliseconds
  std::atomic<int64_t> ReadStartTime, WriteStartTime;  // NotArmed when unused
  int64_t LongestInputDuration = -1;
  int64_t TotalDuration = -1;
  static constexpr int64_t NotArmed = INT64_MAX;

  bool StopOnOptionError = true;

  // ---- Callbacks ----
  TAudioHookCallback OnAudioHook;
  TBeforeFindStreamInfoCallback OnBeforeFindStreamInfo;
  TVideoHookCallback OnVideoInputHook;
  TVideoHookCallback OnVideoOutputHook;
  TFrameHookCallback OnFrameInputHook;
  TFrameHookCallback OnFrameOutputHook;
  TPreviewBitmapCallback OnPreviewBitmap;
  TProgressCallback OnProgress;
  TTerminateCallback OnTerminate;

  // ---- Preview and hooks ----
  uint8_t PreviewFlags = 0;            // bit 0 window, bit 1 bitmap callback
  bool PreviewFlagsChanged = false;
  std::unique_ptr<TFormatConverter> HookConverter;     // input-side bitmap hook
  std::unique_ptr<TFormatConverter> PreviewConverter;  // output-side bitmap hook and preview
  std::shared_ptr<TPreviewer> Previewer;
  bool VideoInputHookStopped = false, VideoOutputHookStopped = false;
  int64_t LastPreviewTime = 0;
  bool DropOrDupSinceReport = false;
  TFrameHookList FrameHooks;           // the "vhook" modules of this task

  // ---- Registries of open codecs (guarded by a lock shared by all tasks) ----
  std::vector<TOutputStream*> OpenEncoders;
  std::vector<TInputStream*> OpenDecoders;
  void RegisterEncoder(TOutputStream* AStream);
  void RegisterDecoder(TInputStream* AStream);
  void UnregisterEncoder(TOutputStream* AStream);
  void UnregisterDecoder(TInputStream* AStream);
  void CloseRegisteredCodecs();

  AVIOInterruptCB ReadInterruptCB() { return {&TCustomFFmpeg::ReadInterrupt, this}; }
  AVIOInterruptCB WriteInterruptCB() { return {&TCustomFFmpeg::WriteInterrupt, this}; }

 private:
  friend class TConvertThread;
  void RunWorker(TThreadPriority APriority);
  void JoinThreads();
  std::unique_ptr<TConvertThread> FWorker;
  std::thread FTerminateThread;
};

// Closes an output context's file and frees the context. What becomes of
// the file on disk is its staging's business.
void CloseOutputFile(AVFormatContext* ACtx);

// The preview lock: SetPreviewFlags and the preview update take it, so flags
// change only between pictures.
std::mutex& PreviewLock();

}  // namespace zv
