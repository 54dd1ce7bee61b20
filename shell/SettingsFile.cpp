#include "shell/SettingsFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Byte strings only: no wide-character variant, no character set conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // Debian's header keeps its bodies behind this
#include <SimpleIni.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "shell/SettingsText.h"

namespace zv::shell {
namespace {

// An open file, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int handle) : handle_(handle) {}
  ~Descriptor() {
    if (handle_ >= 0) close(handle_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Handle() const { return handle_; }
  // Closing can report a failed write on some file systems.
  bool Close() { return close(std::exchange(handle_, -1)) == 0; }

 private:
  int handle_;
};

std::string ErrnoText() { return std::generic_category().message(errno); }

enum class Read { Missing, Done, Failed };

Read ReadWhole(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Handle() < 0) {
    if (errno == ENOENT) return Read::Missing;
    error = ErrnoText();
    return Read::Failed;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(file.Handle(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = ErrnoText();
      return Read::Failed;
    }
    if (count == 0) return Read::Done;
    text.append(buffer, static_cast<size_t>(count));
  }
}

bool WriteAll(int handle, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t count = write(handle, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

// The file a path names in the end: a link's target, relative to the link's
// folder, and so on for a chain of links (as far as the kernel would go).
std::filesystem::path FollowLinks(std::filesystem::path path) {
  std::error_code error;
  for (int depth = 0; depth < 40 && std::filesystem::is_symlink(path, error); ++depth) {
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// text copied into the first of base, base.1, base.2, ... that is free
// or holds that very text already (a later start finds the same file
// unreadable): an earlier copy is never written over. The name, or empty.
std::string KeepAside(const std::string& base, const std::string& text, std::string& error) {
  for (int number = 0; number < 100; ++number) {
    const std::string name = number == 0 ? base : base + "." + std::to_string(number);
    Descriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Handle() < 0) {
      if (errno != EEXIST) {
        error = ErrnoText();
        return {};
      }
      std::string held, ignored;
      if (ReadWhole(name, held, ignored) == Read::Done && held == text) return name;
      continue;
    }
    if (!WriteAll(file.Handle(), text) || fsync(file.Handle()) != 0 || !file.Close()) {
      error = ErrnoText();
      unlink(name.c_str());
      return {};
    }
    return name;
  }
  error = "every name from " + base + " to " + base + ".99 is taken";
  return {};
}

// A folder and the missing ones above it, private as the XDG rules ask.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
  struct stat info {};
  if (folder.empty() || (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) return true;
  std::filesystem::path made;
  for (const std::filesystem::path& component : folder) {
    made /= component;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      error = ErrnoText();
      return false;
    }
  }
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = std::generic_category().message(ENOTDIR);
    return false;
  }
  return true;
}

// text written whole and synced into a new file beside target, with the
// permissions of modeOf where it exists (mkostemp makes 0600). Returns the
// new file's name, or an empty one with error set.
std::string WriteBeside(const std::string& target, const std::string& text, const std::string& modeOf,
                        std::string& error) {
  std::string temp = target + ".XXXXXX";
  Descriptor file(mkostemp(temp.data(), O_CLOEXEC));
  if (file.Handle() < 0) {
    error = ErrnoText();
    return {};
  }
  struct stat old {};
  if (stat(modeOf.c_str(), &old) == 0) fchmod(file.Handle(), old.st_mode & 07777);
  if (!WriteAll(file.Handle(), text) || fsync(file.Handle()) != 0 || !file.Close()) {
    error = ErrnoText();
    unlink(temp.c_str());
    return {};
  }
  return temp;
}

// A new file beside target, renamed over it: a failed write never leaves
// half a settings file, and a link to target stays a link. The file keeps
// its permissions.
bool Replace(const std::filesystem::path& target, const std::string& text, std::string& error) {
  if (!MakeFolders(target.parent_path(), error)) return false;
  const std::string temp = WriteBeside(target.string(), text, target.string(), error);
  if (temp.empty()) return false;
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    error = ErrnoText();
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Anything under that name, a link to nothing included.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// A rename that never replaces: a settings file made meanwhile is kept.
bool RenameAsNew(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that flag: a hard link fails on a taken name too.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// from's bytes and permissions under the free name to, written whole and
// synced.
bool CopyAsNew(const std::string& from, const std::string& to, std::string& error) {
  std::string text;
  if (ReadWhole(from, text, error) != Read::Done) {
    if (error.empty()) error = "it is gone";
    return false;
  }
  const std::string temp = WriteBeside(to, text, from, error);
  if (temp.empty()) return false;
  if (!RenameAsNew(temp, to)) {
    error = ErrnoText();
    unlink(temp.c_str());
    return false;
  }
  return true;
}

void SplitPath(const std::string& path, std::string& section, std::string& key) {
  const size_t slash = path.rfind('\\');
  section = slash == std::string::npos ? "Software" : path.substr(0, slash);
  key = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Byte strings in, byte strings out: no character set conversion, so that
// any file name survives.
bool Parse(CSimpleIniA& ini, const std::string& text) {
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  return ini.LoadData(text) >= 0;
}

}  // namespace

std::optional<bool> ParseBoolText(const std::string& givenText) {
  const std::string text = Upper(givenText);
  if (text == "TRUE" || text == "YES" || text == "Y") return true;
  if (text == "FALSE" || text == "NO" || text == "N") return false;
  return std::nullopt;
}

void SettingsFile::Report(const std::string& text) {
  if (text == lastProblem_) return;
  lastProblem_ = text;
  if (onProblem) onProblem(text);
}

SettingsFile::Loaded SettingsFile::Load() {
  for (const std::string& problem : std::exchange(untold_, {})) Report(problem);
  Loaded loaded;
  std::string error;
  switch (ReadWhole(FollowLinks(fileName_), loaded.text, error)) {
    case Read::Missing:
      return loaded;
    case Read::Failed:
      Report("The settings file " + fileName_ + " could not be read (" + error + "); settings are not saved.");
      loaded.writable = false;
      return loaded;
    case Read::Done:
      break;
  }
  SettingsText check = CheckIniText(loaded.text);
  loaded.readable = std::move(check.readable);
  if (check.fault.empty() || loaded.text == keptAside_) return loaded;
  const std::string kept = KeepAside(fileName_ + ".bad", loaded.text, error);
  if (kept.empty()) {
    Report("The settings file " + fileName_ + " could not be read whole (" + check.fault + ") nor be copied aside (" +
           error + "); settings are not saved.");
    loaded.writable = false;
    return loaded;
  }
  keptAside_ = loaded.text;
  Report("The settings file " + fileName_ + " could not be read whole (" + check.fault + "); the original is kept as " +
         kept + ", and what could be read is used.");
  return loaded;
}

std::optional<std::string> SettingsFile::ReadString(const std::string& path) {
  CSimpleIniA ini;
  if (!Parse(ini, Load().readable)) return std::nullopt;
  std::string section, key;
  SplitPath(path, section, key);
  const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<bool> SettingsFile::ReadBool(const std::string& path) {
  const std::optional<std::string> text = ReadString(path);
  return text ? ParseBoolText(*text) : std::nullopt;
}

std::optional<int> SettingsFile::ReadInteger(const std::string& path) {
  const std::optional<std::string> text = ReadString(path);
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

bool SettingsFile::WriteString(const std::string& path, const std::string& value) {
  const Loaded loaded = Load();
  CSimpleIniA ini;
  if (!loaded.writable || !Parse(ini, loaded.readable)) return false;
  std::string section, key;
  SplitPath(path, section, key);
  std::string text;
  // A file keeps its UTF-8 mark; a text whose first key would start like a
  // UTF-16 mark gets one, or the next read would take it for UTF-16 and
  // find nothing.
  if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0 || ini.Save(text, true) < 0) return false;
  if (StartsWithWideTextMark(text)) text.insert(0, "\xEF\xBB\xBF");
  if (text == loaded.text) return true;
  std::string error;
  if (!Replace(FollowLinks(fileName_), text, error)) {
    Report("The settings file " + fileName_ + " could not be written (" + error + ").");
    return false;
  }
  return true;
}

SettingsPlace FindSettingsFile(const SettingsSurroundings& surroundings) {
  const std::filesystem::path program(surroundings.programFolder);
  std::error_code error;
  if (!program.empty() && std::filesystem::exists(program / "portable", error)) return {program / "settings.ini", {}};
  const std::filesystem::path folder =
      (surroundings.configHome.starts_with('/') ? std::filesystem::path(surroundings.configHome)
                                                : std::filesystem::path(surroundings.home) / ".config") /
      "zentravo";
  SettingsPlace place{folder / "settings.ini", {}};

  // The earlier version kept its file beside the program when it could
  // write that folder; another user's file there is none of ours.
  const std::string earlier = program / "settings.ini";
  struct stat info {};
  if (program.empty() || stat(earlier.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      access(program.c_str(), W_OK) != 0 || Exists(place.fileName))
    return place;
  std::string why;
  if (MakeFolders(folder, why) && CopyAsNew(earlier, place.fileName, why)) {
    // The copy's name reaches the disk before the original goes.
    const Descriptor synced(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.Handle() < 0 || fsync(synced.Handle()) != 0 || unlink(earlier.c_str()) != 0)
      place.problems.push_back("The settings file " + earlier + " was copied to " + place.fileName +
                               ", which is used from now on, but could not be removed (" + ErrnoText() + ").");
    return place;
  }
  // Another start may have moved it meanwhile.
  if (Exists(place.fileName)) return place;
  place.problems = {"The settings file " + earlier + " could not be moved to " + place.fileName + " (" + why +
                    "); it is used where it is."};
  place.fileName = earlier;
  return place;
}

SettingsPlace FindSettingsFile() {
  SettingsSurroundings surroundings;
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) surroundings.programFolder = exe.parent_path();
  if (const char* config = std::getenv("XDG_CONFIG_HOME")) surroundings.configHome = config;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') {
    const passwd* user = getpwuid(getuid());
    home = user && user->pw_dir ? user->pw_dir : "/";
  }
  surroundings.home = home;
  return FindSettingsFile(surroundings);
}

bool ReplaceFileSynced(const std::string& path, const std::string& text, std::string& error) {
  return Replace(FollowLinks(path), text, error);
}

bool MakePrivateFolders(const std::string& folder, std::string& error) { return MakeFolders(folder, error); }

bool RenameWithoutReplacing(const std::string& from, const std::string& to) { return RenameAsNew(from, to); }

}  // namespace zv::shell
