// TaskRunner: the application's entry to the transcoding engine.
// It keeps a list of tasks (one Transcoder each), runs them one after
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

#include "engine/Decoder.h"
#include "engine/EngineComponent.h"
#include "engine/TaskOptions.h"
#include "engine/ThreadPriority.h"
#include "engine/TranscodeError.h"

namespace zv::engine {

struct ProgressInfo {
  int taskIndex = 0;
  int fileIndex = 0;
  int frameNumber = 0;
  int fps = 0;
  float quality = 0;
  float bitrate = 0;
  int64_t outputSize = 0;
  int64_t currentTime = 0;
  int64_t totalDuration = -1;
};

struct TerminateInfo {
  int taskIndex = 0;
  bool finished = false;
  bool exception = false;
  std::string exceptionMsg;
  bool started = false;      // the task ran (a stopped one that never started did not)
  bool optionError = false;  // it failed on an option's name or value
};

struct HookInfo {
  int taskIndex = 0;
  Bitmap* bitmap = nullptr;
  int frameNumber = 0;
  int64_t pts = 0;
  bool update = true;
  bool stopHook = false;
};

struct FrameHookInfo {
  int taskIndex = 0;
  int frameNumber = 0;
  AVFrame* picture = nullptr;
  int pixFmt = 0;
  int width = 0, height = 0;
  int64_t pts = 0;
};

struct PreviewInfo {
  int taskIndex = 0;
  Bitmap* bitmap = nullptr;
  int frameNumber = 0;
  int64_t pts = 0;
};

class TaskRunner;
class Transcoder;
class TaskList;
class RunnerTask;
using AudioHookEvent = std::function<void(TaskRunner* sender, int taskIndex, int64_t pts, uint8_t* sample, int size,
                                          int sampleRate, int channels, AVSampleFormat sampleFormat)>;
using EncoderBeforeFindStreamInfoEvent = std::function<void(Transcoder* sender, AVFormatContext* formatContext)>;
using VideoHookEvent = std::function<void(TaskRunner* sender, HookInfo* hookInfo)>;
using FrameHookEvent = std::function<void(TaskRunner* sender, FrameHookInfo* hookInfo)>;
using PreviewBitmapEvent = std::function<void(TaskRunner* sender, const PreviewInfo& previewInfo)>;
using ProgressEvent = std::function<void(TaskRunner* sender, ProgressInfo* progressInfo)>;
using TerminateEvent = std::function<void(TaskRunner* sender, const TerminateInfo& terminateInfo)>;

class TaskRunner : public EngineComponent {
 public:
  TaskRunner();
  ~TaskRunner() override;

  // Library control.
  bool LoadAVLib(const std::string& libraryPath);
  void UnloadAVLib();

  // Task list; the first four throw "Cannot %s while working." during a run.
  int AddTask(const std::string& fileName, const InputOptions* options = nullptr);
  int AddInput(int taskIndex, const std::string& fileName, const InputOptions* options = nullptr);
  int SetOutput(int taskIndex, const std::string& fileName, const OutputOptions* options = nullptr);
  void RemoveTask(int taskIndex);
  void ClearTasks();
  int TasksCount() const;
  // The tasks themselves, for the engine and its tests (engine/RunnerTask.h).
  const TaskList& Tasks() const { return *tasks_; }
  // Whether the task has begun to run (one stopped before its turn has not).
  bool TaskStarted(int taskIndex) const;
  zv::engine::Decoder& InputDecoder(int taskIndex, int fileIndex);

  // Run control. simultaneous 0 runs every task in the calling thread.
  void StartRun(int simultaneous);
  void Pause();
  void Resume();
  void Stop(bool wait);
  // Stops one task of the run: a running one is broken off, one that has
  // not started ends without running when its turn comes.
  void StopTask(int taskIndex);

