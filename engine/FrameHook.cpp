// Frame-hook modules and the process-wide registry of loaded modules.
//
// Configure runs with the module's folder as its current directory. The
// current directory belongs to the whole process, and other tasks work on
// other threads meanwhile, so it is never changed: Configure runs on a
// short-lived thread of its own that has a private current directory. PATH
// plays no part in finding a module's dependencies here (its RUNPATH does),
// so it is left alone.
#include "engine/FrameHook.h"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "engine/MediaApi.h"

namespace zv::engine {
namespace {

// Module path as given -> handle. Handles are never closed: a module's code
// may still be referenced by any task's list.
struct ModuleRegistry {
  std::mutex lock;
  std::map<std::string, void*> modules;
};

ModuleRegistry& Registry() {
  static ModuleRegistry registry;
  return registry;
}

// The module, loaded on first use; nullptr when it cannot be loaded.
void* LoadModule(const std::string& path) {
  ModuleRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  if (auto found = registry.modules.find(path); found != registry.modules.end()) return found->second;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    ff::av_log(nullptr, AV_LOG_ERROR, "%s\n", error ? error : path.c_str());
    return nullptr;
  }
  registry.modules.emplace(path, handle);
  return handle;
}

int RunConfigure(FrameHookConfigureFn givenConfigure, void** context, int argc, char* argv[]) {
  const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
  if (folder.empty()) return givenConfigure(context, argc, argv);
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(folder, error).string();
  int result = 0;
  std::thread configure([&] {
    // Only this thread moves; failing that, Configure runs where the process
    // stands.
    if (unshare(CLONE_FS) != 0 || chdir(absolute.c_str()) != 0)
      ff::av_log(nullptr, AV_LOG_WARNING, "Configure of %s runs outside the module's folder\n", argv[0]);
    result = givenConfigure(context, argc, argv);
  });
  configure.join();
  return result;
}

}  // namespace

FrameHookList::~FrameHookList() { FrameHookRelease(*this); }

int FrameHookAdd(FrameHookList& list, int argc, char* argv[]) {
  if (argc < 1) return -2;
  void* module = LoadModule(argv[0]);
  if (!module) return -1;
  try {
    list.entries.reserve(list.entries.size() + 1);
  } catch (const std::bad_alloc&) {
    return -12;
  }
  FrameHookEntry entry;
  entry.configure = reinterpret_cast<FrameHookConfigureFn>(dlsym(module, "Configure"));
  entry.process = reinterpret_cast<FrameHookProcessFn>(dlsym(module, "Process"));
  entry.release = reinterpret_cast<FrameHookReleaseFn>(dlsym(module, "Release"));
  if (!entry.process) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", argv[0]);
    return -2;
  }
  if (!entry.configure && argc > 1) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", argv[0]);
    return -2;
  }
  if (entry.configure && RunConfigure(entry.configure, &entry.context, argc, argv) != 0) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", argv[0]);
    return -22;
  }
  list.entries.push_back(entry);
  return 0;
}

void FrameHookProcess(const FrameHookList& list, FrameHookPicture* picture, AVPixelFormat pixFmt, int width, int height,
                      int64_t pts) {
  for (const FrameHookEntry& entry : list.entries) entry.process(entry.context, picture, pixFmt, width, height, pts);
}

void FrameHookRelease(FrameHookList& list) {
  for (const FrameHookEntry& entry : list.entries)
    if (entry.release) entry.release(entry.context);
  list.entries.clear();
}

}  // namespace zv::engine
