/*
 * Keeps a list of conversion tasks, opens their inputs and outputs, runs them inline or on a
 * limited number of workers, and passes their callbacks on to the handlers set on the encoder. A
 * run goes from StartTask through StartNextTask into a task; the task's end comes back through
 * DispatchTerminate, which with workers starts the next waiting task and after the last one
 * reports the end of the run. FTerminateLock guards the run's counters, while the other callbacks
 * have locks of their own. Tasks and files are added before StartTask, and ClearTasks makes the
 * encoder ready for another round.
 */
#include "FFEncode.h"

#include <chrono>
#include <stdexcept>

#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "MainThread.h"
#include "StagedOutput.h"

namespace zv {

TFFmpeg::~TFFmpeg() {
  // No callback may reach the encoder while the task goes away.
  OnAudioHook = nullptr;
  OnBeforeFindStreamInfo = nullptr;
  OnVideoInputHook = OnVideoOutputHook = nullptr;
  OnFrameInputHook = OnFrameOutputHook = nullptr;
  OnPreviewBitmap = nullptr;
  OnProgress = nullptr;
  OnTerminate = nullptr;
  BreakConvert(true);
  // The decoders were attached to the format contexts of InputFiles by bare pointer, so they go
  // first, while those contexts still exist, and after the conversion has been broken off.
  Decoders.clear();
}

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> ATask) {
  FTasks.push_back(std::move(ATask));
  return static_cast<int>(FTasks.size()) - 1;
}

void TFFmpegList::Delete(int AIndex) {
  // Called for its range check alone: a bad index throws here instead of reaching erase.
  Get(AIndex);
  FTasks.erase(FTasks.begin() + AIndex);
}

TFFmpeg& TFFmpegList::Get(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw std::out_of_range(Fmt("List index out of bounds (%d)", AIndex));
  return *FTasks[AIndex];
}

// Turns a task into the index the handlers are given. A task joins the list at the very end of
// AddTask, so until then the answer is -1.
int TFFmpegList::IndexOf(const TCustomFFmpeg* ATask) const {
  for (size_t i = 0; i < FTasks.size(); ++i)
    if (FTasks[i].get() == ATask) return static_cast<int>(i);
  return -1;
}

void TFFmpegList::Pause() {
  for (auto& task : FTasks) task->PauseConvert();
}
void TFFmpegList::Resume() {
  for (auto& task : FTasks) task->ResumeConvert();
}
void TFFmpegList::Stop(bool AWait) {
  for (auto& task : FTasks) task->StopConvert(AWait);
}
// Changes one bit and keeps the other: with flags 3, switching bit 1 off leaves 2.
void TFFmpegList::SetPreviewBit(uint8_t ABit, bool AOn) {
  for (auto& task : FTasks) task->SetPreviewFlags(AOn ? (task->PreviewFlags | ABit) : (task->PreviewFlags & ~ABit));
}

TCustomEncoder::TCustomEncoder() : FDecoder(std::make_unique<TFFDecoder>(this)) {}

TCustomEncoder::~TCustomEncoder() {
  OnAudioHook = nullptr;
  OnBeforeFindStreamInfo = nullptr;
  OnPreviewBitmap = nullptr;
  OnProgress = nullptr;
  OnTerminate = nullptr;
  OnVideoInputHook = OnVideoOutputHook = nullptr;
  OnFrameInputHook = OnFrameOutputHook = nullptr;
  // With nothing left to start, a task that ends while the list is being cleared cannot make
  // DispatchTerminate start another one.
  FRemainingToStart = 0;
  FTasks.Clear();
  JoinDeliveries();
  // Taken after JoinDeliveries, which locks the same mutex itself. What is left in the list are
  // the deliveries that were still under way at that moment.
  std::lock_guard lock(FDeliveryListLock);
  // A delivery may still need the main thread; one that has handed its
  // report over ends within moments, so the waits are short.
  for (TDelivery& delivery : FDeliveries) {
    while (!*delivery.Done)
      if (IsMainThread()) ProcessMainThreadQueue(std::chrono::milliseconds(1));
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A std::thread destroyed while still joinable ends the process, so each remaining one is
    // joined before the list goes away.
    delivery.Thread.join();
  }
}

