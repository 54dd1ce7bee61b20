/* The interface of a frame-hook module: a shared object, loaded through the
   "vhook" option, that exports "Process" (required), "Configure" and
   "Release" with C linkage. Its own dependencies are found through its
   RUNPATH (link it with -Wl,-rpath,'$ORIGIN' to keep them beside it). */
#ifndef ZV_FRAME_HOOK_MODULE_H
#define ZV_FRAME_HOOK_MODULE_H

#include <stdint.h>

#include <libavutil/pixfmt.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A picture as the hooks see it: four plane pointers and their line sizes. */
typedef struct TFrameHookPicture {
  uint8_t* data[4];
  int linesize[4];
} TFrameHookPicture;

/* Called once per task that loads the module, with the module path as
   argv[0] and the further words of the option; 0 = success. Runs with the
   module's folder as the current directory. */
typedef int (*TFrameHookConfigureFn)(void** AContext, int argc, char* argv[]);
/* Called for every picture; may change it in place. APTS in microseconds. */
typedef void (*TFrameHookProcessFn)(void* AContext, TFrameHookPicture* APicture, enum AVPixelFormat APixFmt,
                                    int AWidth, int AHeight, int64_t APTS);
/* Called when the task ends. */
typedef void (*TFrameHookReleaseFn)(void* AContext);

#ifdef __cplusplus
}
#endif

#endif
