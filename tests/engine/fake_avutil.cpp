// Every avutil entry point the engine binds, as empty stand-ins; the version
// script hides av_frame_alloc so binding stops there.
#define ZV_ENTRY(lib, name) ZV_FAKE_##lib(name)
#define ZV_FAKE_avutil(name)                       \
  extern "C" void zv_fake_##name() __asm__(#name); \
  extern "C" void zv_fake_##name() {}
#define ZV_FAKE_swresample(name)
#define ZV_FAKE_swscale(name)
#define ZV_FAKE_avcodec(name)
#define ZV_FAKE_avformat(name)
#define ZV_FAKE_avfilter(name)
#define ZV_FAKE_avdevice(name)
#define ZV_FAKE_libc(name)
namespace fake {
#include "engine/MediaEntryPoints.inc"
}

extern "C" {
int zv_fake_variable = 7;
}