bool TCustomEncoder::LoadAVLib(const std::string& ALibraryPath) {
  FFLoader().LibraryPath = ALibraryPath;
  if (FFLoader().LoadLibs(EncoderLibraries)) return true;
  FLastErrMsg = FFLoader().LastErrMsg();
  return false;
}

void TCustomEncoder::UnloadAVLib() { FFLoader().UnloadLibs(EncoderLibraries); }

// EndOfRun leaves FWorking set and ClearTasks resets it, so after a finished run the callers of
// this check still throw until ClearTasks has been called.
void TCustomEncoder::CheckNotWorking(const char* AOperation) const {
  if (FWorking) throw std::logic_error(Fmt("Cannot %s while working.", AOperation));
}

// Turns an exception into the -1 that AddTask, AddInput and SetOutput return, and remembers
// whether a bad option was the cause. Those methods reset FOptionError on entry, so it describes
// the latest call.
int TCustomEncoder::Failed(const std::exception& AError) {
  FLastErrMsg = AError.what();
  FOptionError = dynamic_cast<const FFmpegOptionError*>(&AError) != nullptr;
  return -1;
}

// Connects just the callbacks that may be wanted while an input is being opened. AddTask connects
// progress and termination after the open has succeeded, so a task discarded on failure reports no
// end.
std::unique_ptr<TFFmpeg> TCustomEncoder::CreateTask() {
  auto task = std::make_unique<TFFmpeg>(*this);
  task->OnBeforeFindStreamInfo = [this](TCustomFFmpeg* ATask, AVFormatContext* AContext) {
    DispatchBeforeFindStreamInfo(ATask, AContext);
  };
  task->OnPreviewBitmap = [this](TCustomFFmpeg* ATask, TBitmap* ABitmap, int64_t APts, int AFrame) {
    DispatchPreview(ATask, ABitmap, APts, AFrame);
  };
  // The same bits as SetPreviewBit uses: 1 for FPreview, 2 for FPreviewBitmap, 3 for both.
  task->SetPreviewFlags(static_cast<uint8_t>((FPreview ? 1 : 0) | (FPreviewBitmap ? 2 : 0)));
  task->StopOnOptionError = StopOnOptionError;
  return task;
}

int TCustomEncoder::OpenInput(TFFmpeg& ATask, const std::string& AFileName, const TInputOptions* AOptions) {
  TInputOptions options;
  if (AOptions) {
    options = *AOptions;
    if (options.FileName.empty()) options.FileName = AFileName;
  }
  // A record is added even without options, and before the file is opened. If the open fails,
  // AddInput removes it again, while AddTask drops the whole task.
  ATask.InputOptions.push_back(options);
  if (AOptions) {
    ATask.ParseOptions(options.Options);
    ATask.ParsePresets(options.Presets);
  }
  ATask.ReadTimeout = ReadTimeout;
  ATask.WriteTimeout = WriteTimeout;
  const int ret = ATask.OpenInputFile(AFileName);
  if (ret < 0) return ret;
  const size_t index = ATask.InputFiles.size() - 1;
  // Decoders runs parallel to InputFiles. Growing it can leave empty slots for earlier files,
  // which InputDecoder fills on demand.
  if (ATask.Decoders.size() <= index) ATask.Decoders.resize(index + 1);
  if (!ATask.Decoders[index]) ATask.Decoders[index] = std::make_unique<TFFDecoder>(this);
  ATask.Decoders[index]->AttachFormatContext(ATask.InputFiles[index]->Ctx.get());
  return ret;
}

int TCustomEncoder::AddTask(const std::string& AFileName, const TInputOptions* AOptions) {
  CheckNotWorking("AddTask");
  FOptionError = false;
  std::unique_ptr<TFFmpeg> task = CreateTask();
  try {
    const int ret = OpenInput(*task, AFileName, AOptions);
    if (ret < 0) {
      FLastErrMsg = task->LastError;
      return ret;
    }
  } catch (const std::exception& e) {
    return Failed(e);
  }
  task->OnProgress = [this](TCustomFFmpeg* ATask, int AFile, int64_t ATotal, int64_t ATime, int64_t ASize,
                            float ABitrate, float AQuality, int AFps, int AFrame) {
    DispatchProgress(ATask, AFile, ATotal, ATime, ASize, ABitrate, AQuality, AFps, AFrame);
  };
  task->OnTerminate = [this](TCustomFFmpeg* ATask) { DispatchTerminate(ATask); };
  return FTasks.Add(std::move(task));
}

