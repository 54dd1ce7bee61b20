// Loading and binding of the media libraries.
#include "FFLoad.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "FFApi.h"
#include "FFLog.h"
#include "FFUtils.h"

namespace ff {
// Opens the media libraries at run time and points the function pointers of namespace ff at their
// exports. The entry list is included twice: once to define the pointers, all null at first, and
// once to build a table of name, library and pointer address that binding and clearing walk.
// Loading a library opens it, binds its rows, runs its own set-up and then the extra step;
// unloading undoes this before closing the handle. Sets load with dependencies first and unload in
// the reverse order. The loader keeps a handle and a loaded flag for each library.
#define ZV_ENTRY(lib, name) decltype(&::name) name = nullptr;
#include "FFEntries.inc"
#undef ZV_ENTRY
}  // namespace ff

namespace zv {
namespace {

struct TLibraryItem {
  const char* Name;
  int Version;
  bool NoPath;  // never taken from LibraryPath
};

// Indexed by the numeric value of TLibrary, so the rows must stay in the enum's order; the loading
// order is kept separately in LoadOrder.
constexpr TLibraryItem Items[LibraryCount] = {
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, false},     {"avdevice", LIBAVDEVICE_VERSION_MAJOR, false},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR, false},   {"avformat", LIBAVFORMAT_VERSION_MAJOR, false},
    {"avutil", LIBAVUTIL_VERSION_MAJOR, false},       {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, false},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, false},     {"c", 6, true},
};

// Dependencies before dependants: a library opened before its dependency
// would pull a second copy of that dependency in from the system.
constexpr TLibrary LoadOrder[LibraryCount] = {
    TLibrary::libc,    TLibrary::avutil,   TLibrary::swresample, TLibrary::swscale,
    TLibrary::avcodec, TLibrary::avformat, TLibrary::avfilter,   TLibrary::avdevice,
};

struct TEntry {
  TLibrary Lib;
  const char* Name;
  void** Slot;
};

// Each slot is the address of a pointer in namespace ff, so a write through it changes what engine
// calls go through.
const TEntry Entries[] = {
#define ZV_ENTRY(lib, name) {TLibrary::lib, #name, reinterpret_cast<void**>(&ff::name)},
#include "FFEntries.inc"
#undef ZV_ENTRY
};

void ClearEntries(TLibrary ALib) {
  for (const TEntry& entry : Entries)
    if (entry.Lib == ALib) *entry.Slot = nullptr;
}

void BindEntries(TLibrary ALib, const std::string& AFileName, void* AHandle) {
  try {
    for (const TEntry& entry : Entries)
      if (entry.Lib == ALib) BindFunction(AFileName, AHandle, entry.Name, false, *entry.Slot);
  } catch (...) {
    ClearEntries(ALib);  // no pointer may outlive the handle it came from
    throw;
  }
  // Set-up calls go through the pointers just bound, so they come only after every row of the
  // library has resolved.
  if (ALib == TLibrary::avformat) ff::avformat_network_init();
  if (ALib == TLibrary::avdevice) ff::avdevice_register_all();
}

// Must run while the library is still open, because the clean-up calls its code. The default log
// callback is put back because dlclose only drops a reference: an avutil that stays mapped would
// otherwise go on calling the engine's callback.
void UnbindEntries(TLibrary ALib) {
  if (ALib == TLibrary::avformat && ff::avformat_network_deinit) ff::avformat_network_deinit();
  if (ALib == TLibrary::avutil && ff::av_log_set_callback && ff::av_log_default_callback)
    ff::av_log_set_callback(ff::av_log_default_callback);
  ClearEntries(ALib);
}

#ifdef ZV_SANITIZE
// Leak reports need the code of a library still mapped at exit to name it.
constexpr int KeepMappedForLeakReports = RTLD_NODELETE;
#else
constexpr int KeepMappedForLeakReports = 0;
#endif

// Reading dlerror also clears it, so the text can be fetched only once per failure.
std::string DlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

void Resolve(const char* AMessage, const std::string& ALibFileName, void* AHandle, const char* AName,
             bool AOptional, void*& AResult) {
  // Drops any older error, so that the text in the exception belongs to this lookup.
  dlerror();
  AResult = dlsym(AHandle, AName);
  // A missing optional export is no error: AResult is left null and the caller has to test it.
  if (AResult || AOptional) return;
  throw std::runtime_error(Fmt(AMessage, AName, ALibFileName.c_str(), DlError().c_str()));
}

}  // namespace

void* LoadLibraryFromFolder(const std::string& AFolder, const std::string& AFileName, std::string& AError) {
  const std::string path = AFolder.empty() ? AFileName : (std::filesystem::path(AFolder) / AFileName).string();
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the library's symbols from resolving references in libraries opened later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | KeepMappedForLeakReports);
  if (!handle) AError = DlError();
  return handle;
}

void BindFunction(const std::string& ALibFileName, void* AHandle, const char* AProcName, bool AOptional,
                  void*& AProc) {
  Resolve("Load function %s@%s error: %s", ALibFileName, AHandle, AProcName, AOptional, AProc);
}

void BindVariable(const std::string& ALibFileName, void* AHandle, const char* AVarName, void*& AVar) {
  Resolve("Load variable %s@%s error: %s", ALibFileName, AHandle, AVarName, false, AVar);
}

TFFLoader::TFFLoader() {
  FFLogger();  // the logger's state must outlive the loader at process end
}

