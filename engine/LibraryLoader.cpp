// Loading and binding of the media libraries.
#include "engine/LibraryLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "engine/EngineLog.h"
#include "engine/MediaApi.h"
#include "engine/MediaUtils.h"

namespace ff {
// Opens the media libraries at run time and fills the ff:: function pointers the engine calls them
// through. One list of entry points is expanded twice, first into the pointers and then into a
// table that binds and clears them by library. LoadLibs walks LoadOrder, and LoadLib opens a file,
// binds its entries and hooks the log; unloading goes the other way round. An ff:: pointer is
// usable only between the load and the unload of its library.
#define ZV_ENTRY(lib, name) decltype(&::name) name = nullptr;
#include "engine/MediaEntryPoints.inc"
#undef ZV_ENTRY
}  // namespace ff

namespace zv::engine {
namespace {

struct LibraryItem {
  const char* name;
  int version;
  bool noPath;  // never taken from LibraryPath
};

// Indexed by the value of Library, so the rows must stay in the order of that enum.
constexpr LibraryItem Items[LibraryCount] = {
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, false},   {"avdevice", LIBAVDEVICE_VERSION_MAJOR, false},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR, false}, {"avformat", LIBAVFORMAT_VERSION_MAJOR, false},
    {"avutil", LIBAVUTIL_VERSION_MAJOR, false},     {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, false},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, false},   {"c", 6, true},
};

// Dependencies before dependants: a library opened before its dependency
// would pull a second copy of that dependency in from the system.
constexpr Library LoadOrder[LibraryCount] = {
    Library::libc,    Library::avutil,   Library::swresample, Library::swscale,
    Library::avcodec, Library::avformat, Library::avfilter,   Library::avdevice,
};

struct Entry {
  Library lib;
  const char* name;
  void** slot;
};

// The slot is the address of the ff:: pointer, so binding through the table sets the very variable
// the callers use.
const Entry Entries[] = {
#define ZV_ENTRY(lib, name) {Library::lib, #name, reinterpret_cast<void**>(&ff::name)},
#include "engine/MediaEntryPoints.inc"
#undef ZV_ENTRY
};

void ClearEntries(Library lib) {
  for (const Entry& entry : Entries)
    if (entry.lib == lib) *entry.slot = nullptr;
}

void BindEntries(Library lib, const std::string& fileName, void* handle) {
  try {
    // Every entry is required: the first missing symbol throws and the library counts as not
    // loaded.
    for (const Entry& entry : Entries)
      if (entry.lib == lib) BindFunction(fileName, handle, entry.name, false, *entry.slot);
  } catch (...) {
    ClearEntries(lib);  // no pointer may outlive the handle it came from
    throw;
  }
  if (lib == Library::avformat) ff::avformat_network_init();
  if (lib == Library::avdevice) ff::avdevice_register_all();
}

// The farewell calls go through the entries, so they come before the clearing. Restoring the
// default log callback leaves avutil without a pointer into the engine.
void UnbindEntries(Library lib) {
  if (lib == Library::avformat && ff::avformat_network_deinit) ff::avformat_network_deinit();
  if (lib == Library::avutil && ff::av_log_set_callback && ff::av_log_default_callback)
    ff::av_log_set_callback(ff::av_log_default_callback);
  ClearEntries(lib);
}

#if defined(ZV_SANITIZE) || defined(ZV_TSAN)
// Leak and race reports (and the race suppressions) need the code of a
// library still mapped to name it.
constexpr int KeepMappedForLeakReports = RTLD_NODELETE;
#else
// Adds nothing to the dlopen flags.
constexpr int KeepMappedForLeakReports = 0;
#endif

std::string DlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

void Resolve(const char* message, const std::string& libFileName, void* handle, const char* name, bool optional,
             void*& result) {
  // Drops any older error, so that the text read after a failed lookup belongs to this one.
  dlerror();
  result = dlsym(handle, name);
  if (result || optional) return;
  throw std::runtime_error(Fmt(message, name, libFileName.c_str(), DlError().c_str()));
}

}  // namespace

// A bare name leaves the search to the system's loader; with a folder only that file is tried.
// RTLD_NOW makes unresolved functions fail here and not at their first call. error is set only on
// failure.
void* LoadLibraryFromFolder(const std::string& folder, const std::string& fileName, std::string& error) {
  const std::string path = folder.empty() ? fileName : (std::filesystem::path(folder) / fileName).string();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | KeepMappedForLeakReports);
  if (!handle) error = DlError();
  return handle;
}

void BindFunction(const std::string& libFileName, void* handle, const char* procName, bool optional, void*& proc) {
  Resolve("Load function %s@%s error: %s", libFileName, handle, procName, optional, proc);
}

void BindVariable(const std::string& libFileName, void* handle, const char* varName, void*& var) {
  Resolve("Load variable %s@%s error: %s", libFileName, handle, varName, false, var);
}

