// Transcoder: one conversion task of the transcoding core. Its state is in
// named parts (TaskParts.h): the settings the option language sets, the file
// and stream tables, the run's control state and counters, the owner's
// callbacks, the preview and hooks. The modules of this folder each implement
// one stage on this object:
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
#include "engine/TranscodeError.h"
#include "engine/core/OptionsContext.h"
#include "engine/core/Streams.h"
#include "engine/core/SyncPrimitives.h"
#include "engine/core/TaskParts.h"

namespace zv::engine {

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
  void SetPreviewBit(uint8_t bit, bool on);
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

  // ---- Parts ----
  TaskSettings settings;
  RunStatistics stats;
  StreamTables tables;
  RunControl run;
  TaskCallbacks callbacks;
  PreviewState preview;
  static constexpr int64_t NotArmed = INT64_MAX;

  // Scratch buffers of the encoders. bitBuffer is sized as the design asks
  // but never written: the encoders of these libraries allocate their packets
  // themselves, and touching 9 bytes per pixel of a large picture cost time
  // and memory for nothing.
  std::unique_ptr<uint8_t[]> bitBuffer;
  std::vector<uint8_t> subtitleBuffer;

  // ---- Registries of open codecs (guarded by a lock shared by all tasks) ----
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

// The preview lock: the flag setters and the preview update take it, so flags
// change only between pictures.
std::mutex& PreviewLock();

}  // namespace zv::engine
