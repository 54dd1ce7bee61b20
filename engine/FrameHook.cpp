// Frame-hook modules and the process-wide registry of loaded modules.
//
// Configure runs with the module's folder as its current directory. The
// current directory belongs to the whole process, and other tasks work on
// other threads meanwhile, so it is never changed: Configure runs on a
// short-lived thread of its own that has a private current directory. PATH
// plays no part in finding a module's dependencies here (its RUNPATH does),
// so it is left alone.
#include "FrameHook.h"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "FFApi.h"

namespace zv {
namespace {

// Module path as given -> handle. Handles are never closed: a module's code
// may still be referenced by any task's list.
struct TModuleRegistry {
  std::mutex Lock;
  std::map<std::string, void*> Modules;
};

TModuleRegistry& Registry() {
  static TModuleRegistry registry;
  return registry;
}

// The module, loaded on first use; nullptr when it cannot be loaded.
void* LoadModule(const std::string& APath) {
  TModuleRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  if (auto found = registry.Modules.find(APath); found != registry.Modules.end()) return found->second;
  void* handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    ff::av_log(nullptr, AV_LOG_ERROR, "%s\n", error ? error : APath.c_str());
    return nullptr;
  }
  registry.Modules.emplace(APath, handle);
  return handle;
}

int RunConfigure(TFrameHookConfigureFn AConfigure, void** AContext, int argc, char* argv[]) {
  const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
  if (folder.empty()) return AConfigure(AContext, argc, argv);
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(folder, error).string();
  int result = 0;
  std::thread configure([&] {
    // Only this thread moves; failing that, Configure runs where the process
    // stands.
    if (unshare(CLONE_FS) != 0 || chdir(absolute.c_str()) != 0)
      ff::av_log(nullptr, AV_LOG_WARNING, "Configure of %s runs outside the module's folder\n", argv[0]);
    result = AConfigure(AContext, argc, argv);
  });
  configure.join();
  return result;
}

}  // namespace

TFrameHookList::~TFrameHookList() { FrameHookRelease(*this); }

int FrameHookAdd(TFrameHookList& AList, int argc, char* argv[]) {
  if (argc < 1) return -2;
  void* module = LoadModule(argv[0]);
  if (!module) return -1;
  try {
    AList.Entries.reserve(AList.Entries.size() + 1);
  } catch (const std::bad_alloc&) {
    return -12;
  }
  TFrameHookEntry entry;
  entry.Configure = reinterpret_cast<TFrameHookConfigureFn>(dlsym(module, "Configure"));
  entry.Process = reinterpret_cast<TFrameHookProcessFn>(dlsym(module, "Process"));
  entry.Release = reinterpret_cast<TFrameHookReleaseFn>(dlsym(module, "Release"));
  if (!entry.Process) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", argv[0]);
    return -2;
  }
  if (!entry.Configure && argc > 1) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", argv[0]);
    return -2;
  }
  if (entry.Configure && RunConfigure(entry.Configure, &entry.Context, argc, argv) != 0) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", argv[0]);
    return -22;
  }
  AList.Entries.push_back(entry);
  return 0;
}

void FrameHookProcess(const TFrameHookList& AList, TFrameHookPicture* APicture, AVPixelFormat APixFmt, int AWidth,
                      int AHeight, int64_t APTS) {
  for (const TFrameHookEntry& entry : AList.Entries)
    entry.Process(entry.Context, APicture, APixFmt, AWidth, AHeight, APTS);
}

void FrameHookRelease(TFrameHookList& AList) {
  for (const TFrameHookEntry& entry : AList.Entries)
    if (entry.Release) entry.Release(entry.Context);
  AList.Entries.clear();
}

}  // namespace zv