  // Properties.
  bool Preview() const { return preview_; }
  void SetPreview(bool value);
  bool PreviewBitmap() const { return previewBitmap_; }
  void SetPreviewBitmap(bool value);
  int ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(int milliseconds) { progressInterval_ = milliseconds <= 100 ? 100 : milliseconds; }
  ThreadPriority threadPriority = ThreadPriority::Normal;
  std::atomic<bool> triggerEventInMainThread{true};
  bool stopOnOptionError = true;
  const std::string& LastErrMsg() const { return lastErrMsg_; }
  // Whether the last failure was a bad option text rather than a file or
  // media problem.
  bool LastErrorIsOptionError() const { return optionError_; }
  zv::engine::Decoder& Decoder() { return *decoder_; }
  bool Working() const { return working_; }
  bool Paused() const { return paused_; }

  // Events.
  AudioHookEvent onAudioHook;
  EncoderBeforeFindStreamInfoEvent onBeforeFindStreamInfo;
  PreviewBitmapEvent onPreviewBitmap;
  ProgressEvent onProgress;
  TerminateEvent onTerminate;
  VideoHookEvent onVideoInputHook;
  VideoHookEvent onVideoOutputHook;
  FrameHookEvent onFrameInputHook;
  FrameHookEvent onFrameOutputHook;

 private:
  void CheckNotWorking(const char* operation) const;
  // Records a failure of AddTask, AddInput or SetOutput; returns -1.
  int Failed(const std::exception& error);
  std::unique_ptr<RunnerTask> CreateTask();
  int OpenInput(RunnerTask& task, const std::string& fileName, const InputOptions* options);
  void StartNextTask();
  void DeliverInMainThread(const std::function<void()>& call);

  void DispatchProgress(Transcoder* task, int fileIndex, int64_t total, int64_t time, int64_t size, float bitrate,
                        float quality, int fps, int frame);
  void DispatchTerminate(Transcoder* task);
  void EndOfRun();
  void DeliverTerminate(const TerminateInfo& info, bool waitFirst);
  void DispatchPreview(Transcoder* task, Bitmap* bitmap, int64_t pts, int frame);
  void DispatchBeforeFindStreamInfo(Transcoder* task, AVFormatContext* context);
  void DispatchVideoHook(const VideoHookEvent& handler, Transcoder* task, Bitmap* bitmap, bool& stop, bool& update,
                         int64_t pts, int frame);
  void DispatchFrameHook(const FrameHookEvent& handler, Transcoder* task, AVFrame* picture, int64_t pts, int height,
                         int width, int frame, AVPixelFormat pixFmt);
  void DispatchAudioHook(Transcoder* task, uint8_t* samples, int64_t pts, int size, int rate, int channels,
                         AVSampleFormat format);
  void JoinDeliveries();

  std::unique_ptr<TaskList> tasks_;
  std::unique_ptr<zv::engine::Decoder> decoder_;
  std::string lastErrMsg_;
  bool optionError_ = false;
  bool preview_ = false, previewBitmap_ = false;
  int progressInterval_ = 500;

  // Run state.
  int finishedCount_ = 0;
  int nextTask_ = -1;
  int remainingToStart_ = 0;
  bool allTerminated_ = false;
  bool threaded_ = false;
  std::atomic<bool> working_{false};
  bool paused_ = false;
  std::atomic<int> pendingDeliveries_{0};  // task reports not yet handled
  struct Delivery {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Delivery> deliveries_;

  // One lock per kind of event. The terminate lock is taken again when a
  // conversion run in the caller's thread reports its end.
  std::recursive_mutex terminateLock_;
  std::mutex audioHookLock_, previewLock_, progressLock_, videoHookLock_, frameHookLock_, beforeFindLock_,
      deliveryListLock_;
  ProgressInfo progressSlot_;
  PreviewInfo previewSlot_;
  HookInfo hookSlot_;
  FrameHookInfo frameHookSlot_;
};

}  // namespace zv::engine
