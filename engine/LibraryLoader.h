// The media library loader: opens the FFmpeg shared objects at run time from a
// chosen folder (or the system search), resolves every entry point of
// MediaEntryPoints.inc into namespace ff and runs each library's set-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zv::engine {

// Indexes and set bits as the rest of the engine knows them.
enum class Library : int {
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

using LibrarySet = uint8_t;
constexpr LibrarySet LibraryBit(Library lib) { return static_cast<LibrarySet>(1u << static_cast<int>(lib)); }
constexpr LibrarySet EncoderLibraries = 0xFF;
constexpr LibrarySet DecoderLibraries = 0xF9;  // no avdevice, no avfilter

class LibraryLoader {
 public:
  LibraryLoader();
  ~LibraryLoader();
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  // The folder the libraries are loaded from; empty = the system search.
  std::string libraryPath;
  bool hookLog = true;
  const std::string& LastErrMsg() const { return lastErrMsg_; }

  // A non-empty name replaces the built file name of that library.
  void SetFileName(Library lib, const std::string& fileName);
  std::string LibraryFileName(Library lib) const;
  static const char* BaseName(Library lib);

  bool LoadLib(Library lib);
  // All or nothing: the first failure unloads the whole set again.
  bool LoadLibs(LibrarySet set);
  bool IsLoaded(Library lib) const;
  bool LibsLoaded(LibrarySet set) const;
  // Throws "Library %s not loaded." for the first library of the set missing.
  void CheckLibsLoaded(LibrarySet set) const;
  void UnloadLib(Library lib);
  void UnloadLibs(LibrarySet set);

 private:
  struct LibraryStatus {
    std::string fileName;
    void* handle = nullptr;
    bool loaded = false;
  };
  void ExtraStep(Library lib);
  std::array<LibraryStatus, LibraryCount> status_;
  std::string lastErrMsg_;
};

// The one loader of the process.
LibraryLoader& MediaLibraries();

// Loads fileName from folder by full path (only from there), or through the
// system search when folder is empty. Returns nullptr and the dynamic
// linker's text in error on failure.
void* LoadLibraryFromFolder(const std::string& folder, const std::string& fileName, std::string& error);

// Resolve an export; a missing one throws "Load function %s@%s error: %s"
// (resp. "Load variable ...") unless optional.
void BindFunction(const std::string& libFileName, void* handle, const char* procName, bool optional, void*& proc);
void BindVariable(const std::string& libFileName, void* handle, const char* varName, void*& var);

}  // namespace zv::engine