int TCustomEncoder::AddInput(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions) {
  CheckNotWorking("AddInput");
  FOptionError = false;
  TFFmpeg& task = FTasks.Get(ATaskIndex);
  task.StopOnOptionError = StopOnOptionError;
  // On failure the list is cut back to this length, so that no record stays behind for a file that
  // was not opened.
  const size_t records = task.InputOptions.size();
  try {
    const int ret = OpenInput(task, AFileName, AOptions);
    if (ret < 0) {
      FLastErrMsg = task.LastError;
      task.InputOptions.resize(records);
    }
    return ret;
  } catch (const std::exception& e) {
    task.InputOptions.resize(records);
    return Failed(e);
  }
}

// Adds an output to a task, along with the hooks its options ask for. A wrong index or a call
// during a run throws to the caller, since both checks stand outside the try block; failures while
// opening come back as a negative result with FLastErrMsg set.
int TCustomEncoder::SetOutput(int ATaskIndex, const std::string& AFileName, const TOutputOptions* AOptions) {
  CheckNotWorking("SetOutput");
  FOptionError = false;
  TFFmpeg& task = FTasks.Get(ATaskIndex);
  task.StopOnOptionError = StopOnOptionError;
  const size_t records = task.OutputOptions.size();
  // Two tasks writing one file would each destroy the other's work.
  for (int i = 0; i < FTasks.Count(); ++i)
    for (const auto& other : FTasks.Get(i).OutputFiles)
      if (i != ATaskIndex && other->Ctx && other->Ctx->url && SameFile(AFileName, other->Ctx->url)) {
        // No option record has been added yet, so there is nothing to roll back on this way out.
        FLastErrMsg = Fmt("Two tasks would write the same output file: %s", AFileName.c_str());
        return -1;
      }
  try {
    TOutputOptions options;
    bool join = false;
    if (AOptions) {
      options = *AOptions;
      if (options.FileName.empty()) options.FileName = AFileName;
    }
    task.OutputOptions.push_back(options);
    if (AOptions) {
      // The hooks belong to the task and not to the single output: a later output without the flag
      // leaves an earlier hook in place. The video and frame lambdas name the encoder's handler
      // and look it up when called, so it may be assigned after SetOutput.
      if (options.AudioHook)
        task.OnAudioHook = [this](TCustomFFmpeg* T, uint8_t* S, int64_t P, int Z, int R, int C, AVSampleFormat F) {
          DispatchAudioHook(T, S, P, Z, R, C, F);
        };
      if (options.VideoInputHook)
        task.OnVideoInputHook = [this](TCustomFFmpeg* T, TBitmap* B, bool& S, bool& U, int64_t P, int F) {
          DispatchVideoHook(OnVideoInputHook, T, B, S, U, P, F);
        };
      if (options.VideoOutputHook)
        task.OnVideoOutputHook = [this](TCustomFFmpeg* T, TBitmap* B, bool& S, bool& U, int64_t P, int F) {
          DispatchVideoHook(OnVideoOutputHook, T, B, S, U, P, F);
        };
      if (options.FrameInputHook)
        task.OnFrameInputHook = [this](TCustomFFmpeg* T, AVFrame* Pic, int64_t P, int H, int W, int F, AVPixelFormat X) {
          DispatchFrameHook(OnFrameInputHook, T, Pic, P, H, W, F, X);
        };
      if (options.FrameOutputHook)
        task.OnFrameOutputHook = [this](TCustomFFmpeg* T, AVFrame* Pic, int64_t P, int H, int W, int F, AVPixelFormat X) {
          DispatchFrameHook(OnFrameOutputHook, T, Pic, P, H, W, F, X);
        };
      task.SetHookBitsPixel(options.VideoHookBitsPixel);
      task.ParseOptions(options.Options);
      task.ParsePresets(options.Presets);
      join = options.Join;
    }
    task.ReadTimeout = ReadTimeout;
    task.WriteTimeout = WriteTimeout;
    int ret = task.OpenOutputFile(AFileName, join);
    // Joining needs the opened output, and its failure takes the same way back as a failed open.
    if (ret >= 0 && task.JoinMode) ret = task.JoinInputFiles();
    if (ret < 0) {
      FLastErrMsg = task.LastError;
      task.OutputOptions.resize(records);
    }
    return ret;
  } catch (const std::exception& e) {
    task.OutputOptions.resize(records);
    return Failed(e);
  }
}

