// Frame-hook modules: each task keeps a list of the modules its "vhook"
// options loaded, with the context each module's Configure made for it. The
// modules themselves are loaded once per process and never unloaded.
#pragma once

#include <vector>

#include "FrameHookModule.h"

namespace zv {

struct TFrameHookEntry {
  TFrameHookConfigureFn Configure = nullptr;
  TFrameHookProcessFn Process = nullptr;
  TFrameHookReleaseFn Release = nullptr;
  void* Context = nullptr;
};

// A task's hooks, released (not unloaded) when the list goes.
class TFrameHookList {
 public:
  TFrameHookList() = default;
  ~TFrameHookList();
  TFrameHookList(const TFrameHookList&) = delete;
  TFrameHookList& operator=(const TFrameHookList&) = delete;

  std::vector<TFrameHookEntry> Entries;
};

// Loads argv[0] (once per process) and configures it with the whole argv.
// 0, or -1 (module not loadable), -2 (no Process, no Configure for further
// words, or argc < 1), -12 (out of memory), -22 (Configure failed).
int FrameHookAdd(TFrameHookList& AList, int argc, char* argv[]);
// Every hook's Process, in the order they were added.
void FrameHookProcess(const TFrameHookList& AList, TFrameHookPicture* APicture, AVPixelFormat APixFmt, int AWidth,
                      int AHeight, int64_t APTS);
// Every hook's Release; the list is empty afterwards. Modules stay loaded.
void FrameHookRelease(TFrameHookList& AList);

}  // namespace zv
