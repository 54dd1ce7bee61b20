// The transcoding object: creation, the worker, start/break/stop/pause, the
// I/O interrupt callbacks, the progress report and the clean-up.
#include "engine/core/Transcoder.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "engine/EngineLog.h"
#include "engine/FormatConverter.h"
#include "engine/LibraryLoader.h"
#include "engine/MainThread.h"
#include "engine/MediaUtils.h"
#include "engine/core/Transcode.h"

namespace zv::engine {
namespace {

// One lock for the whole process: it guards the openEncoders and openDecoders lists of every task,
// so registering, unregistering and closing codecs in different tasks take turns.
std::mutex gRegistryLock;

// Per-thread nice values; idle uses the idle scheduling class.
int NiceOf(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Lowest:
      return 19;
    case ThreadPriority::Lower:
      return 10;
    case ThreadPriority::Higher:
      return -5;
    case ThreadPriority::Highest:
      return -8;
    case ThreadPriority::TimeCritical:
      return -10;
    // A value without its own case gets nice 0. Idle would land here too, but ApplyThreadPriority
    // handles it before asking.
    default:
      return 0;
  }
}

// Keeps the read and write time-outs from counting the time spent paused.
void ShiftArmed(std::atomic<int64_t>& givenStart, int64_t waited) {
  // A start of 0 must stay 0, because Interrupt reads it as a request to cancel. Otherwise a start
  // of 1000000 with 5000000 microseconds paused becomes 6000000, so the time left is the same as
  // before the pause.
  int64_t start = givenStart;
  if (start != Transcoder::NotArmed && start != 0) givenStart = start + waited;
}

}  // namespace

// The mutex is built on first use and shared by all tasks. It is not recursive, so a thread that
// already holds it must not call SetPreviewFlags, SetPreviewBit or CleanUp.
std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

namespace {

// Runs the whole read, change and store of the flags under PreviewLock; the callable gets the
// current flags and returns the new ones.
template <typename Change>
void ChangePreviewFlags(PreviewState& preview, Change change) {
  std::shared_ptr<Previewer> released;  // freed after the lock: a window goes in the main thread
  std::lock_guard lock(PreviewLock());
  const uint8_t flags = change(preview.previewFlags.load());
  // Only a change of bit 0 from set to clear gives up the previewer: going from 3 to 2 releases
  // it, going from 2 to 3 or from 3 to 1 does not.
  if ((preview.previewFlags & 1) && !(flags & 1)) released = std::move(preview.previewer);
  preview.previewFlags = flags;
  preview.previewFlagsChanged = true;
}

}  // namespace

void ApplyThreadPriority(ThreadPriority priority) {
  if (priority == ThreadPriority::Idle) {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    return;
  }
  const int nice = NiceOf(priority);
  // On Linux a thread id given to setpriority changes that one thread, so the rest of the process
  // keeps its priority.
  const id_t thread = static_cast<id_t>(gettid());
  // Raising the priority needs privilege; without it the thread stays normal.
  if (setpriority(PRIO_PROCESS, thread, nice) != 0 && nice < 0) setpriority(PRIO_PROCESS, thread, 0);
}

// Starts the worker that StartConvert only prepared; a second call does nothing while the thread
// is joinable. The event is reset before the thread exists, so a BreakConvert(true) that follows
// at once cannot return on a signal left from before.
void ConvertThread::Resume() {
  if (thread_.joinable()) return;
  owner_.run.convertingEvent.Reset();
  thread_ = std::thread([this] { owner_.RunWorker(priority_); });
}

Transcoder::Transcoder() {
  run.readStartTime = NotArmed;
  run.writeStartTime = NotArmed;
  preview.hookConverter = std::make_unique<FormatConverter>();
  preview.previewConverter = std::make_unique<FormatConverter>();
  ResetGlobals();
}

void Transcoder::SetHookBitsPixel(int bitsPixel) {
  preview.hookConverter->SetBitsPixel(bitsPixel);
  preview.previewConverter->SetBitsPixel(bitsPixel);
}

// The order matters: the worker is told to stop and its thread is joined before CleanUp frees the
// streams and files it works on.
Transcoder::~Transcoder() {
  BreakConvert(true);
  JoinThreads();
  CleanUp();
}

void Transcoder::JoinThreads() {
  for (std::thread* thread : {worker_ ? &worker_->Handle() : nullptr, &terminateThread_}) {
    if (!thread || !thread->joinable()) continue;
    // A task may be destroyed from its own terminate report.
    if (thread->get_id() == std::this_thread::get_id())
      thread->detach();
    else
      thread->join();
  }
}