LibraryLoader::LibraryLoader() {
  EngineLogger();  // the logger's state must outlive the loader at process end
}

LibraryLoader::~LibraryLoader() { UnloadLibs(EncoderLibraries); }

LibraryLoader& MediaLibraries() {
  static LibraryLoader loader;
  return loader;
}

const char* LibraryLoader::BaseName(Library lib) { return Items[static_cast<int>(lib)].name; }

// Takes effect at the next opening; a library already open stays as it is.
void LibraryLoader::SetFileName(Library lib, const std::string& fileName) {
  status_[static_cast<int>(lib)].fileName = fileName;
}

std::string LibraryLoader::LibraryFileName(Library lib) const {
  const LibraryStatus& status = status_[static_cast<int>(lib)];
  if (!status.fileName.empty()) return status.fileName;
  const LibraryItem& item = Items[static_cast<int>(lib)];
  std::string name = std::string("lib") + item.name + ".so";
  // The row of libc gives "libc.so.6"; a negative version would leave the suffix out.
  if (item.version >= 0) name.append(".").append(std::to_string(item.version));
  return name;
}

bool LibraryLoader::LoadLib(Library lib) {
  LibraryStatus& status = status_[static_cast<int>(lib)];
  const std::string fileName = LibraryFileName(lib);
  if (!status.handle) {
    const std::filesystem::path given(fileName);
    std::string folder = given.parent_path().string();
    // A folder in the file name wins, then libraryPath, then the system's search. With libraryPath
    // set, "lib/libavutil.so" still comes from "lib", and libc never comes from libraryPath.
    if (folder.empty() && !libraryPath.empty() && !Items[static_cast<int>(lib)].noPath) folder = libraryPath;
    std::string error;
    status.handle = LoadLibraryFromFolder(folder, given.filename().string(), error);
    if (!status.handle) {
      const std::string shown =
          folder.empty() ? given.filename().string() : (std::filesystem::path(folder) / given.filename()).string();
      lastErrMsg_ = Fmt("Load library %s error: %s", shown.c_str(), error.c_str());
      return false;
    }
  }
  if (!status.loaded) {
    try {
      BindEntries(lib, fileName, status.handle);
      status.loaded = true;
    } catch (const std::exception& e) {
      lastErrMsg_ = e.what();
    }
  }
  if (!status.loaded) {
    // Closes the handle, so a later attempt opens the file afresh. lastErrMsg_ keeps the reason.
    UnloadLib(lib);
    return false;
  }
  // Runs on every successful call, also for a library that was loaded before.
  ExtraStep(lib);
  return true;
}

void LibraryLoader::ExtraStep(Library lib) {
  if (lib == Library::avutil && hookLog) InstallLogCallback();
}

bool LibraryLoader::LoadLibs(LibrarySet set) {
  if (!set) throw std::logic_error("LoadLibs: empty library set");
  for (Library lib : LoadOrder)
    if ((set & LibraryBit(lib)) && !LoadLib(lib)) {
      // Takes down the whole set, including members that an earlier call had loaded: no use count
      // is kept.
      UnloadLibs(set);
      return false;
    }
  return true;
}

bool LibraryLoader::IsLoaded(Library lib) const {
  const LibraryStatus& status = status_[static_cast<int>(lib)];
  return status.handle && status.loaded;
}

bool LibraryLoader::LibsLoaded(LibrarySet set) const {
  if (!set) throw std::logic_error("LibsLoaded: empty library set");
  for (int i = 0; i < LibraryCount; ++i)
    if ((set & (1u << i)) && !IsLoaded(static_cast<Library>(i))) return false;
  return true;
}

// Names the first missing library in enum order. Unlike LibsLoaded, it accepts an empty set.
void LibraryLoader::CheckLibsLoaded(LibrarySet set) const {
  for (int i = 0; i < LibraryCount; ++i)
    if ((set & (1u << i)) && !IsLoaded(static_cast<Library>(i)))
      throw std::runtime_error(Fmt("Library %s not loaded.", Items[i].name));
}

void LibraryLoader::UnloadLib(Library lib) {
  LibraryStatus& status = status_[static_cast<int>(lib)];
  if (status.loaded) {
    // Entries are cleared before the handle is closed, so no pointer is left into unmapped code.
    UnbindEntries(lib);
    status.loaded = false;
  }
  if (status.handle) {
    dlclose(status.handle);
    status.handle = nullptr;
  }
}

void LibraryLoader::UnloadLibs(LibrarySet set) {
  if (!set) throw std::logic_error("UnloadLibs: empty library set");
  // Reverse load order puts dependants first: avdevice goes before avformat, avutil after both,
  // and libc last.
  for (int i = LibraryCount - 1; i >= 0; --i)
    if (set & LibraryBit(LoadOrder[i])) UnloadLib(LoadOrder[i]);
}

}  // namespace zv::engine
