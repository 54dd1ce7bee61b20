/*
 * Runs a list of transcoding tasks, one after another in the caller's thread or several at once in
 * workers, and passes their events on to the application's handlers. AddTask, AddInput and
 * SetOutput fill the list; StartRun starts the first tasks, and DispatchTerminate, called as each
 * one ends, starts the next or closes the run. The counters behind this are guarded by
 * terminateLock_. Once a run has started, ClearTasks must be called before tasks can be added or
 * changed again.
 */
#include "engine/TaskRunner.h"

#include <chrono>
#include <stdexcept>

#include "engine/EngineLog.h"
#include "engine/LibraryLoader.h"
#include "engine/MainThread.h"
#include "engine/MediaUtils.h"
#include "engine/RunnerTask.h"
#include "engine/core/StagedOutput.h"

namespace zv::engine {

RunnerTask::~RunnerTask() {
  // No callback may reach the encoder while the task goes away.
  callbacks.onAudioHook = nullptr;
  callbacks.onBeforeFindStreamInfo = nullptr;
  callbacks.onVideoInputHook = callbacks.onVideoOutputHook = nullptr;
  callbacks.onFrameInputHook = callbacks.onFrameOutputHook = nullptr;
  callbacks.onPreviewBitmap = nullptr;
  callbacks.onProgress = nullptr;
  callbacks.onTerminate = nullptr;
  // Comes before the decoders go. They hold plain pointers to the input contexts, which belong to
  // the base class and so outlive this body.
  BreakConvert(true);
  decoders.clear();
}

// The index returned is a position, not a lasting id: deleting task 1 of three turns task 2 into
// task 1.
int TaskList::Add(std::unique_ptr<RunnerTask> task) {
  tasks_.push_back(std::move(task));
  return static_cast<int>(tasks_.size()) - 1;
}

void TaskList::Delete(int index) {
  // Called for its range check alone; erase would not notice a bad index.
  Get(index);
  tasks_.erase(tasks_.begin() + index);
}

void TaskList::Clear() { tasks_.clear(); }

RunnerTask& TaskList::Get(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range(Fmt("List index out of bounds (%d)", index));
  return *tasks_[index];
}

// Gives -1 for a task that is not in the list, for example one whose first input is still being
// opened by AddTask.
int TaskList::IndexOf(const Transcoder* task) const {
  for (size_t i = 0; i < tasks_.size(); ++i)
    if (tasks_[i].get() == task) return static_cast<int>(i);
  return -1;
}

void TaskList::Pause() {
  for (auto& task : tasks_) task->PauseConvert();
}
void TaskList::Resume() {
  for (auto& task : tasks_) task->ResumeConvert();
}
void TaskList::Stop(bool wait) {
  for (auto& task : tasks_) task->StopConvert(wait);
}
void TaskList::SetPreviewBit(uint8_t bit, bool on) {
  for (auto& task : tasks_) task->SetPreviewBit(bit, on);
}

TaskRunner::TaskRunner()
    : tasks_(std::make_unique<TaskList>()), decoder_(std::make_unique<zv::engine::Decoder>(this)) {}

int TaskRunner::TasksCount() const { return tasks_->Count(); }

bool TaskRunner::TaskStarted(int taskIndex) const { return tasks_->Get(taskIndex).run.started; }

TaskRunner::~TaskRunner() {
  onAudioHook = nullptr;
  onBeforeFindStreamInfo = nullptr;
  onPreviewBitmap = nullptr;
  onProgress = nullptr;
  onTerminate = nullptr;
  onVideoInputHook = onVideoOutputHook = nullptr;
  onFrameInputHook = onFrameOutputHook = nullptr;
  // A task that ends during the teardown must not start another one.
  remainingToStart_ = 0;
  tasks_->Clear();
  JoinDeliveries();
  std::lock_guard lock(deliveryListLock_);
  // A delivery may still need the main thread; one that has handed its
  // report over ends within moments, so the waits are short.
  for (Delivery& delivery : deliveries_) {
    // When this is the main thread, a delivery may be waiting for it to run its call. Joining
    // outright would then never return, so the queue is worked off until the delivery is done.
    while (!*delivery.done)
      if (IsMainThread())
        ProcessMainThreadQueue(std::chrono::milliseconds(1));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delivery.thread.join();
  }
}

bool TaskRunner::LoadAVLib(const std::string& libraryPath) {
  MediaLibraries().libraryPath = libraryPath;
  if (MediaLibraries().LoadLibs(EncoderLibraries)) return true;
  lastErrMsg_ = MediaLibraries().LastErrMsg();
  return false;
}

void TaskRunner::UnloadAVLib() { MediaLibraries().UnloadLibs(EncoderLibraries); }

// working_ stays set when a run ends, since EndOfRun sets only allTerminated_; ClearTasks resets
// it.
void TaskRunner::CheckNotWorking(const char* operation) const {
  if (working_) throw std::logic_error(Fmt("Cannot %s while working.", operation));
}

// Turns an exception into the -1 the public calls return, and remembers whether it was an option
// error so that callers can tell the two kinds apart.
int TaskRunner::Failed(const std::exception& error) {
  lastErrMsg_ = error.what();
  optionError_ = dynamic_cast<const TranscodeOptionError*>(&error) != nullptr;
  return -1;
}

// Installs only the callbacks that opening an input may need. AddTask adds progress and
// termination once the input is open, so a task dropped after a failed open reports no end.
std::unique_ptr<RunnerTask> TaskRunner::CreateTask() {
  auto task = std::make_unique<RunnerTask>(*this);
  task->callbacks.onBeforeFindStreamInfo = [this](Transcoder* task, AVFormatContext* context) {
    DispatchBeforeFindStreamInfo(task, context);
  };
  task->callbacks.onPreviewBitmap = [this](Transcoder* task, Bitmap* bitmap, int64_t pts, int frame) {
    DispatchPreview(task, bitmap, pts, frame);
  };
  // Uses the same bits as SetPreviewBit: 1 for preview_, 2 for previewBitmap_, so 3 when both are
  // on. Tasks created later thus follow the current setting.
  task->SetPreviewFlags(static_cast<uint8_t>((preview_ ? 1 : 0) | (previewBitmap_ ? 2 : 0)));
  task->run.stopOnOptionError = stopOnOptionError;
  return task;
}

int TaskRunner::OpenInput(RunnerTask& task, const std::string& fileName, const InputOptions* givenOptions) {
  InputOptions options;
  if (givenOptions) {
    options = *givenOptions;
    if (options.fileName.empty()) options.fileName = fileName;
  }
  // Recorded before anything can fail. AddInput cuts the record off again on failure, while
  // AddTask drops the whole task.
  task.inputOptions.push_back(options);
  if (givenOptions) {
    task.ParseOptions(options.options);
    task.ParsePresets(options.presets);
  }
  task.run.readTimeout = readTimeout;
  task.run.writeTimeout = writeTimeout;
  const int ret = task.OpenInputFile(fileName);
  if (ret < 0) return ret;
  // The file just opened is the last in the table, and its decoder gets the same index.
  const size_t index = task.tables.inputFiles.size() - 1;
  if (task.decoders.size() <= index) task.decoders.resize(index + 1);
  if (!task.decoders[index]) task.decoders[index] = std::make_unique<zv::engine::Decoder>(this);
  task.decoders[index]->AttachFormatContext(task.tables.inputFiles[index]->ctx.get());
  return ret;
}

int TaskRunner::AddTask(const std::string& fileName, const InputOptions* options) {
  CheckNotWorking("AddTask");
  optionError_ = false;
  std::unique_ptr<RunnerTask> task = CreateTask();
  try {
    const int ret = OpenInput(*task, fileName, options);
    // Leaving here destroys the task, so a failed AddTask changes nothing in the list.
    if (ret < 0) {
      lastErrMsg_ = task->run.lastError;
      return ret;
    }
  } catch (const std::exception& e) {
    return Failed(e);
  }
  task->callbacks.onProgress = [this](Transcoder* task, int file, int64_t total, int64_t time, int64_t size,
                                      float bitrate, float quality, int fps, int frame) {
    DispatchProgress(task, file, total, time, size, bitrate, quality, fps, frame);
  };
  task->callbacks.onTerminate = [this](Transcoder* task) { DispatchTerminate(task); };
  return tasks_->Add(std::move(task));
}

int TaskRunner::AddInput(int taskIndex, const std::string& fileName, const InputOptions* options) {
  CheckNotWorking("AddInput");
  optionError_ = false;
  RunnerTask& task = tasks_->Get(taskIndex);
  task.run.stopOnOptionError = stopOnOptionError;
  // The count to return to on failure: with two records before, a failing third input leaves two,
  // whether the failure is a code or an exception.
  const size_t records = task.inputOptions.size();
  try {
    const int ret = OpenInput(task, fileName, options);
    if (ret < 0) {
      lastErrMsg_ = task.run.lastError;
      task.inputOptions.resize(records);
    }
    return ret;
  } catch (const std::exception& e) {
    task.inputOptions.resize(records);
    return Failed(e);
  }
}

int TaskRunner::SetOutput(int taskIndex, const std::string& fileName, const OutputOptions* givenOptions) {
  CheckNotWorking("SetOutput");
  optionError_ = false;
  RunnerTask& task = tasks_->Get(taskIndex);
  task.run.stopOnOptionError = stopOnOptionError;
  const size_t records = task.outputOptions.size();
  // Two tasks writing one file would each destroy the other's work.
  for (int i = 0; i < tasks_->Count(); ++i)
    for (const auto& other : tasks_->Get(i).tables.outputFiles)
      if (i != taskIndex && other->ctx && other->ctx->url && SameFile(fileName, other->ctx->url)) {
        lastErrMsg_ = Fmt("Two tasks would write the same output file: %s", fileName.c_str());
        return -1;
      }
  try {
    OutputOptions options;
    bool join = false;
    if (givenOptions) {
      options = *givenOptions;
      if (options.fileName.empty()) options.fileName = fileName;
    }
    task.outputOptions.push_back(options);
    if (givenOptions) {
      if (options.audioHook)
        task.callbacks.onAudioHook = [this](Transcoder* t, uint8_t* s, int64_t p, int z, int r, int c,
                                            AVSampleFormat f) { DispatchAudioHook(t, s, p, z, r, c, f); };
      if (options.videoInputHook)
        task.callbacks.onVideoInputHook = [this](Transcoder* t, Bitmap* b, bool& s, bool& u, int64_t p, int f) {
          // The member is passed by reference and tested at each call, so a handler may be set or
          // replaced after SetOutput.
          DispatchVideoHook(onVideoInputHook, t, b, s, u, p, f);
        };
      if (options.videoOutputHook)
        task.callbacks.onVideoOutputHook = [this](Transcoder* t, Bitmap* b, bool& s, bool& u, int64_t p, int f) {
          DispatchVideoHook(onVideoOutputHook, t, b, s, u, p, f);
        };
      if (options.frameInputHook)
        task.callbacks.onFrameInputHook = [this](Transcoder* t, AVFrame* pic, int64_t p, int h, int w, int f,
                                                 AVPixelFormat x) {
          DispatchFrameHook(onFrameInputHook, t, pic, p, h, w, f, x);
        };
      if (options.frameOutputHook)
        task.callbacks.onFrameOutputHook = [this](Transcoder* t, AVFrame* pic, int64_t p, int h, int w, int f,
                                                  AVPixelFormat x) {
          DispatchFrameHook(onFrameOutputHook, t, pic, p, h, w, f, x);
        };
      task.SetHookBitsPixel(options.videoHookBitsPixel);
      task.ParseOptions(options.options);
      task.ParsePresets(options.presets);
      join = options.join;
    }
    task.run.readTimeout = readTimeout;
    task.run.writeTimeout = writeTimeout;
    int ret = task.OpenOutputFile(fileName, join);
    // joinMode is looked at only after OpenOutputFile, because JoinInputFiles needs the output to
    // be open.
    if (ret >= 0 && task.tables.joinMode) ret = task.JoinInputFiles();
    if (ret < 0) {
      lastErrMsg_ = task.run.lastError;
      task.outputOptions.resize(records);
    }
    return ret;
  } catch (const std::exception& e) {
    task.outputOptions.resize(records);
    return Failed(e);
  }
}

void TaskRunner::RemoveTask(int taskIndex) {
  CheckNotWorking("RemoveTask");
  tasks_->Delete(taskIndex);
}

// Allowed before a run and after its end, but not in between. EndOfRun sets allTerminated_ before
// it reports, so the check already passes when the final report arrives.
void TaskRunner::ClearTasks() {
  {
    std::lock_guard lock(terminateLock_);  // a worker sets allTerminated_
    if (working_ && !allTerminated_) throw std::logic_error("Cannot ClearTasks while working.");
  }
  tasks_->Clear();
  JoinDeliveries();
  lastErrMsg_.clear();
  finishedCount_ = 0;
  nextTask_ = -1;
  remainingToStart_ = 0;
  allTerminated_ = false;
  threaded_ = false;
  working_ = false;
  paused_ = false;
}

Decoder& TaskRunner::InputDecoder(int taskIndex, int fileIndex) {
  RunnerTask& task = tasks_->Get(taskIndex);
  if (fileIndex < 0 || fileIndex >= static_cast<int>(task.tables.inputFiles.size()))
    throw std::out_of_range(Fmt("List index out of bounds (%d)", fileIndex));
  // Shares its slots with OpenInput, so an input has one decoder however it was first asked for.
  if (task.decoders.size() <= static_cast<size_t>(fileIndex)) task.decoders.resize(fileIndex + 1);
  auto& decoder = task.decoders[fileIndex];
  if (!decoder) {
    decoder = std::make_unique<zv::engine::Decoder>(this);
    decoder->AttachFormatContext(task.tables.inputFiles[fileIndex]->ctx.get());
  }
  return *decoder;
}

// With simultaneous at 0 the tasks run one by one in this thread, and the call returns after the
// last. Otherwise it starts that many and returns. With five tasks and 2, tasks 0 and 1 start
// here, leaving remainingToStart_ at 3 and nextTask_ at 2; the first three ends each start one
// more task, and the fifth closes the run.
void TaskRunner::StartRun(int simultaneous) {
  CheckNotWorking("StartTask");
  std::unique_lock lock(terminateLock_);
  finishedCount_ = 0;
  nextTask_ = 0;
  remainingToStart_ = TasksCount();
  allTerminated_ = false;
  threaded_ = simultaneous > 0;
  working_ = true;
  paused_ = false;
  int started = 0;
  while (remainingToStart_ > 0) {
    if (!threaded_) lock.unlock();  // the conversion runs here and reports here
    StartNextTask();
    if (!threaded_) lock.lock();
    // In a threaded run the lock is held over the whole loop, so a worker that ends at once cannot
    // start a task while this loop does.
    if (threaded_ && ++started >= simultaneous) break;
  }
}

// In a threaded run the caller holds terminateLock_, which keeps nextTask_ and remainingToStart_
// in step.
void TaskRunner::StartNextTask() {
  if (remainingToStart_ <= 0) return;
  --remainingToStart_;
  RunnerTask& task = tasks_->Get(nextTask_++);
  if (task.cancelled) {
    task.StopConvert(!threaded_);  // its end is reported as of a task that never ran
    return;
  }
  // Widened before the multiplication: 3000000 * 1000 would not fit a 32-bit int.
  task.run.progressInterval = int64_t{progressInterval_} * 1000;
  if (threaded_) {
    // The worker does not get going until Resume, which leaves time to put the pause in place
    // first.
    if (ConvertThread* worker = task.StartConvert(true, threadPriority)) {
      if (paused_) task.PauseConvert();  // a task handed on during a pause waits too
      worker->Resume();
    }
  } else {
    task.StartConvert(false, threadPriority);
  }
}

// Under the terminate lock: a worker may be starting the next task.
void TaskRunner::Pause() {
  std::lock_guard lock(terminateLock_);
  if (!working_ || paused_) return;
  tasks_->Pause();
  paused_ = true;
}

void TaskRunner::Resume() {
  std::lock_guard lock(terminateLock_);
  if (!working_ || !paused_) return;
  tasks_->Resume();
  paused_ = false;
}

void TaskRunner::Stop(bool wait) {
  {
    // Released before the tasks are stopped. With wait set, a worker has to get through
    // DispatchTerminate, which takes this lock, before it can end.
    std::lock_guard lock(terminateLock_);
    remainingToStart_ = 0;
  }
  if (working_) tasks_->Stop(wait);
}

void TaskRunner::StopTask(int taskIndex) {
  std::lock_guard lock(terminateLock_);
  RunnerTask& task = tasks_->Get(taskIndex);
  // A task whose turn has not come is only marked, and StartNextTask ends it when its turn comes,
  // so it is still counted as finished. With nextTask_ at 2, stopping task 3 marks it, while
  // stopping task 1 acts on it directly.
  if (working_ && taskIndex >= nextTask_)
    task.cancelled = true;
  else
    task.StopConvert(false);
}

void TaskRunner::SetPreview(bool value) {
  preview_ = value;
  tasks_->SetPreviewBit(1, value);
}

void TaskRunner::SetPreviewBitmap(bool value) {
  previewBitmap_ = value;
  tasks_->SetPreviewBit(2, value);
}

void TaskRunner::DeliverInMainThread(const std::function<void()>& call) {
  if (triggerEventInMainThread)
    CallInMainThread(call);
  else
    call();
}

void TaskRunner::DispatchProgress(Transcoder* task, int fileIndex, int64_t total, int64_t time, int64_t size,
                                  float bitrate, float quality, int fps, int frame) {
  if (!onProgress) return;
  // Held until the handler has returned, since the handler gets a pointer to the one shared slot
  // and another worker would overwrite it.
  std::lock_guard lock(progressLock_);
  progressSlot_ = {tasks_->IndexOf(task), fileIndex, frame, fps, quality, bitrate, size, time, total};
  DeliverInMainThread([this] {
    // Tested again because the handler may be cleared while the call waits for the main thread.
    if (onProgress) onProgress(this, &progressSlot_);
  });
}

void TaskRunner::DispatchTerminate(Transcoder* task) {
  std::lock_guard lock(terminateLock_);
  // A null task closes the run at once, without touching the counters.
  if (!task) {
    EndOfRun();
    return;
  }
  if (onTerminate) {
    TerminateInfo info{tasks_->IndexOf(task),  task->run.finished, task->run.errorOccurred,
                       task->run.errorMessage, task->run.started,  task->run.errorIsOption};
    // Only a run in the caller's thread reports directly. Worker reports, and those of a task
    // stopped outside a run, go through a delivery thread.
    if (threaded_ || !working_)
      DeliverTerminate(info, false);
    else
      onTerminate(this, info);
  }
  ++finishedCount_;
  // Nothing left to start does not mean everything has ended: other workers may still be busy, so
  // the run closes only when the finished count reaches the number of tasks.
  if (remainingToStart_ < 1) {
    if (finishedCount_ >= TasksCount()) EndOfRun();
  } else if (threaded_) {
    StartNextTask();
  }
}

void TaskRunner::EndOfRun() {
  allTerminated_ = true;
  if (!onTerminate) return;
  // Index -1 marks the report as that of the whole run rather than of one task.
  const TerminateInfo info{-1, true, false, {}};
  if (threaded_ || !working_)
    DeliverTerminate(info, true);
  else
    onTerminate(this, info);
}

// Task reports are handed over by short-lived threads so that a worker never
// waits for the main thread while it holds the terminate lock; the report
// that ends the run waits until every report before it has been delivered.
void TaskRunner::DeliverTerminate(const TerminateInfo& info, bool waitFirst) {
  // Counted before the thread exists, so a final report issued right afterwards cannot miss it.
  if (!waitFirst) ++pendingDeliveries_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  // info is captured by value because the caller's copy is gone by the time the thread uses it.
  std::thread thread([this, info, waitFirst, done] {
    if (waitFirst)
      for (int pending; (pending = pendingDeliveries_.load()) > 0;) pendingDeliveries_.wait(pending);
    try {
      DeliverInMainThread([this, &info] {
        if (onTerminate) onTerminate(this, info);
      });
    } catch (const std::exception& e) {
      EngineLogger().Log(this, LogLevel::Error, e.what());
    }
    if (!waitFirst) {
      --pendingDeliveries_;
      pendingDeliveries_.notify_all();
    }
    *done = true;
  });
  std::lock_guard lock(deliveryListLock_);
  deliveries_.push_back({std::move(thread), std::move(done)});
}

void TaskRunner::JoinDeliveries() {
  std::lock_guard lock(deliveryListLock_);
  std::erase_if(deliveries_, [](Delivery& delivery) {
    // Skipped deliveries stay in the list for a later call or for the destructor, so this never
    // blocks on a handler that is still running, even when called from one.
    if (!*delivery.done) return false;  // still delivering, maybe to the caller itself
    delivery.thread.join();
    return true;
  });
}

void TaskRunner::DispatchPreview(Transcoder* task, Bitmap* bitmap, int64_t pts, int frame) {
  if (!onPreviewBitmap) return;
  std::lock_guard lock(previewLock_);
  previewSlot_ = {tasks_->IndexOf(task), bitmap, frame, pts};
  DeliverInMainThread([this] {
    if (onPreviewBitmap) onPreviewBitmap(this, previewSlot_);
  });
}

void TaskRunner::DispatchBeforeFindStreamInfo(Transcoder* task, AVFormatContext* context) {
  if (!onBeforeFindStreamInfo) return;
  std::lock_guard lock(beforeFindLock_);
  // This handler receives the task itself, not the runner and an index: during AddTask the task is
  // not in the list yet.
  DeliverInMainThread([this, task, context] {
    if (onBeforeFindStreamInfo) onBeforeFindStreamInfo(task, context);
  });
}

// Runs in the thread that calls it, whatever triggerEventInMainThread says. Input and output hooks
// share one slot and one lock, so only one video hook handler runs at a time across all tasks.
void TaskRunner::DispatchVideoHook(const VideoHookEvent& handler, Transcoder* task, Bitmap* bitmap, bool& stop,
                                   bool& update, int64_t pts, int frame) {
  if (!handler) return;
  std::lock_guard lock(videoHookLock_);
  hookSlot_ = {tasks_->IndexOf(task), bitmap, frame, pts, update, stop};
  handler(this, &hookSlot_);
  // The handler answers through the slot, so its two flags are copied back before the lock is
  // released and the slot reused.
  update = hookSlot_.update;
  stop = hookSlot_.stopHook;
}

void TaskRunner::DispatchFrameHook(const FrameHookEvent& handler, Transcoder* task, AVFrame* picture, int64_t pts,
                                   int height, int width, int frame, AVPixelFormat pixFmt) {
  if (!handler) return;
  std::lock_guard lock(frameHookLock_);
  frameHookSlot_ = {tasks_->IndexOf(task), frame, picture, pixFmt, width, height, pts};
  // No flags come back here; what the handler can change is the picture behind the pointer.
  handler(this, &frameHookSlot_);
}

void TaskRunner::DispatchAudioHook(Transcoder* task, uint8_t* samples, int64_t pts, int size, int rate, int channels,
                                   AVSampleFormat format) {
  if (!onAudioHook) return;
  // There is no slot for audio, as the values are passed directly; the lock only keeps handlers of
  // parallel tasks from overlapping.
  std::lock_guard lock(audioHookLock_);
  onAudioHook(this, tasks_->IndexOf(task), pts, samples, size, rate, channels, format);
}

}  // namespace zv::engine