// The encoder set has all eight bits, so this covers every library; those not open are skipped by
// UnloadLib.
TFFLoader::~TFFLoader() { UnloadLibs(EncoderLibraries); }

TFFLoader& FFLoader() {
  static TFFLoader loader;
  return loader;
}

const char* TFFLoader::BaseName(TLibrary ALib) { return Items[static_cast<int>(ALib)].Name; }

void TFFLoader::SetFileName(TLibrary ALib, const std::string& AFileName) {
  FStatus[static_cast<int>(ALib)].FileName = AFileName;
}

// A name given through SetFileName wins. Otherwise the name is built from the row: "c" with
// version 6 gives libc.so.6. A negative version would leave out the suffix.
std::string TFFLoader::LibraryFileName(TLibrary ALib) const {
  const TLibraryStatus& status = FStatus[static_cast<int>(ALib)];
  if (!status.FileName.empty()) return status.FileName;
  const TLibraryItem& item = Items[static_cast<int>(ALib)];
  std::string name = std::string("lib") + item.Name + ".so";
  if (item.Version >= 0) name += "." + std::to_string(item.Version);
  return name;
}

// Can be called again for a loaded library: opening and binding are skipped and only the extra
// step is repeated. A file name or LibraryPath changed in the meantime has no effect until the
// library is unloaded.
bool TFFLoader::LoadLib(TLibrary ALib) {
  TLibraryStatus& status = FStatus[static_cast<int>(ALib)];
  const std::string fileName = LibraryFileName(ALib);
  if (!status.Handle) {
    const std::filesystem::path given(fileName);
    std::string folder = given.parent_path().string();
    // A folder inside the file name takes precedence over LibraryPath, which in turn is ignored
    // for NoPath rows.
    if (folder.empty() && !LibraryPath.empty() && !Items[static_cast<int>(ALib)].NoPath) folder = LibraryPath;
    std::string error;
    status.Handle = LoadLibraryFromFolder(folder, given.filename().string(), error);
    if (!status.Handle) {
      const std::string shown = folder.empty() ? given.filename().string()
                                               : (std::filesystem::path(folder) / given.filename()).string();
      FLastErrMsg = Fmt("Load library %s error: %s", shown.c_str(), error.c_str());
      return false;
    }
  }
  if (!status.Loaded) {
    try {
      BindEntries(ALib, fileName, status.Handle);
      status.Loaded = true;
    } catch (const std::exception& e) {
      FLastErrMsg = e.what();
    }
  }
  if (!status.Loaded) {
    // Loaded is still false here, so this only closes the handle; BindEntries has already cleared
    // the pointers.
    UnloadLib(ALib);
    return false;
  }
  ExtraStep(ALib);
  return true;
}

// Needs avutil bound, since InstallLogCallback throws otherwise. HookLog is read only at this
// point, so changing it later takes effect at the next LoadLib of avutil.
void TFFLoader::ExtraStep(TLibrary ALib) {
  if (ALib == TLibrary::avutil && HookLog) InstallLogCallback();
}

bool TFFLoader::LoadLibs(TLibrarySet ASet) {
  if (!ASet) throw std::logic_error("LoadLibs: empty library set");
  for (TLibrary lib : LoadOrder)
    if ((ASet & LibraryBit(lib)) && !LoadLib(lib)) {
      // This also unloads libraries of the set that were loaded before this call. FLastErrMsg
      // keeps the text of the failed load.
      UnloadLibs(ASet);
      return false;
    }
  return true;
}

bool TFFLoader::IsLoaded(TLibrary ALib) const {
  const TLibraryStatus& status = FStatus[static_cast<int>(ALib)];
  return status.Handle && status.Loaded;
}

bool TFFLoader::LibsLoaded(TLibrarySet ASet) const {
  if (!ASet) throw std::logic_error("LibsLoaded: empty library set");
  for (int i = 0; i < LibraryCount; ++i)
    if ((ASet & (1u << i)) && !IsLoaded(static_cast<TLibrary>(i))) return false;
  return true;
}

// Unlike LibsLoaded, an empty set passes here without an exception.
void TFFLoader::CheckLibsLoaded(TLibrarySet ASet) const {
  for (int i = 0; i < LibraryCount; ++i)
    if ((ASet & (1u << i)) && !IsLoaded(static_cast<TLibrary>(i)))
      throw std::runtime_error(Fmt("Library %s not loaded.", Items[i].Name));
}

// Unbinding comes before dlclose because it calls into the library. Both steps test their own
// state, so a library that is half loaded or not loaded at all is handled too.
void TFFLoader::UnloadLib(TLibrary ALib) {
  TLibraryStatus& status = FStatus[static_cast<int>(ALib)];
  if (status.Loaded) {
    UnbindEntries(ALib);
    status.Loaded = false;
  }
  if (status.Handle) {
    dlclose(status.Handle);
    status.Handle = nullptr;
  }
}

void TFFLoader::UnloadLibs(TLibrarySet ASet) {
  if (!ASet) throw std::logic_error("UnloadLibs: empty library set");
  // Walks LoadOrder backwards so that dependants go first; avformat's network clean-up still finds
  // avutil open.
  for (int i = LibraryCount - 1; i >= 0; --i)
    if (ASet & LibraryBit(LoadOrder[i])) UnloadLib(LoadOrder[i]);
}

}  // namespace zv
