// Binding of the DVD plug-in's exports.
#include "dvd/DvdPluginBinding.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "engine/LibraryLoader.h"
#include "engine/MediaUtils.h"

namespace zv::dvd {
namespace {

using DvdInitializeFn = int (*)();
using DvdEnumTitleFn = int (*)(const char*);
using DvdGetTitleFn = int (*)(int, DvdTitleRecord*);
using DvdGetLibVersionFn = uint32_t (*)();
using DvdGetLastErrorFn = int (*)(char*, int);

// The one shared state of the binding, guarded by lock. The plug-in counts as loaded only when
// handle is set and bound is true. The query functions test just their own pointer, so a pointer
// must be null whenever the plug-in is not usable.
struct Binding {
  std::mutex lock;
  void* handle = nullptr;
  bool bound = false;
  DvdInitializeFn initialize = nullptr;
  DvdEnumTitleFn enumTitle = nullptr;
  DvdGetTitleFn getTitle = nullptr;
  DvdGetLibVersionFn getLibVersion = nullptr;
  DvdGetLastErrorFn getLastError = nullptr;  // optional
  std::string error;

  // Leaves handle, bound and error alone, so the reason for a failure outlives the reset.
  void Clear() {
    initialize = nullptr;
    enumTitle = nullptr;
    getTitle = nullptr;
    getLibVersion = nullptr;
    getLastError = nullptr;
  }
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
Binding& PluginBinding() {
  static Binding binding;
  return binding;
}

// The export arrives as an untyped pointer and is cast to T, so the caller's field type must match
// the plug-in's real signature; nothing checks it here.
template <typename T>
void Bind(const std::string& file, void* handle, const char* name, T& givenProc, bool optional = false) {
  void* proc = nullptr;
  engine::BindFunction(file, handle, name, optional, proc);
  givenProc = reinterpret_cast<T>(proc);
}

}  // namespace

bool LoadDVDPlugin(const std::string& folder) {
  Binding& b = PluginBinding();
  std::lock_guard lock(b.lock);
  // Once bound, later calls succeed at once and their folder is ignored.
  if (b.handle && b.bound) return true;
  // Used only in error texts: "/opt/dvd" becomes "/opt/dvd/", while an empty folder stays empty
  // and the message shows the bare file name.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // The plug-in needs the media libraries; the engine's copies must be the
  // ones in the process before the plug-in's dependencies are looked up.
  engine::LibraryLoader& loader = engine::MediaLibraries();
  if (!loader.LoadLibs(engine::EncoderLibraries)) {
    b.error = loader.LastErrMsg();
    return false;
  }
  std::string error;
  b.handle = engine::LoadLibraryFromFolder(folder, DVDPluginFileName, error);
  if (!b.handle) {
    b.error = engine::Fmt("Load library %s error: %s", (prefix + DVDPluginFileName).c_str(), error.c_str());
    return false;
  }
  try {
    Bind(DVDPluginFileName, b.handle, "DVDInitialize", b.initialize);
    // A result of 0 means failure. The remaining exports are then not bound, bound stays false,
    // and the cleanup below runs.
    if (b.initialize() == 0) {
      b.error = engine::Fmt("DVD plug-in %s did not initialise.", (prefix + DVDPluginFileName).c_str());
    } else {
      Bind(DVDPluginFileName, b.handle, "DVDEnumTitle", b.enumTitle);
      Bind(DVDPluginFileName, b.handle, "DVDGetTitle", b.getTitle);
      Bind(DVDPluginFileName, b.handle, "DVDGetLibVersion", b.getLibVersion);
      Bind(DVDPluginFileName, b.handle, "DVDGetLastError", b.getLastError, true);
      b.bound = true;
    }
  } catch (const std::exception& e) {
    b.error = e.what();
  }
  if (b.bound) return true;
  // Whatever it registered stays with the engine, so its code must stay
  // mapped: the handle is given up, never closed.
  b.handle = nullptr;
  // Without this, a half-finished binding would leave pointers that the queries take as usable.
  // The next call starts again from the beginning.
  b.Clear();
  return false;
}

bool DVDPluginLoaded() {
  Binding& b = PluginBinding();
  std::lock_guard lock(b.lock);
  return b.handle && b.bound;
}

// The pointer is copied under the lock but called after its release, so a long disc scan does not
// block the other functions here.
int EnumDVDTitles(const std::string& sourcePath) {
  DvdEnumTitleFn enumTitle;
  {
    Binding& b = PluginBinding();
    std::lock_guard lock(b.lock);
    enumTitle = b.enumTitle;
  }
  if (!enumTitle) throw DvdPluginNotLoaded();
  return enumTitle(sourcePath.c_str());
}

bool GetDVDTitle(int index, DvdTitleRecord& record) {
  DvdGetTitleFn getTitle;
  {
    Binding& b = PluginBinding();
    std::lock_guard lock(b.lock);
    getTitle = b.getTitle;
  }
  if (!getTitle) throw DvdPluginNotLoaded();
  // Zeroing first means that whatever the plug-in does not fill reads as 0, including the audio,
  // subtitle and chapter counts.
  std::memset(&record, 0, sizeof record);
  return getTitle(index, &record) != 0;
}

std::string DVDSourceProblems() {
  DvdGetLastErrorFn getLastError;
  {
    Binding& b = PluginBinding();
    std::lock_guard lock(b.lock);
    getLastError = b.getLastError;
  }
  if (!getLastError) return "";
  // The first call, with no buffer, asks for the length; a negative answer counts as 0. One byte
  // is added for the terminator, so an answer of 12 gives a 13-byte buffer.
  std::string text(static_cast<size_t>(std::max(0, getLastError(nullptr, 0))) + 1, '\0');
  getLastError(text.data(), static_cast<int>(text.size()));
  // Cuts the text at its first zero byte, dropping the terminator and any unused tail.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string DVDPluginError() {
  Binding& b = PluginBinding();
  std::lock_guard lock(b.lock);
  return b.error;
}

}  // namespace zv::dvd
