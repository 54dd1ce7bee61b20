// The encoder component: the application's entry to the transcoding engine.
// It keeps a list of tasks (one TCustomFFmpeg each), runs them one after
// another or side by side on worker threads, and turns the tasks' callbacks
// into its events - on the main thread unless told otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EncoderOptions.h"
#include "FFBaseComponent.h"
#include "FFDecode.h"
#include "FFmpeg.h"

namespace zv {

struct TProgressInfo {
  int TaskIndex = 0;
  int FileIndex = 0;
  int FrameNumber = 0;
  int FPS = 0;
  float Quality = 0;
  float Bitrate = 0;
  int64_t OutputSize = 0;
  int64_t CurrentTime = 0;
  int64_t TotalDuration = -1;
};
using PProgressInfo = TProgressInfo*;

struct TTerminateInfo {
  int TaskIndex = 0;
  bool Finished = false;
  bool Exception = false;
  std::string ExceptionMsg;
  bool Started = false;  // the task ran (a stopped one that never started did not)
};

struct THookInfo {
  int TaskIndex = 0;
  TBitmap* Bitmap = nullptr;
  int FrameNumber = 0;
  int64_t PTS = 0;
  bool Update = true;
  bool StopHook = false;
};
using PHookInfo = THookInfo*;

struct TFrameHookInfo {
  int TaskIndex = 0;
  int FrameNumber = 0;
  AVFrame* Picture = nullptr;
  int PixFmt = 0;
  int Width = 0, Height = 0;
  int64_t PTS = 0;
};
using PFrameHookInfo = TFrameHookInfo*;

struct TPreviewInfo {
  int TaskIndex = 0;
  TBitmap* Bitmap = nullptr;
  int FrameNumber = 0;
  int64_t PTS = 0;
};

class TCustomEncoder;
using TAudioHookEvent = std::function<void(TCustomEncoder* Sender, int ATaskIndex, int64_t APTS, uint8_t* ASample,
                                           int ASize, int ASampleRate, int AChannels, AVSampleFormat ASampleFormat)>;
using TEncoderBeforeFindStreamInfoEvent = std::function<void(TCustomFFmpeg* Sender, AVFormatContext* AFormatContext)>;
using TVideoHookEvent = std::function<void(TCustomEncoder* Sender, PHookInfo AHookInfo)>;
using TFrameHookEvent = std::function<void(TCustomEncoder* Sender, PFrameHookInfo AHookInfo)>;
using TPreviewBitmapEvent = std::function<void(TCustomEncoder* Sender, const TPreviewInfo& APreviewInfo)>;
using TProgressEvent = std::function<void(TCustomEncoder* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent = std::function<void(TCustomEncoder* Sender, const TTerminateInfo& ATerminateInfo)>;

// One task: a transcoding object with the decoders attached to its inputs
// and copies of its option records.
class TFFmpeg : public TCustomFFmpeg {
 public:
  explicit TFFmpeg(TCustomEncoder& AOwner) : Owner(AOwner) {}
  ~TFFmpeg() override;
  TCustomEncoder& Owner;
  std::vector<std::unique_ptr<TFFDecoder>> Decoders;  // per input, created on demand
  std::vector<TInputOptions> InputOptions;
  std::vector<TOutputOptions> OutputOptions;
  bool Cancelled = false;  // stopped before its turn: ends without running
};

class TFFmpegList {
 public:
  int Add(std::unique_ptr<TFFmpeg> ATask);
  void Delete(int AIndex);
  void Clear() { FTasks.clear(); }
  TFFmpeg& Get(int AIndex) const;
  int IndexOf(const TCustomFFmpeg* ATask) const;
  int Count() const { return static_cast<int>(FTasks.size()); }
  void Pause();
  void Resume();
  void Stop(bool AWait);
  void SetPreviewBit(uint8_t ABit, bool AOn);

 private:
  std::vector<std::unique_ptr<TFFmpeg>> FTasks;
};

class TCustomEncoder : public TFFBaseComponent {
 public:
  TCustomEncoder();
  ~TCustomEncoder() override;

  // Library control.
  bool LoadAVLib(const std::string& ALibraryPath);
  void UnloadAVLib();

  // Task list; the first four throw "Cannot %s while working." during a run.
  int AddTask(const std::string& AFileName, const TInputOptions* AOptions = nullptr);
  int AddInput(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions = nullptr);
  int SetOutput(int ATaskIndex, const std::string& AFileName, const TOutputOptions* AOptions = nullptr);
  void RemoveTask(int ATaskIndex);
  void ClearTasks();
  int TasksCount() const { return FTasks.Count(); }
  const TFFmpegList& Tasks() const { return FTasks; }
  TFFDecoder& InputDecoder(int ATaskIndex, int AFileIndex);

  // Run control. AThreadCount 0 runs every task in the calling thread.
  void StartTask(int AThreadCount);
  void Pause();
  void Resume();
  void Stop(bool AWait);
  // Stops one task of the run: a running one is broken off, one that has
  // not started ends without running when its turn comes.
  void StopTask(int ATaskIndex);

  // Properties.
  bool Preview() const { return FPreview; }
  void SetPreview(bool AValue);
  bool PreviewBitmap() const { return FPreviewBitmap; }
  void SetPreviewBitmap(bool AValue);
  int ProgressInterval() const { return FProgressInterval; }
  void SetProgressInterval(int AMilliseconds) { FProgressInterval = AMilliseconds <= 100 ? 100 : AMilliseconds; }
  TThreadPriority ThreadPriority = TThreadPriority::Normal;
  std::atomic<bool> TriggerEventInMainThread{true};
  bool StopOnOptionError = true;
  const std::string& LastErrMsg() const { return FLastErrMsg; }
  // Whether the last failure was a bad option text rather than a file or
  // media problem.
  bool LastErrorIsOptionError() const { return FOptionError; }
  TFFDecoder& Decoder() { return *FDecoder; }
  bool Working() const { return FWorking; }
  bool Paused() const { return FPaused; }

  // Events.
  TAudioHookEvent OnAudioHook;
  TEncoderBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;
  TPreviewBitmapEvent OnPreviewBitmap;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;
  TVideoHookEvent OnVideoInputHook;
  TVideoHookEvent OnVideoOutputHook;
  TFrameHookEvent OnFrameInputHook;
  TFrameHookEvent OnFrameOutputHook;

 private:
  void CheckNotWorking(const char* AOperation) const;
  // Records a failure of AddTask, AddInput or SetOutput; returns -1.
  int Failed(const std::exception& AError);
  std::unique_ptr<TFFmpeg> CreateTask();
  int OpenInput(TFFmpeg& ATask, const std::string& AFileName, const TInputOptions* AOptions);
  void StartNextTask();
  void DeliverInMainThread(const std::function<void()>& ACall);

  void DispatchProgress(TCustomFFmpeg* ATask, int AFileIndex, int64_t ATotal, int64_t ATime, int64_t ASize,
                        float ABitrate, float AQuality, int AFps, int AFrame);
  void DispatchTerminate(TCustomFFmpeg* ATask);
  void EndOfRun();
  void DeliverTerminate(const TTerminateInfo& AInfo, bool AWaitFirst);
  void DispatchPreview(TCustomFFmpeg* ATask, TBitmap* ABitmap, int64_t APts, int AFrame);
  void DispatchBeforeFindStreamInfo(TCustomFFmpeg* ATask, AVFormatContext* AContext);
  void DispatchVideoHook(const TVideoHookEvent& AHandler, TCustomFFmpeg* ATask, TBitmap* ABitmap, bool& AStop,
                         bool& AUpdate, int64_t APts, int AFrame);
  void DispatchFrameHook(const TFrameHookEvent& AHandler, TCustomFFmpeg* ATask, AVFrame* APicture, int64_t APts,
                         int AHeight, int AWidth, int AFrame, AVPixelFormat APixFmt);
  void DispatchAudioHook(TCustomFFmpeg* ATask, uint8_t* ASamples, int64_t APts, int ASize, int ARate, int AChannels,
                         AVSampleFormat AFormat);
  void JoinDeliveries();

  TFFmpegList FTasks;
  std::unique_ptr<TFFDecoder> FDecoder;
  std::string FLastErrMsg;
  bool FOptionError = false;
  bool FPreview = false, FPreviewBitmap = false;
  int FProgressInterval = 500;

  // Run state.
  int FFinishedCount = 0;
  int FNextTask = -1;
  int FRemainingToStart = 0;
  bool FAllTerminated = false;
  bool FThreaded = false;
  std::atomic<bool> FWorking{false};
  bool FPaused = false;
  std::atomic<int> FPendingDeliveries{0};  // task reports not yet handled
  struct TDelivery {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::vector<TDelivery> FDeliveries;

  // One lock per kind of event. The terminate lock is taken again when a
  // conversion run in the caller's thread reports its end.
  std::recursive_mutex FTerminateLock;
  std::mutex FAudioHookLock, FPreviewLock, FProgressLock, FVideoHookLock, FFrameHookLock, FBeforeFindLock,
      FDeliveryListLock;
  TProgressInfo FProgressSlot;
  TPreviewInfo FPreviewSlot;
  THookInfo FHookSlot;
  TFrameHookInfo FFrameHookSlot;
};

class TFFEncoder : public TCustomEncoder {};

}  // namespace zv
