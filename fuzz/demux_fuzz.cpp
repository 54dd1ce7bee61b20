// Any bytes as a source file: the engine opens them through a protocol
// serving them from memory, probes them, and decodes the chosen video and
// audio streams into the null muxer - the whole input side of a conversion.
// Inputs are capped at 64 KiB; each run stops after a few hundred frames or
// two seconds, and the decoders run in the calling thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

#include "engine/PluginABI.h"
#include "engine/core/Transcoder.h"
#include "fuzz/FuzzSupport.h"

using namespace zv::engine;

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr auto kTimeLimit = std::chrono::seconds(2);

// The protocol's open has only the address, so the input is handed over here.
std::span<const uint8_t> current;

struct MemoryFile {
  std::span<const uint8_t> bytes;
  int64_t position = 0;
};

int MemoryOpen(void** handle, const char*) {
  *handle = new MemoryFile{current};
  return 0;
}

int MemoryRead(void* handle, uint8_t* buffer, int size) {
  auto& file = *static_cast<MemoryFile*>(handle);
  const int64_t left = static_cast<int64_t>(file.bytes.size()) - file.position;
  if (left <= 0) return AVERROR_EOF;
  const int count = static_cast<int>(std::min<int64_t>(left, size));
  std::memcpy(buffer, file.bytes.data() + file.position, count);
  file.position += count;
  return count;
}

int64_t MemorySeek(void* handle, int64_t offset, int whence) {
  auto& file = *static_cast<MemoryFile*>(handle);
  const auto size = static_cast<int64_t>(file.bytes.size());
  if (whence == AVSEEK_SIZE) return size;
  const int64_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? size : 0;
  if (offset < -base || offset > size - base) return AVERROR(EINVAL);
  return file.position = base + offset;
}

void MemoryClose(void* handle) { delete static_cast<MemoryFile*>(handle); }

// Breaks the run in progress once it is over its time: the engine's own
// stop, as the window's Stop button uses it.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  void Arm(Transcoder* task) {
    std::lock_guard lock(mutex_);
    task_ = task;
    deadline_ = std::chrono::steady_clock::now() + kTimeLimit;
    wake_.notify_one();
  }
  void Disarm() {
    std::lock_guard lock(mutex_);
    task_ = nullptr;
  }

 private:
  [[noreturn]] void Watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!task_) {
        wake_.wait(lock);
      } else if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && task_) {
        task_->BreakConvert(false);
        task_ = nullptr;
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  Transcoder* task_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

Watchdog* watchdog;

void Convert() {
  Transcoder task;
  task.settings.printStats = 0;
  task.run.readTimeout = 1000;
  if (task.OpenInputFile("fuzzmem:input") < 0) return;
  for (auto& stream : task.tables.inputStreams) {
    AVDictionary* opts = stream->opts.release();
    ff::av_dict_set(&opts, "threads", "1", 0);
    stream->opts.reset(opts);
  }
  task.ParseOptions("-vframes 200 -aframes 400 -t 30 -f null");
  if (task.OpenOutputFile("-", false) < 0) return;
  watchdog->Arm(&task);
  task.StartConvert(false);
  watchdog->Disarm();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvfuzz::LoadMediaLibrariesQuietly();
  static const ZvProtocol memory{sizeof(ZvProtocol), ZV_PLUGIN_API_VERSION, "fuzzmem", MemoryOpen, MemoryRead,
                                 MemorySeek, MemoryClose};
  if (zv_register_protocol(&memory) != 0) std::abort();
  watchdog = new Watchdog;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return -1;
  current = {data, size};
  try {
    Convert();
  } catch (const TranscodeError&) {
  }
  zvfuzz::ResetLibraryGlobals();
  return 0;
}
