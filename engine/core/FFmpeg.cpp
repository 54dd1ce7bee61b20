// The transcoding object: creation, the worker, start/break/stop/pause, the
// I/O interrupt callbacks, the progress report and the clean-up.
#include "FFmpeg.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "FFLoad.h"
#include "FormatConverter.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "MainThread.h"

namespace zv {
namespace {

// Guards the OpenEncoders and OpenDecoders lists of every task in the process.
std::mutex gRegistryLock;

// Per-thread nice values; idle uses the idle scheduling class.
int NiceOf(TThreadPriority APriority) {
  switch (APriority) {
    case TThreadPriority::Lowest: return 19;
    case TThreadPriority::Lower: return 10;
    case TThreadPriority::Higher: return -5;
    case TThreadPriority::Highest: return -8;
    case TThreadPriority::TimeCritical: return -10;
    default: return 0;
  }
}

// Keeps the read and write time-outs from counting the time spent paused.
void ShiftArmed(std::atomic<int64_t>& AStart, int64_t AWaited) {
  // NotArmed and 0 are markers, not times, and must stay as they are. A read armed at 5,000,000 µs
  // and paused for 3,000,000 µs counts from 8,000,000.
  int64_t start = AStart;
  if (start != TCustomFFmpeg::NotArmed && start != 0) AStart = start + AWaited;
}

}  // namespace

// One lock shared by all tasks, built on first use. It guards Previewer and the preview flags.
std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

void ApplyThreadPriority(TThreadPriority APriority) {
  if (APriority == TThreadPriority::Idle) {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    return;
  }
  const int nice = NiceOf(APriority);
  // Linux keeps a nice value per thread, so passing the thread id leaves the rest of the process
  // alone.
  const id_t thread = static_cast<id_t>(gettid());
  // Raising the priority needs privilege; without it the thread stays normal.
  if (setpriority(PRIO_PROCESS, thread, nice) != 0 && nice < 0) setpriority(PRIO_PROCESS, thread, 0);
}

// Starts the worker that StartConvert only prepared; a second call does nothing. The event is
// reset before the thread exists, so a BreakConvert that follows at once cannot take an old signal
// for the end of this run.
void TConvertThread::Resume() {
  if (FThread.joinable()) return;
  FOwner.ConvertingEvent.Reset();
  FThread = std::thread([this] { FOwner.RunWorker(FPriority); });
}

TCustomFFmpeg::TCustomFFmpeg()
    : ReadStartTime(NotArmed),
      WriteStartTime(NotArmed),
      HookConverter(std::make_unique<TFormatConverter>()),
      PreviewConverter(std::make_unique<TFormatConverter>()) {
  ResetGlobals();
}

void TCustomFFmpeg::SetHookBitsPixel(int ABitsPixel) {
  HookConverter->SetBitsPixel(ABitsPixel);
  PreviewConverter->SetBitsPixel(ABitsPixel);
}

// The order matters: the worker must have left the stream and file tables before CleanUp empties
// them. BreakConvert also opens the pause gate, so a paused worker can reach its end.
TCustomFFmpeg::~TCustomFFmpeg() {
  BreakConvert(true);
  JoinThreads();
  CleanUp();
}

// Either thread may be missing: only a threaded StartConvert creates FWorker, and only StopConvert
// on an idle task starts FTerminateThread.
void TCustomFFmpeg::JoinThreads() {
  for (std::thread* thread : {FWorker ? &FWorker->Handle() : nullptr, &FTerminateThread}) {
    if (!thread || !thread->joinable()) continue;
    // A task may be destroyed from its own terminate report.
    if (thread->get_id() == std::this_thread::get_id())
      thread->detach();
    else
      thread->join();
  }
}

// Puts options, tables and state flags back to their starting values. It closes no output context
// itself; that is the work of CleanUp.
void TCustomFFmpeg::ResetGlobals() {
  FFLoader().CheckLibsLoaded(EncoderLibraries);
  AudioVolume = 256;
  BitsPerRawSample = VideoDiscard = SameQuant = DoDeinterlace = 0;
  IntraDcPrecision = 8;
  LoopInput = 0;
  LoopOutput = -1;
  QpHist = IntraOnly = 0;
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
  FileOverwrite = NoFileOverwrite = 0;
  DoPktDump = DoHexDump = DoPsnr = DoPass = 0;
  PassLogFileName.clear();
  VideoSyncMethod = -1;
  AudioSyncMethod = 0;
  AudioDriftThreshold = 0.1f;
  CopyTs = 0;
  CopyTb = -1;
  OptShortest = 0;
  VStatsFilename.clear();
  ExitOnError = InputSync = 0;
  DtsDeltaThreshold = 10;
  PrintStats = 1;
  VideoSize = AudioSize = ExtraSize = 0;
  NbFramesDup = NbFramesDrop = 0;
  BitBufferSize = 1024 * 256;
  BitBuffer.reset();
  std::fill(std::begin(QpHistogram), std::end(QpHistogram), 0x01010101u);
  UsingVHook = false;

  InputStreams.clear();
  InputFiles.clear();
  OutputStreams.clear();
  OutputFiles.clear();
  ResetOptionsContext(false);
  LastOptionError.clear();
  JoinMode = false;
  JoinStreamCount = 0;

  PreviewFlags = 0;
  PreviewFlagsChanged = false;
  VideoInputHookStopped = VideoOutputHookStopped = false;
  LastPreviewTime = 0;
  DropOrDupSinceReport = false;

  // Clearing Terminated is what lets StartConvert accept a finished task again.
  Running = Broken = Finished = Terminated = ErrorOccurred = ReadTimedOut = Started = false;
  ErrorMessage.clear();
  LastError.clear();
  LongestInputDuration = TotalDuration = -1;
  ReadStartTime = WriteStartTime = NotArmed;
}

// Returns null when refused, when a file is missing and after a complete unthreaded run, so null
// alone does not mean failure; ErrorOccurred and ErrorMessage tell. A threaded call returns a
// thread owned by the task that does nothing until Resume is called.
TConvertThread* TCustomFFmpeg::StartConvert(bool AThreaded, TThreadPriority APriority) {
  if (Running || Terminated) return nullptr;
  const char* missing = OutputFiles.empty()  ? "At least one output file must be specified"
                        : InputFiles.empty() ? "At least one input file must be specified"
                                             : nullptr;
  // A missing file ends the task like a failed run: it is cleaned up first, then reported through
  // DoTerminate.
  if (missing) {
    CleanUp();
    FFLogger().Log(this, llQuiet, missing);
    ErrorOccurred = true;
    ErrorMessage = missing;
    DoTerminate();
    return nullptr;
  }
  Running = Started = true;
  Broken = Finished = Terminated = false;
  if (!AThreaded) {
    ApplyThreadPriority(APriority);
    RunConvert();
    return nullptr;
  }
  FWorker = std::make_unique<TConvertThread>(*this, APriority);
  return FWorker.get();
}

// ConvertingEvent is set only after RunConvert has returned, OnTerminate included, so a waiting
// BreakConvert also waits for that handler.
void TCustomFFmpeg::RunWorker(TThreadPriority APriority) {
  ConvertingEvent.Reset();
  ApplyThreadPriority(APriority);
  RunConvert();
  ConvertingEvent.Set();
}

void TCustomFFmpeg::RunConvert() {
  Finished = false;
  // Each step has its own guard, so a failed Transcode still closes the codecs, cleans up and
  // reports the end. If several steps fail, ErrorMessage holds the last one.
  auto guarded = [this](auto AStep) {
    try {
      AStep();
    } catch (const std::exception& e) {
      FFLogger().Log(this, llQuiet, e.what());
      ErrorOccurred = true;
      ErrorMessage = e.what();
    }
  };
  guarded([this] { Transcode(); });
  // Must come before CleanUp, which frees the streams that the registered pointers lead to.
  guarded([this] { CloseRegisteredCodecs(); });
  guarded([this] { CleanUp(); });
  guarded([this] { DoTerminate(); });
}

// The flags change before the callback, so the handler sees a finished task: StopConvert called
// from it returns at once, and StartConvert refuses.
void TCustomFFmpeg::DoTerminate() {
  Running = false;
  Terminated = true;
  if (OnTerminate) OnTerminate(this);
}

void TCustomFFmpeg::BreakConvert(bool AWait) {
  // Broken is set before the gate opens; a worker released from the gate then finds it in its next
  // interrupt check instead of carrying on with the I/O.
  Broken = true;
  PauseGate.Open();
  if (!FWorker || !FWorker->Handle().joinable()) return;
  if (!AWait) return;
  // Keep the main thread's queue alive: the worker may be waiting in a
  // hand-off to it.
  while (!ConvertingEvent.WaitFor(std::chrono::milliseconds(20)))
    if (IsMainThread()) PumpMainThread();
}

// A running task is broken off and reports its own end. One that is idle gets that report from a
// separate thread, so without AWait the caller does not wait for OnTerminate.
void TCustomFFmpeg::StopConvert(bool AWait) {
  if (Running) {
    BreakConvert(AWait);
    return;
  }
  // The thread stays joinable after it has finished, until JoinThreads, so a second stop cannot
  // start another report.
  if (Terminated || FTerminateThread.joinable()) return;
  // A task that never ran still reports its end, once.
  TerminatingEvent.Reset();
  FTerminateThread = std::thread([this] {
    // An exception leaving a thread function would end the process, and the event below would not
    // be set for the waiting caller.
    try {
      DoTerminate();
    } catch (...) {
    }
    TerminatingEvent.Set();
  });
  if (AWait)
    while (!TerminatingEvent.WaitFor(std::chrono::milliseconds(20)))
      if (IsMainThread()) PumpMainThread();
}

void TCustomFFmpeg::PauseConvert() {
  // Without a worker the conversion runs on the caller's own thread, and closing the gate would
  // block that caller.
  if (FWorker && Running) PauseGate.Close();
}

void TCustomFFmpeg::ResumeConvert() { PauseGate.Open(); }

void TCustomFFmpeg::SetPreviewFlags(uint8_t AFlags) {
  std::shared_ptr<TPreviewer> released;  // freed after the lock: a window goes in the main thread
  std::lock_guard lock(PreviewLock());
  // Only bit 0 going from set to clear drops the previewer: flags 3 to 2 release it, 3 to 1 keep
  // it.
  if ((PreviewFlags & 1) && !(AFlags & 1)) released = std::move(Previewer);
  PreviewFlags = AFlags;
  PreviewFlagsChanged = true;
}

// Never returns. LastError is filled here, ErrorMessage only when RunConvert catches an exception.
void TCustomFFmpeg::RaiseError(const std::string& AMessage) {
  LastError = AMessage;
  FFLogger().Log(this, llFatal, AMessage);
  throw FFmpegException(AMessage);
}

void TCustomFFmpeg::RaiseErrorFmt(const char* AFormat, ...) {
  va_list args;
  va_start(args, AFormat);
  std::string message = VFmt(AFormat, args);
  // Must precede RaiseError, which throws and would skip it.
  va_end(args);
  RaiseError(message);
}

// Differs from RaiseError in the exception type, so a caller can tell a bad option from a failed
// conversion.
void TCustomFFmpeg::RaiseOptionError(const std::string& AMessage) {
  LastError = AMessage;
  FFLogger().Log(this, llFatal, AMessage);
  throw FFmpegOptionError(AMessage);
}

void TCustomFFmpeg::RaiseOptionErrorFmt(const char* AFormat, ...) {
  va_list args;
  va_start(args, AFormat);
  std::string message = VFmt(AFormat, args);
  va_end(args);
  RaiseOptionError(message);
}

// Stamps are in microseconds, while the time-outs they are checked against are in milliseconds.
void TCustomFFmpeg::ArmReadStart() { ReadStartTime = ff::av_gettime(); }
void TCustomFFmpeg::ArmWriteStart() { WriteStartTime = ff::av_gettime(); }

namespace {

// Returns 1 to abort the blocking I/O call and 0 to let it go on. AStart holds NotArmed for no
// limit, 0 for a cancel, or the time the operation began. A time-out of 0 or less turns off both
// the limit and the cancel.
int Interrupt(TCustomFFmpeg& AFF, std::atomic<int64_t>& AStart, int ATimeout, bool AIgnoreBreak,
              const char* AWord) {
  if (AFF.PauseGate.IsClosed()) {
    const int64_t before = ff::av_gettime();
    AFF.PauseGate.Pass();
    const int64_t waited = ff::av_gettime() - before;
    // A pause met in either callback holds up both directions, so both timers move.
    ShiftArmed(AFF.ReadStartTime, waited);
    ShiftArmed(AFF.WriteStartTime, waited);
  }
  if (AFF.Broken && !AIgnoreBreak) {
    FFLogger().Log(&AFF, llInfo, "reading/writing broken");
    return 1;
  }
  const int64_t start = AStart;
  if (start == TCustomFFmpeg::NotArmed || ATimeout <= 0) return 0;
  // A start of 0 makes the elapsed time the whole time since 1970, beyond what an int of
  // milliseconds can allow, so a cancel takes effect at once. The product is 64-bit because
  // 3,000,000 ms already overflows an int in microseconds.
  if (ff::av_gettime() - start <= int64_t{ATimeout} * 1000) return 0;
  FFLogger().LogFmt(&AFF, llInfo, "connecting/%s %s", AWord, start == 0 ? "canceled" : "timeout");
  // The address tells which timer was passed in; cancels and write time-outs do not set the flag.
  if (start != 0 && &AStart == &AFF.ReadStartTime) AFF.ReadTimedOut = true;
  return 1;
}

}  // namespace

int TCustomFFmpeg::ReadInterrupt(void* AContext) {
  // The context comes back as a bare void*, so it must have been registered as a TCustomFFmpeg
  // pointer.
  auto& self = *static_cast<TCustomFFmpeg*>(AContext);
  return Interrupt(self, self.ReadStartTime, self.ReadTimeout, false, "reading");
}

int TCustomFFmpeg::WriteInterrupt(void* AContext) {
  auto& self = *static_cast<TCustomFFmpeg*>(AContext);
  // After a break the trailer must still be written: only the time-out
  // aborts writes once the loop has ended.
  return Interrupt(self, self.WriteStartTime, self.WriteTimeout, self.Finalizing, "writing");
}

}  // namespace zv

