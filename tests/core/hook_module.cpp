// A frame-hook module for the tests. It records what it was configured with
// and marks each processed picture with the number of its configuration.
// Built three times: complete, without Configure, without Process.
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/FrameHookModule.h"

#define HOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Context {
  int id;
};
int gConfigures = 0;
int gReleases = 0;
std::string gCwd;
std::string gArgs;

}  // namespace

#ifndef HOOK_NO_CONFIGURE
// Words after the path are joined with "|"; a word "fail" fails.
HOOK_EXPORT int Configure(void** givenContext, int argc, char* argv[]) {
  static Context contexts[64];
  char cwd[4096];
  gCwd = getcwd(cwd, sizeof cwd) ? cwd : "";
  gArgs.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) gArgs += '|';
    gArgs += argv[i];
    if (std::strcmp(argv[i], "fail") == 0) return 1;
  }
  Context& context = contexts[gConfigures % 64];
  context.id = ++gConfigures;
  *givenContext = &context;
  return 0;
}
#endif

#ifndef HOOK_NO_PROCESS
HOOK_EXPORT void Process(void* context, FrameHookPicture* picture, AVPixelFormat, int, int, int64_t) {
  picture->data[0][0] = context ? static_cast<uint8_t>(static_cast<Context*>(context)->id) : 0xEE;
}
#endif

HOOK_EXPORT void Release(void*) { ++gReleases; }

HOOK_EXPORT int HookConfigures() { return gConfigures; }
HOOK_EXPORT int HookReleases() { return gReleases; }
HOOK_EXPORT const char* HookCwd() { return gCwd.c_str(); }
HOOK_EXPORT const char* HookArgs() { return gArgs.c_str(); }
