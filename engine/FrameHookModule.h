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
typedef struct FrameHookPicture {
  uint8_t* data[4];
  int linesize[4];
} FrameHookPicture;

/* Called once per task that loads the module, with the module path as
   argv[0] and the further words of the option; 0 = success. Runs with the
   module's folder as the current directory. */
typedef int (*FrameHookConfigureFn)(void** context, int argc, char* argv[]);
/* Called for every picture; may change it in place. APTS in microseconds. */
typedef void (*FrameHookProcessFn)(void* context, FrameHookPicture* picture, enum AVPixelFormat pixFmt, int width,
                                   int height, int64_t pts);
/* Called when the task ends. */
typedef void (*FrameHookReleaseFn)(void* context);

#ifdef __cplusplus
}
#endif

#endif
