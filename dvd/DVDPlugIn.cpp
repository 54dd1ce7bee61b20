// Binding of the DVD plug-in's exports.
#include "DVDPlugIn.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "FFLoad.h"
#include "FFUtils.h"

namespace zv {
namespace {

using TDVDInitialize = int (*)();
using TDVDEnumTitle = int (*)(const char*);
using TDVDGetTitle = int (*)(int, TDVDTitleRecord*);
using TDVDGetLibVersion = uint32_t (*)();
using TDVDGetLastError = int (*)(char*, int);

// The process's one binding to the plug-in. Lock guards each field. Handle and Bound are both set
// only after a complete load, and that pair is what counts as loaded.
struct TBinding {
  std::mutex Lock;
  void* Handle = nullptr;
  bool Bound = false;
  TDVDInitialize Initialize = nullptr;
  TDVDEnumTitle EnumTitle = nullptr;
  TDVDGetTitle GetTitle = nullptr;
  TDVDGetLibVersion GetLibVersion = nullptr;
  TDVDGetLastError GetLastError = nullptr;  // optional
  std::string Error;

  // Handle, Bound and Error are left alone, so a failed load can drop its functions and still
  // report why.
  void Clear() {
    Initialize = nullptr;
    EnumTitle = nullptr;
    GetTitle = nullptr;
    GetLibVersion = nullptr;
    GetLastError = nullptr;
  }
};

// Built on first use, which C++ makes safe when several threads arrive at once.
TBinding& Binding() {
  static TBinding binding;
  return binding;
}

// The address passes through a void pointer because BindFunction knows no export types. If it
// throws, AProc keeps its old value and LoadDVDPlugin's catch records the message.
template <typename T>
void Bind(const std::string& AFile, void* AHandle, const char* AName, T& AProc, bool AOptional = false) {
  void* proc = nullptr;
  BindFunction(AFile, AHandle, AName, AOptional, proc);
  AProc = reinterpret_cast<T>(proc);
}

}  // namespace

// Returns at once when already bound, whatever AFolder is. After a failure Handle is null again,
// so a later call tries the whole load anew.
bool LoadDVDPlugin(const std::string& AFolder) {
  TBinding& b = Binding();
  std::lock_guard lock(b.Lock);
  if (b.Handle && b.Bound) return true;
  const std::string prefix = AFolder.empty() || AFolder.back() == '/' ? AFolder : AFolder + "/";
  // The plug-in needs the media libraries; the engine's copies must be the
  // ones in the process before the plug-in's dependencies are looked up.
  TFFLoader& loader = FFLoader();
  if (!loader.LoadLibs(EncoderLibraries)) {
    b.Error = loader.LastErrMsg();
    return false;
  }
  std::string error;
  b.Handle = LoadLibraryFromFolder(AFolder, DVDPluginFileName, error);
  if (!b.Handle) {
    b.Error = Fmt("Load library %s error: %s", (prefix + DVDPluginFileName).c_str(), error.c_str());
    return false;
  }
  try {
    // DVDInitialize is bound and run before the other exports are looked up. A zero result leaves
    // Bound false and falls through to the cleanup below.
    Bind(DVDPluginFileName, b.Handle, "DVDInitialize", b.Initialize);
    if (b.Initialize() == 0) {
      b.Error = Fmt("DVD plug-in %s did not initialise.", (prefix + DVDPluginFileName).c_str());
    } else {
      Bind(DVDPluginFileName, b.Handle, "DVDEnumTitle", b.EnumTitle);
      Bind(DVDPluginFileName, b.Handle, "DVDGetTitle", b.GetTitle);
      Bind(DVDPluginFileName, b.Handle, "DVDGetLibVersion", b.GetLibVersion);
      Bind(DVDPluginFileName, b.Handle, "DVDGetLastError", b.GetLastError, true);
      b.Bound = true;
    }
  } catch (const std::exception& e) {
    b.Error = e.what();
  }
  if (b.Bound) return true;
  // Whatever it registered stays with the engine, so its code must stay
  // mapped: the handle is given up, never closed.
  b.Handle = nullptr;
  // Needed because the callers below test only their own pointer: one left from a half-finished
  // binding would still be called.
  b.Clear();
  return false;
}

bool DVDPluginLoaded() {
  TBinding& b = Binding();
  std::lock_guard lock(b.Lock);
  return b.Handle && b.Bound;
}

// The pointer is copied under the lock but called outside it, so a slow disc does not hold up the
// other functions here.
int EnumDVDTitles(const std::string& ASourcePath) {
  TDVDEnumTitle enumTitle;
  {
    TBinding& b = Binding();
    std::lock_guard lock(b.Lock);
    enumTitle = b.EnumTitle;
  }
  if (!enumTitle) throw EDVDPluginNotLoaded();
  return enumTitle(ASourcePath.c_str());
}

bool GetDVDTitle(int AIndex, TDVDTitleRecord& ARecord) {
  TDVDGetTitle getTitle;
  {
    TBinding& b = Binding();
    std::lock_guard lock(b.Lock);
    getTitle = b.GetTitle;
  }
  if (!getTitle) throw EDVDPluginNotLoaded();
  // Zeroed first, so fields the plug-in does not fill read as 0 or empty text, not as the previous
  // title's data.
  std::memset(&ARecord, 0, sizeof ARecord);
  return getTitle(AIndex, &ARecord) != 0;
}

std::string DVDSourceProblems() {
  TDVDGetLastError getLastError;
  {
    TBinding& b = Binding();
    std::lock_guard lock(b.Lock);
    getLastError = b.GetLastError;
  }
  if (!getLastError) return "";
  // The first call, without a buffer, gives the text's length. A result of 12 makes a 13-byte
  // buffer with room for the closing zero, and a negative one counts as 0.
  std::string text(static_cast<size_t>(std::max(0, getLastError(nullptr, 0))) + 1, '\0');
  getLastError(text.data(), static_cast<int>(text.size()));
  // Cuts the text at its first zero, which drops the terminator and any unused tail.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string DVDPluginError() {
  TBinding& b = Binding();
  std::lock_guard lock(b.Lock);
  return b.Error;
}

}  // namespace zv
