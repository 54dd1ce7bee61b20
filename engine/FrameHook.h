// Frame-hook modules: each task keeps a list of the modules its "vhook"
// options loaded, with the context each module's Configure made for it. The
// modules themselves are loaded once per process and never unloaded.
#pragma once

#include <vector>

#include "engine/FrameHookModule.h"

namespace zv::engine {

struct FrameHookEntry {
  FrameHookConfigureFn configure = nullptr;
  FrameHookProcessFn process = nullptr;
  FrameHookReleaseFn release = nullptr;
  void* context = nullptr;
};

// A task's hooks, released (not unloaded) when the list goes.
class FrameHookList {
 public:
  FrameHookList() = default;
  ~FrameHookList();
  FrameHookList(const FrameHookList&) = delete;
  FrameHookList& operator=(const FrameHookList&) = delete;

  std::vector<FrameHookEntry> entries;
};

// Loads argv[0] (once per process) and configures it with the whole argv.
// 0, or -1 (module not loadable), -2 (no Process, no Configure for further
// words, or argc < 1), -12 (out of memory), -22 (Configure failed).
int FrameHookAdd(FrameHookList& list, int argc, char* argv[]);
// Every hook's Process, in the order they were added.
void FrameHookProcess(const FrameHookList& list, FrameHookPicture* picture, AVPixelFormat pixFmt, int width, int height,
                      int64_t pts);
// Every hook's Release; the list is empty afterwards. Modules stay loaded.
void FrameHookRelease(FrameHookList& list);

}  // namespace zv::engine