// Puts the task back into its unstarted state. Clearing run.terminated here is what lets
// StartConvert accept the task again after an earlier end.
void Transcoder::ResetGlobals() {
  MediaLibraries().CheckLibsLoaded(EncoderLibraries);
  settings = TaskSettings{};
  stats.videoSize = stats.audioSize = stats.extraSize = 0;
  stats.nbFramesDup = stats.nbFramesDrop = 0;
  bitBuffer.reset();
  std::fill(std::begin(stats.qpHistogram), std::end(stats.qpHistogram), 0x01010101u);

  tables.inputStreams.clear();
  tables.inputFiles.clear();
  tables.outputStreams.clear();
  tables.outputFiles.clear();
  ResetOptionsContext(false);
  tables.lastOptionError.clear();
  tables.joinMode = false;
  tables.joinStreamCount = 0;

  preview.previewFlags = 0;
  preview.previewFlagsChanged = false;
  preview.videoInputHookStopped = preview.videoOutputHookStopped = false;
  preview.lastPreviewTime = 0;
  preview.dropOrDupSinceReport = false;

  run.running = run.broken = run.finished = run.terminated = run.errorOccurred = run.readTimedOut = run.started = false;
  run.errorMessage.clear();
  run.lastError.clear();
  run.longestInputDuration = run.totalDuration = -1;
  run.readStartTime = run.writeStartTime = NotArmed;
}

// Returns a worker that does nothing until its Resume is called. A null result has several
// meanings: the start was refused, a file list was empty, or an unthreaded run has already ended.
ConvertThread* Transcoder::StartConvert(bool threaded, ThreadPriority priority) {
  if (run.running || run.terminated) return nullptr;
  const char* missing = tables.outputFiles.empty()  ? "At least one output file must be specified"
                        : tables.inputFiles.empty() ? "At least one input file must be specified"
                                                    : nullptr;
  // A task without files still goes through DoTerminate, so the terminate callback fires and finds
  // errorOccurred and errorMessage already filled in.
  if (missing) {
    CleanUp();
    EngineLogger().Log(this, LogLevel::Quiet, missing);
    run.errorOccurred = true;
    run.errorMessage = missing;
    DoTerminate();
    return nullptr;
  }
  // Set before the worker exists, so a second StartConvert is refused even while the first worker
  // still waits for Resume.
  run.running = run.started = true;
  run.broken = run.finished = run.terminated = false;
  if (!threaded) {
    // Without a worker this changes the priority of the caller's own thread, and the conversion
    // then blocks that caller until it ends.
    ApplyThreadPriority(priority);
    RunConvert();
    return nullptr;
  }
  worker_ = std::make_unique<ConvertThread>(*this, priority);
  return worker_.get();
}

void Transcoder::RunWorker(ThreadPriority priority) {
  run.convertingEvent.Reset();
  ApplyThreadPriority(priority);
  RunConvert();
  // Signalled last, so whoever waits in BreakConvert goes on only after clean-up and the terminate
  // callback are done.
  run.convertingEvent.Set();
}

void Transcoder::RunConvert() {
  run.finished = false;
  // Each step gets its own try block, so a failure in Transcode still lets the codecs be closed,
  // the tables be freed and the end be reported.
  auto guarded = [this](auto step) {
    try {
      step();
    } catch (const std::exception& e) {
      EngineLogger().Log(this, LogLevel::Quiet, e.what());
      run.errorMessage = e.what();
      run.errorIsOption = dynamic_cast<const TranscodeOptionError*>(&e) != nullptr;
      run.errorOccurred = true;
    }
  };
  guarded([this] { Transcode(); });
  // Must come before CleanUp, which empties the codec lists and frees the streams that their raw
  // pointers refer to.
  guarded([this] { CloseRegisteredCodecs(); });
  guarded([this] { CleanUp(); });
  guarded([this] { DoTerminate(); });
}

// The flags change before the callback runs, so a StopConvert or StartConvert made from inside it
// sees an ended task and returns without effect. The callback runs on whichever thread called this
// method.
void Transcoder::DoTerminate() {
  run.running = false;
  run.terminated = true;
  if (callbacks.onTerminate) callbacks.onTerminate(this);
}

