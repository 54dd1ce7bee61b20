/* The engine's plug-in registry as plug-ins see it: a C interface exported by
 * libzentravo-engine.so. FFmpeg 5.1 no longer lets a program add URL protocols
 * or demuxers to libavformat, so a plug-in hands the engine tables of
 * callbacks instead, and the engine's input opener consults them (by address
 * prefix and probe score) before libavformat. */
#ifndef ZV_PLUGIN_ABI_H
#define ZV_PLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct AVFormatContext;
struct AVPacket;
struct AVProbeData;

/* Raised whenever a table changes incompatibly; the registry refuses others. */
#define ZV_PLUGIN_API_VERSION 1

/* A byte source named by an address prefix: "name:" begins its addresses.
 * Results follow libavformat: >= 0 success (bytes for read, 0 or
 * AVERROR_EOF at the end), a negative AVERROR code on failure. */
typedef struct ZvProtocol {
  uint32_t struct_size; /* sizeof(ZvProtocol) */
  uint32_t api_version; /* ZV_PLUGIN_API_VERSION */
  const char* name;
  int (*open)(void** handle, const char* url);
  int (*read)(void* handle, uint8_t* buffer, int size);
  int64_t (*seek)(void* handle, int64_t offset, int whence); /* optional; AVSEEK_SIZE asks the size */
  void (*close)(void* handle);
} ZvProtocol;

/* An input format. read_header fills the context's streams
 * (avformat_new_stream, codecpar, time_base) and may set its duration and
 * start time; read_packet returns one packet of those streams. */
typedef struct ZvInputFormat {
  uint32_t struct_size; /* sizeof(ZvInputFormat) */
  uint32_t api_version; /* ZV_PLUGIN_API_VERSION */
  const char* name;
  const char* long_name;
  const char* extensions;                       /* optional */
  int (*probe)(const struct AVProbeData* data); /* 0..AVPROBE_SCORE_MAX */
  int (*read_header)(struct AVFormatContext* context, void** state);
  int (*read_packet)(void* state, struct AVFormatContext* context, struct AVPacket* packet);
  /* optional; timestamp in the stream's time base, or AV_TIME_BASE units for stream -1 */
  int (*read_seek)(void* state, struct AVFormatContext* context, int stream_index, int64_t timestamp, int flags);
  void (*read_close)(void* state, struct AVFormatContext* context);
} ZvInputFormat;

/* 0 on success; AVERROR(EINVAL) for a table of another version or size, or
 * without a required callback or name. Registering a name again replaces the
 * entry. The tables are copied; the callbacks must stay loaded for the rest
 * of the process. */
int zv_register_protocol(const ZvProtocol* protocol);
int zv_register_input_format(const ZvInputFormat* format);

#ifdef __cplusplus
}
#endif

#endif