void TCustomEncoder::RemoveTask(int ATaskIndex) {
  CheckNotWorking("RemoveTask");
  FTasks.Delete(ATaskIndex);
}

void TCustomEncoder::ClearTasks() {
  if (FWorking && !FAllTerminated) throw std::logic_error("Cannot ClearTasks while working.");
  FTasks.Clear();
  JoinDeliveries();
  FLastErrMsg.clear();
  FFinishedCount = 0;
  FNextTask = -1;
  FRemainingToStart = 0;
  FAllTerminated = false;
  FThreaded = false;
  FWorking = false;
  FPaused = false;
}

// Gives the decoder of an input file, creating it on first use. The reference holds until the task
// is removed; enlarging Decoders moves the owning pointers, not the decoders themselves.
TFFDecoder& TCustomEncoder::InputDecoder(int ATaskIndex, int AFileIndex) {
  TFFmpeg& task = FTasks.Get(ATaskIndex);
  if (AFileIndex < 0 || AFileIndex >= static_cast<int>(task.InputFiles.size()))
    throw std::out_of_range(Fmt("List index out of bounds (%d)", AFileIndex));
  if (task.Decoders.size() <= static_cast<size_t>(AFileIndex)) task.Decoders.resize(AFileIndex + 1);
  auto& decoder = task.Decoders[AFileIndex];
  if (!decoder) {
    decoder = std::make_unique<TFFDecoder>(this);
    decoder->AttachFormatContext(task.InputFiles[AFileIndex]->Ctx.get());
  }
  return *decoder;
}

// With a count of 0 or less the tasks run one after another in the calling thread. Otherwise at
// most AThreadCount are started here and DispatchTerminate starts the rest: with 5 tasks and 2
// threads, 3 are left waiting, and the first three ends start one each.
void TCustomEncoder::StartTask(int AThreadCount) {
  CheckNotWorking("StartTask");
  std::unique_lock lock(FTerminateLock);
  FFinishedCount = 0;
  FNextTask = 0;
  FRemainingToStart = TasksCount();
  FAllTerminated = false;
  FThreaded = AThreadCount > 0;
  FWorking = true;
  FPaused = false;
  int started = 0;
  while (FRemainingToStart > 0) {
    if (!FThreaded) lock.unlock();  // the conversion runs here and reports here
    StartNextTask();
    if (!FThreaded) lock.lock();
    if (FThreaded && ++started >= AThreadCount) break;
  }
}

void TCustomEncoder::StartNextTask() {
  if (FRemainingToStart <= 0) return;
  // Counted down before the task runs, because an inline conversion reports its end before
  // StartConvert returns, and DispatchTerminate must find 0 for the last task to end the run.
  --FRemainingToStart;
  TFFmpeg& task = FTasks.Get(FNextTask++);
  if (task.Cancelled) {
    // With threads this method runs under FTerminateLock, which a task's report needs too, so the
    // stop is requested without waiting.
    task.StopConvert(!FThreaded);  // its end is reported as of a task that never ran
    return;
  }
  // Widened before the multiplication, so a large interval cannot overflow an int; 500 becomes
  // 500000.
  task.ProgressInterval = int64_t{FProgressInterval} * 1000;
  if (FThreaded) {
    if (TConvertThread* worker = task.StartConvert(true, ThreadPriority)) worker->Resume();
  } else {
    task.StartConvert(false, ThreadPriority);
  }
}

void TCustomEncoder::Pause() {
  if (!FWorking || FPaused) return;
  FTasks.Pause();
  FPaused = true;
}

void TCustomEncoder::Resume() {
  if (!FWorking || !FPaused) return;
  FTasks.Resume();
  FPaused = false;
}