namespace zv {

// The lists hold plain pointers and own nothing: a stream must leave them before it is freed.
void TCustomFFmpeg::RegisterEncoder(TOutputStream* AStream) {
  std::lock_guard lock(gRegistryLock);
  OpenEncoders.push_back(AStream);
}

void TCustomFFmpeg::RegisterDecoder(TInputStream* AStream) {
  std::lock_guard lock(gRegistryLock);
  OpenDecoders.push_back(AStream);
}

void TCustomFFmpeg::UnregisterEncoder(TOutputStream* AStream) {
  std::lock_guard lock(gRegistryLock);
  std::erase(OpenEncoders, AStream);
}

void TCustomFFmpeg::UnregisterDecoder(TInputStream* AStream) {
  std::lock_guard lock(gRegistryLock);
  std::erase(OpenDecoders, AStream);
}

void TCustomFFmpeg::CloseRegisteredCodecs() {
  std::lock_guard lock(gRegistryLock);
  for (TOutputStream* ost : OpenEncoders) {
    // libavcodec leaves stats_in to whoever set it, so closing the codec would not free it.
    ff::av_freep(&ost->EncCtx->stats_in);
    ff::avcodec_close(ost->EncCtx.get());
  }
  OpenEncoders.clear();
  for (TInputStream* ist : OpenDecoders) ff::avcodec_close(ist->DecCtx.get());
  OpenDecoders.clear();
}

// Writes no trailer. Formats marked AVFMT_NOFILE do their own I/O, so their pb is left alone.
void CloseOutputFile(AVFormatContext* ACtx) {
  if (!ACtx) return;
  if (ACtx->oformat && !(ACtx->oformat->flags & AVFMT_NOFILE) && ACtx->pb) ff::avio_closep(&ACtx->pb);
  ff::avformat_free_context(ACtx);
}

// Can run more than once on a task, after a conversion and again from the destructor; the pointers
// and tables it empties make the second pass harmless.
void TCustomFFmpeg::CleanUp() {
  FFLoader().CheckLibsLoaded(EncoderLibraries);
  {
    std::lock_guard lock(gRegistryLock);
    OpenEncoders.clear();  // what is still open is freed with its stream below
    OpenDecoders.clear();
  }
  // An output that was not finished goes with its temporary file; a file
  // that stood under its name is never touched.
  AVFormatContext* closed = nullptr;
  for (auto& file : OutputFiles) {
    // Records sharing a context must be adjacent: for A, A, B the second A equals closed and is
    // skipped, then B is closed.
    if (file->Ctx != closed) CloseOutputFile(file->Ctx);  // joined records share one context
    closed = file->Ctx;
    file->Ctx = nullptr;
    // Follows the close, so the temporary file is no longer open for writing when it is discarded.
    if (file->Staging) file->Staging->Discard();
  }
  OutputStreams.clear();
  OutputFiles.clear();
  InputStreams.clear();
  InputFiles.clear();
  if (VStatsFile) {
    std::fclose(VStatsFile);
    VStatsFile = nullptr;
  }
  BitBuffer.reset();
  ResetOptionsContext(false);
  FormatOpts.reset();
  CodecOpts.reset();
  SwsOpts.reset();
  FrameHookRelease(FrameHooks);
  std::shared_ptr<TPreviewer> released;  // freed after the lock: a window goes in the main thread
  std::lock_guard lock(PreviewLock());
  released = std::move(Previewer);
}

}  // namespace zv
