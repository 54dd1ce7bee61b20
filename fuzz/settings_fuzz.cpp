// Any text as settings.ini: every key the program keeps is read through
// SettingsFile (with SettingsText's check), written back, and read again; a
// key read the first time must come back with the same value, also after an
// unknown key was added. The file lives in a private folder under $TMPDIR
// (else /dev/shm, where writing through is quick, else /tmp), emptied before
// each input so that copies set aside as settings.ini.bad do not pile up. A
// crashed run leaves the folder behind: the runner gives each run its own
// $TMPDIR and removes it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/SettingsFile.h"
#include "shell/StoredKeys.h"

namespace fs = std::filesystem;
namespace keys = zv::shell::keys;

namespace {

const char* const Keys[] = {keys::OutputFolder,     keys::ShowLog,        keys::WindowState,    keys::WindowLeft,
                            keys::WindowTop,        keys::WindowWidth,    keys::WindowHeight,   keys::FormVersion,
                            keys::OpenOutputFolder, keys::PlayVideoAfter, keys::OverwriteFiles, keys::KeepAspect,
                            keys::ErrorMessages,    keys::JoinFiles,      keys::LogLevel,       keys::ThreadPriority};

// Kept alive to the end of the process: the folder is removed at exit.
const fs::path& Folder() {
  static const fs::path* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code error;
    const fs::path base = tmp && *tmp ? tmp : fs::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
    auto* path = new fs::path(base / ("zv-fuzz-settings-" + std::to_string(::getpid())));
    fs::create_directories(*path);
    std::atexit([] { fs::remove_all(Folder()); });
    return path;
  }();
  return *folder;
}

std::vector<std::optional<std::string>> ReadAll(zv::shell::SettingsFile& file) {
  std::vector<std::optional<std::string>> values;
  for (const char* key : Keys) values.push_back(file.ReadString(key));
  return values;
}

void Check(const std::vector<std::optional<std::string>>& first, zv::shell::SettingsFile& file) {
  const std::vector<std::optional<std::string>> second = ReadAll(file);
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] && second[i] != first[i]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
  const std::string name = (Folder() / "settings.ini").string();
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  zv::shell::SettingsFile file(name);
  const std::vector<std::optional<std::string>> first = ReadAll(file);
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] && !file.WriteString(Keys[i], *first[i])) return 0;  // a file that must not be written over
  Check(first, file);
  if (file.WriteString("Ortolane\\Fuzz\\Added", "x")) Check(first, file);
  return 0;
}
