// The media library loader: opens the FFmpeg shared objects at run time from a
// chosen folder (or the system search), resolves every entry point of
// FFEntries.inc into namespace ff and runs each library's set-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zv {

// Indexes and set bits as the rest of the engine knows them.
enum class TLibrary : int {
  avcodec = 0,
  avdevice = 1,
  avfilter = 2,
  avformat = 3,
  avutil = 4,
  swresample = 5,
  swscale = 6,
  libc = 7,  // the C runtime row: always from the system
};
constexpr int LibraryCount = 8;

using TLibrarySet = uint8_t;
constexpr TLibrarySet LibraryBit(TLibrary ALib) { return static_cast<TLibrarySet>(1u << static_cast<int>(ALib)); }
constexpr TLibrarySet EncoderLibraries = 0xFF;
constexpr TLibrarySet DecoderLibraries = 0xF9;  // no avdevice, no avfilter

class TFFLoader {
 public:
  TFFLoader();
  ~TFFLoader();
  TFFLoader(const TFFLoader&) = delete;
  TFFLoader& operator=(const TFFLoader&) = delete;

  // The folder the libraries are loaded from; empty = the system search.
  std::string LibraryPath;
  bool HookLog = true;
  const std::string& LastErrMsg() const { return FLastErrMsg; }

  // A non-empty name replaces the built file name of that library.
  void SetFileName(TLibrary ALib, const std::string& AFileName);
  std::string LibraryFileName(TLibrary ALib) const;
  static const char* BaseName(TLibrary ALib);

  bool LoadLib(TLibrary ALib);
  // All or nothing: the first failure unloads the whole set again.
  bool LoadLibs(TLibrarySet ASet);
  bool IsLoaded(TLibrary ALib) const;
  bool LibsLoaded(TLibrarySet ASet) const;
  // Throws "Library %s not loaded." for the first library of the set missing.
  void CheckLibsLoaded(TLibrarySet ASet) const;
  void UnloadLib(TLibrary ALib);
  void UnloadLibs(TLibrarySet ASet);

 private:
  struct TLibraryStatus {
    std::string FileName;
    void* Handle = nullptr;
    bool Loaded = false;
  };
  void ExtraStep(TLibrary ALib);
  std::array<TLibraryStatus, LibraryCount> FStatus;
  std::string FLastErrMsg;
};

// The one loader of the process.
TFFLoader& FFLoader();

// Loads AFileName from AFolder by full path (only from there), or through the
// system search when AFolder is empty. Returns nullptr and the dynamic
// linker's text in AError on failure.
void* LoadLibraryFromFolder(const std::string& AFolder, const std::string& AFileName, std::string& AError);

// Resolve an export; a missing one throws "Load function %s@%s error: %s"
// (resp. "Load variable ...") unless AOptional.
void BindFunction(const std::string& ALibFileName, void* AHandle, const char* AProcName, bool AOptional,
                  void*& AProc);
void BindVariable(const std::string& ALibFileName, void* AHandle, const char* AVarName, void*& AVar);

}  // namespace zv