void Transcoder::BreakConvert(bool wait) {
  // Set before the gate opens: a thread paused in Interrupt wakes, finds broken set and aborts its
  // I/O instead of carrying on.
  run.broken = true;
  run.pauseGate.Open();
  if (!worker_ || !worker_->Handle().joinable()) return;
  if (!wait) return;
  // Keep the main thread's queue alive: the worker may be waiting in a
  // hand-off to it.
  while (!run.convertingEvent.WaitFor(std::chrono::milliseconds(20)))
    if (IsMainThread()) PumpMainThread();
}

// A running task is broken off, an ended one is left alone, and one that never started gets its
// terminate report from a thread of its own. A joinable terminateThread_ means that report was
// already launched.
void Transcoder::StopConvert(bool wait) {
  if (run.running) {
    BreakConvert(wait);
    return;
  }
  if (run.terminated || terminateThread_.joinable()) return;
  // A task that never ran still reports its end, once.
  run.terminatingEvent.Reset();
  terminateThread_ = std::thread([this] {
    // An exception that left the thread function would end the process. Catching it also makes
    // sure the event below is set, so a waiting caller is released.
    try {
      DoTerminate();
    } catch (...) {
    }
    run.terminatingEvent.Set();
  });
  if (wait)
    while (!run.terminatingEvent.WaitFor(std::chrono::milliseconds(20)))
      if (IsMainThread()) PumpMainThread();
}

void Transcoder::PauseConvert() {
  // Without a worker or a running task the gate is left as it is. The pause takes hold when the
  // I/O callbacks reach the gate in Interrupt.
  if (worker_ && run.running) run.pauseGate.Close();
}

void Transcoder::ResumeConvert() { run.pauseGate.Open(); }

void Transcoder::SetPreviewFlags(uint8_t flags) {
  ChangePreviewFlags(preview, [flags](uint8_t) { return flags; });
}

void Transcoder::SetPreviewBit(uint8_t bit, bool on) {
  // Read and changed under the lock: a bit the worker clears meanwhile is
  // not set again from a stale copy.
  ChangePreviewFlags(preview,
                     [bit, on](uint8_t flags) { return static_cast<uint8_t>(on ? flags | bit : flags & ~bit); });
}

void Transcoder::RaiseError(const std::string& message) {
  run.lastError = message;
  EngineLogger().Log(this, LogLevel::Fatal, message);
  throw TranscodeError(message);
}

void Transcoder::RaiseErrorFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = VFmt(format, args);
  // Must precede the raise, which leaves by exception and would skip it.
  va_end(args);
  RaiseError(message);
}

void Transcoder::RaiseOptionError(const std::string& message) {
  run.lastError = message;
  EngineLogger().Log(this, LogLevel::Fatal, message);
  // The exception type carries the distinction: RunConvert recognises it and sets errorIsOption.
  throw TranscodeOptionError(message);
}

void Transcoder::RaiseOptionErrorFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = VFmt(format, args);
  va_end(args);
  RaiseOptionError(message);
}

void Transcoder::ArmReadStart() { run.readStartTime = ff::av_gettime(); }
void Transcoder::ArmWriteStart() { run.writeStartTime = ff::av_gettime(); }

namespace {

// Called by FFmpeg during blocking I/O; 1 aborts the operation and 0 lets it go on. It is also
// where a paused task waits, and both clocks are shifted afterwards because the pause held up
// reads and writes alike.
int Interrupt(Transcoder& task, std::atomic<int64_t>& givenStart, int timeout, bool ignoreBreak, const char* word) {
  if (task.run.pauseGate.IsClosed()) {
    const int64_t before = ff::av_gettime();
    task.run.pauseGate.Pass();
    const int64_t waited = ff::av_gettime() - before;
    ShiftArmed(task.run.readStartTime, waited);
    ShiftArmed(task.run.writeStartTime, waited);
  }
  if (task.run.broken && !ignoreBreak) {
    EngineLogger().Log(&task, LogLevel::Info, "reading/writing broken");
    return 1;
  }
  // Read after the pause shift and only once, so the checks below all judge the same value even if
  // another thread rearms the clock.
  const int64_t start = givenStart;
  if (start == Transcoder::NotArmed || timeout <= 0) return 0;
  // The clock counts microseconds and the timeout milliseconds: 30000 allows 30000000. A start of
  // 0 makes the difference huge, so it exceeds the limit at once and is logged as canceled.
  if (ff::av_gettime() - start <= int64_t{timeout} * 1000) return 0;
  EngineLogger().LogFmt(&task, LogLevel::Info, "connecting/%s %s", word, start == 0 ? "canceled" : "timeout");
  // Comparing addresses tells a read from a write; a canceled read is not recorded as timed out.
  if (start != 0 && &givenStart == &task.run.readStartTime) task.run.readTimedOut = true;
  return 1;
}

}  // namespace

