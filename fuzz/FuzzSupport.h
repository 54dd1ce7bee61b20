// What the engine's fuzz targets share: the media libraries loaded once with
// their log silenced, and the process-wide library state an option may change
// put back after each input, so that one input cannot steer the next.
#pragma once

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/EngineLog.h"
#include "engine/LibraryLoader.h"
#include "engine/MediaApi.h"

namespace zvfuzz {

inline void LoadMediaLibrariesQuietly() {
  zv::engine::LibraryLoader& loader = zv::engine::MediaLibraries();
  loader.libraryPath.clear();
  if (!loader.LoadLibs(zv::engine::EncoderLibraries)) {
    std::fprintf(stderr, "cannot load the media libraries: %s\n", loader.LastErrMsg().c_str());
    std::abort();
  }
  // The engine's log callback with no handler drops every line.
  zv::engine::InstallLogCallback();
  zv::engine::EngineLogger().SetLogLevel(zv::engine::LogLevel::Quiet);
}

// -loglevel/-debug set the libraries' level, -max_alloc their allocation limit.
inline void ResetLibraryGlobals() {
  ff::av_log_set_level(AV_LOG_QUIET);
  ff::av_max_alloc(INT_MAX);
}

}  // namespace zvfuzz