// The count is cleared first, so that a task ending now does not start another. The lock is
// released before the tasks are stopped: workers need it in DispatchTerminate, and waiting for
// them while holding it would block both sides.
void TCustomEncoder::Stop(bool AWait) {
  {
    std::lock_guard lock(FTerminateLock);
    FRemainingToStart = 0;
  }
  if (FWorking) FTasks.Stop(AWait);
}

void TCustomEncoder::StopTask(int ATaskIndex) {
  std::lock_guard lock(FTerminateLock);
  TFFmpeg& task = FTasks.Get(ATaskIndex);
  // Tasks from FNextTask on have not been started. They are just marked, and StartNextTask handles
  // the mark when their turn comes; with FNextTask at 2, stopping task 2 marks it, while stopping
  // task 1 acts at once.
  if (FWorking && ATaskIndex >= FNextTask)
    task.Cancelled = true;
  else
    task.StopConvert(false);
}

// The field serves tasks created later, the call below those already in the list.
void TCustomEncoder::SetPreview(bool AValue) {
  FPreview = AValue;
  FTasks.SetPreviewBit(1, AValue);
}

void TCustomEncoder::SetPreviewBitmap(bool AValue) {
  FPreviewBitmap = AValue;
  FTasks.SetPreviewBit(2, AValue);
}

void TCustomEncoder::DeliverInMainThread(const std::function<void()>& ACall) {
  if (TriggerEventInMainThread)
    CallInMainThread(ACall);
  else
    ACall();
}

void TCustomEncoder::DispatchProgress(TCustomFFmpeg* ATask, int AFileIndex, int64_t ATotal, int64_t ATime,
                                      int64_t ASize, float ABitrate, float AQuality, int AFps, int AFrame) {
  if (!OnProgress) return;
  std::lock_guard lock(FProgressLock);
  // The tasks share one slot, so the lock is held until the delivery returns. The values are
  // filled in by position, in the reverse order of the parameters.
  FProgressSlot = {FTasks.IndexOf(ATask), AFileIndex, AFrame, AFps, AQuality, ABitrate, ASize, ATime, ATotal};
  DeliverInMainThread([this] {
    // Tested again because the handler may have been cleared between the first test and the
    // delivery.
    if (OnProgress) OnProgress(this, &FProgressSlot);
  });
}

// A null task stands for the end of the run itself. For a real task the report is handed over
// before it is counted, so that the final report finds it among the pending ones.
void TCustomEncoder::DispatchTerminate(TCustomFFmpeg* ATask) {
  std::lock_guard lock(FTerminateLock);
  if (!ATask) {
    EndOfRun();
    return;
  }
  if (OnTerminate) {
    TTerminateInfo info{FTasks.IndexOf(ATask), ATask->Finished, ATask->ErrorOccurred, ATask->ErrorMessage,
                        ATask->Started};
    if (FThreaded || !FWorking)
      DeliverTerminate(info, false);
    else
      OnTerminate(this, info);
  }
  ++FFinishedCount;
  if (FRemainingToStart < 1) {
    // Having nothing left to start does not mean that the run is over, as other workers may still
    // be converting. With 5 tasks, the fourth end stops here and the fifth calls EndOfRun.
    if (FFinishedCount >= TasksCount()) EndOfRun();
  } else if (FThreaded) {
    StartNextTask();
  }
}

void TCustomEncoder::EndOfRun() {
  // Set even when there is no handler, because ClearTasks refuses to work during a run until it
  // sees this flag.
  FAllTerminated = true;
  if (!OnTerminate) return;
  // Index -1 tells the handler that this is the end of the run and not of a single task.
  const TTerminateInfo info{-1, true, false, {}};
  if (FThreaded || !FWorking)
    DeliverTerminate(info, true);
  else
    OnTerminate(this, info);
}