int Transcoder::ReadInterrupt(void* context) {
  auto& self = *static_cast<Transcoder*>(context);
  return Interrupt(self, self.run.readStartTime, self.run.readTimeout, false, "reading");
}

int Transcoder::WriteInterrupt(void* context) {
  auto& self = *static_cast<Transcoder*>(context);
  // After a break the trailer must still be written: only the time-out
  // aborts writes once the loop has ended.
  return Interrupt(self, self.run.writeStartTime, self.run.writeTimeout,
                   self.run.finalizing || self.run.writesOutlastBreak, "writing");
}

}  // namespace zv::engine

namespace zv::engine {

void Transcoder::RegisterEncoder(OutputStream* stream) {
  std::lock_guard lock(gRegistryLock);
  tables.openEncoders.push_back(stream);
}

void Transcoder::RegisterDecoder(InputStream* stream) {
  std::lock_guard lock(gRegistryLock);
  tables.openDecoders.push_back(stream);
}

void Transcoder::UnregisterEncoder(OutputStream* stream) {
  std::lock_guard lock(gRegistryLock);
  std::erase(tables.openEncoders, stream);
}

void Transcoder::UnregisterDecoder(InputStream* stream) {
  std::lock_guard lock(gRegistryLock);
  std::erase(tables.openDecoders, stream);
}

void Transcoder::CloseRegisteredCodecs() {
  // Encode workers are stopped first, so that no encoder is closed while one is still using it.
  StopEncodeWorkers(*this);
  std::lock_guard lock(gRegistryLock);
  for (OutputStream* ost : tables.openEncoders) {
    // The stats_in buffer belongs to the user of libavcodec, so closing the codec would leave it
    // allocated.
    ff::av_freep(&ost->encCtx->stats_in);
    ff::avcodec_close(ost->encCtx.get());
  }
  tables.openEncoders.clear();
  for (InputStream* ist : tables.openDecoders) ff::avcodec_close(ist->decCtx.get());
  tables.openDecoders.clear();
}

void CloseOutputFile(AVFormatContext* ctx) {
  if (!ctx) return;
  // Formats flagged AVFMT_NOFILE manage their own I/O, so pb is closed only for the others, and
  // before the context holding it is freed.
  if (ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE) && ctx->pb) ff::avio_closep(&ctx->pb);
  ff::avformat_free_context(ctx);
}

// Can run again, as when the destructor follows a finished run: the lists are then empty and the
// freed pointers null, so nothing is released twice.
void Transcoder::CleanUp() {
  MediaLibraries().CheckLibsLoaded(EncoderLibraries);
  {
    std::lock_guard lock(gRegistryLock);
    tables.openEncoders.clear();  // what is still open is freed with its stream below
    tables.openDecoders.clear();
  }
  // An output that was not finished goes with its temporary file; a file
  // that stood under its name is never touched.
  AVFormatContext* closed = nullptr;
  for (auto& file : tables.outputFiles) {
    // Only the previous context is remembered, so records sharing one must be adjacent: for
    // contexts A, A, B the second A is skipped and B is closed.
    if (file->ctx != closed) CloseOutputFile(file->ctx);  // joined records share one context
    closed = file->ctx;
    file->ctx = nullptr;
    if (file->staging) file->staging->Discard();
  }
  tables.outputStreams.clear();
  tables.outputFiles.clear();
  tables.inputStreams.clear();
  tables.inputFiles.clear();
  if (stats.vStatsFile) {
    std::fclose(stats.vStatsFile);
    stats.vStatsFile = nullptr;
  }
  bitBuffer.reset();
  ResetOptionsContext(false);
  tables.formatOpts.reset();
  tables.codecOpts.reset();
  tables.swsOpts.reset();
  FrameHookRelease(preview.frameHooks);
  std::shared_ptr<Previewer> released;  // freed after the lock: a window goes in the main thread
  // Declared after released, so it is destroyed first and the mutex is already free when the
  // previewer goes.
  std::lock_guard lock(PreviewLock());
  released = std::move(preview.previewer);
}

}  // namespace zv::engine