// Task reports are handed over by short-lived threads so that a worker never
// waits for the main thread while it holds the terminate lock; the report
// that ends the run waits until every report before it has been delivered.
void TCustomEncoder::DeliverTerminate(const TTerminateInfo& AInfo, bool AWaitFirst) {
  // Counted before the thread exists; otherwise the final report could find 0 and overtake a
  // report whose thread has not begun yet.
  if (!AWaitFirst) ++FPendingDeliveries;
  auto done = std::make_shared<std::atomic<bool>>(false);
  // AInfo is captured as a copy, since the caller's record is a local that may be gone before the
  // thread runs.
  std::thread thread([this, AInfo, AWaitFirst, done] {
    // wait returns once the value differs from the one read, so the loop reads it again: from 2 it
    // wakes at 1, waits again, and goes on at 0.
    if (AWaitFirst)
      for (int pending; (pending = FPendingDeliveries.load()) > 0;) FPendingDeliveries.wait(pending);
    // An exception leaving the thread would end the process. Caught here, it also lets the count
    // below go down, without which the final report would wait forever.
    try {
      DeliverInMainThread([this, &AInfo] {
        if (OnTerminate) OnTerminate(this, AInfo);
      });
    } catch (const std::exception& e) {
      FFLogger().Log(this, llError, e.what());
    }
    if (!AWaitFirst) {
      --FPendingDeliveries;
      FPendingDeliveries.notify_all();
    }
    *done = true;
  });
  std::lock_guard lock(FDeliveryListLock);
  FDeliveries.push_back({std::move(thread), std::move(done)});
}

// Clears away finished deliveries. Those skipped stay in the list for a later call or for the
// destructor.
void TCustomEncoder::JoinDeliveries() {
  std::lock_guard lock(FDeliveryListLock);
  std::erase_if(FDeliveries, [](TDelivery& ADelivery) {
    if (!*ADelivery.Done) return false;  // still delivering, maybe to the caller itself
    ADelivery.Thread.join();
    return true;
  });
}

void TCustomEncoder::DispatchPreview(TCustomFFmpeg* ATask, TBitmap* ABitmap, int64_t APts, int AFrame) {
  if (!OnPreviewBitmap) return;
  std::lock_guard lock(FPreviewLock);
  FPreviewSlot = {FTasks.IndexOf(ATask), ABitmap, AFrame, APts};
  DeliverInMainThread([this] {
    if (OnPreviewBitmap) OnPreviewBitmap(this, FPreviewSlot);
  });
}

void TCustomEncoder::DispatchBeforeFindStreamInfo(TCustomFFmpeg* ATask, AVFormatContext* AContext) {
  if (!OnBeforeFindStreamInfo) return;
  std::lock_guard lock(FBeforeFindLock);
  // The handler gets the task itself and not an index, because during AddTask the task is not in
  // the list yet.
  DeliverInMainThread([this, ATask, AContext] {
    if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(ATask, AContext);
  });
}

// Runs the handler directly in the converting thread, whatever TriggerEventInMainThread says.
// Input and output hooks share one slot and one lock, so tasks take turns here and a slow handler
// holds up the others.
void TCustomEncoder::DispatchVideoHook(const TVideoHookEvent& AHandler, TCustomFFmpeg* ATask, TBitmap* ABitmap,
                                       bool& AStop, bool& AUpdate, int64_t APts, int AFrame) {
  if (!AHandler) return;
  std::lock_guard lock(FVideoHookLock);
  FHookSlot = {FTasks.IndexOf(ATask), ABitmap, AFrame, APts, AUpdate, AStop};
  AHandler(this, &FHookSlot);
  // The slot holds copies of both flags, so the handler's changes have to be carried back to the
  // caller.
  AUpdate = FHookSlot.Update;
  AStop = FHookSlot.StopHook;
}

void TCustomEncoder::DispatchFrameHook(const TFrameHookEvent& AHandler, TCustomFFmpeg* ATask, AVFrame* APicture,
                                       int64_t APts, int AHeight, int AWidth, int AFrame, AVPixelFormat APixFmt) {
  if (!AHandler) return;
  std::lock_guard lock(FFrameHookLock);
  // The callback passes height before width, while the slot takes width first.
  FFrameHookSlot = {FTasks.IndexOf(ATask), AFrame, APicture, APixFmt, AWidth, AHeight, APts};
  AHandler(this, &FFrameHookSlot);
}

void TCustomEncoder::DispatchAudioHook(TCustomFFmpeg* ATask, uint8_t* ASamples, int64_t APts, int ASize, int ARate,
                                       int AChannels, AVSampleFormat AFormat) {
  if (!OnAudioHook) return;
  std::lock_guard lock(FAudioHookLock);
  OnAudioHook(this, FTasks.IndexOf(ATask), APts, ASamples, ASize, ARate, AChannels, AFormat);
}

}  // namespace zv
