/*
 * Reads and writes single values of an INI file, loading the whole file again for each call. Load
 * follows links, reads the bytes and lets CheckIniText pick out the readable part; ReadString
 * parses that part, and ReadBool and ReadInteger convert its result. WriteString changes one value
 * in a fresh load and swaps the complete new text in through Replace. A damaged file is copied
 * aside before a write may replace it, and when that copy fails, writing is refused. FKeptAside
 * and FLastProblem carry over between calls so that the same damage is neither copied nor reported
 * each time.
 */
#include "IniFile.h"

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

#include "IniText.h"

namespace zv {
namespace {

// An open file, closed when it goes.
class TDescriptor {
 public:
  // Takes ownership of the descriptor. A negative one from a failed open is accepted, so callers
  // test Handle() afterwards.
  explicit TDescriptor(int AHandle) : FHandle(AHandle) {}
  ~TDescriptor() {
    if (FHandle >= 0) close(FHandle);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Handle() const { return FHandle; }
  // Closing can report a failed write on some file systems.
  bool Close() { return close(std::exchange(FHandle, -1)) == 0; }

 private:
  // Becomes -1 in Close, so the destructor does not close the same number twice.
  int FHandle;
};

// Reads errno at the moment of the call, so it must come before any unlink or close that could
// change it.
std::string ErrnoText() { return std::generic_category().message(errno); }

// Missing and Failed are kept apart because Load turns Writable off only for Failed: a file that
// does not exist yet may be created, one that cannot be read must not be replaced.
enum class TRead { Missing, Done, Failed };

TRead ReadWhole(const std::string& APath, std::string& AText, std::string& AError) {
  AText.clear();
  TDescriptor file(open(APath.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Handle() < 0) {
    if (errno == ENOENT) return TRead::Missing;
    AError = ErrnoText();
    return TRead::Failed;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(file.Handle(), buffer, sizeof buffer);
    // A signal interrupted the read before any byte arrived; simply try again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      AError = ErrnoText();
      return TRead::Failed;
    }
    if (count == 0) return TRead::Done;
    AText.append(buffer, static_cast<size_t>(count));
  }
}

bool WriteAll(int AHandle, const std::string& AText) {
  // write may take fewer bytes than asked, so the loop goes on from done until the whole text is
  // out. An empty text succeeds without a call.
  for (size_t done = 0; done < AText.size();) {
    const ssize_t count = write(AHandle, AText.data() + done, AText.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

// The file a path names in the end: a link's target, relative to the link's
// folder, and so on for a chain of links (as far as the kernel would go).
std::filesystem::path FollowLinks(std::filesystem::path APath) {
  std::error_code error;
  // The depth limit also ends a circle of links. A link whose target does not exist yet yields
  // that target, so a first write creates the file there.
  for (int depth = 0; depth < 40 && std::filesystem::is_symlink(APath, error); ++depth) {
    const std::filesystem::path target = std::filesystem::read_symlink(APath, error);
    if (error) break;
    // A link /a/s.ini to "../b/s.ini" gives /a/../b/s.ini, which the kernel resolves when the file
    // is opened.
    APath = target.is_absolute() ? target : APath.parent_path() / target;
  }
  return APath;
}

// AText copied into the first of ABase, ABase.1, ABase.2, ... that is free
// or holds that very text already (a later start finds the same file
// unreadable): an earlier copy is never written over. The name, or empty.
std::string KeepAside(const std::string& ABase, const std::string& AText, std::string& AError) {
  for (int number = 0; number < 100; ++number) {
    const std::string name = number == 0 ? ABase : ABase + "." + std::to_string(number);
    // O_EXCL makes the test for a free name and its creation one step, so a file that appears in
    // between is not overwritten.
    TDescriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Handle() < 0) {
      // Only a taken name is worth trying the next number for; other errors end the search.
      if (errno != EEXIST) {
        AError = ErrnoText();
        return {};
      }
      std::string held, ignored;
      if (ReadWhole(name, held, ignored) == TRead::Done && held == AText) return name;
      continue;
    }
    // The explicit Close comes last so that a write error reported only on closing still counts as
    // a failure.
    if (!WriteAll(file.Handle(), AText) || fsync(file.Handle()) != 0 || !file.Close()) {
      AError = ErrnoText();
      // A partial copy must go, or it would occupy the name and pass for a kept original.
      unlink(name.c_str());
      return {};
    }
    return name;
  }
  AError = "every name from " + ABase + " to " + ABase + ".99 is taken";
  return {};
}

// A new file beside ATarget, renamed over it: a failed write never leaves
// half a settings file, and a link to ATarget stays a link.
bool Replace(const std::filesystem::path& ATarget, const std::string& AText, std::string& AError) {
  // The temporary file lies in the target's own folder because rename works only within one file
  // system. mkostemp writes the final name over the X's in temp.
  std::string temp = ATarget.string() + ".XXXXXX";
  TDescriptor file(mkostemp(temp.data(), O_CLOEXEC));
  if (file.Handle() < 0) {
    AError = ErrnoText();
    return false;
  }
  // The file keeps its permissions (mkostemp makes 0600).
  struct stat old {};
  // Without an old file stat fails and the new one stays at 0600.
  if (stat(ATarget.c_str(), &old) == 0) fchmod(file.Handle(), old.st_mode & 07777);
  // The order matters: the text is written, synced and closed before the rename makes it visible
  // under the real name.
  if (!WriteAll(file.Handle(), AText) || fsync(file.Handle()) != 0 || !file.Close() ||
      std::rename(temp.c_str(), ATarget.c_str()) != 0) {
    AError = ErrnoText();
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Splits at the last backslash: "Ortolane\Options\Width" gives section "Ortolane\Options" and key
// "Width", while plain "Width" gives section "Software".
void SplitPath(const std::string& APath, std::string& ASection, std::string& AKey) {
  const size_t slash = APath.rfind('\\');
  ASection = slash == std::string::npos ? "Software" : APath.substr(0, slash);
  AKey = slash == std::string::npos ? APath : APath.substr(slash + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string Upper(std::string AText) {
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return AText;
}

// Byte strings in, byte strings out: no character set conversion, so that
// any file name survives.
bool Parse(CSimpleIniA& AIni, const std::string& AText) {
  // These switches steer the parser, so they must be set before LoadData. With multi-key off, the
  // last of several equal keys in a section wins.
  AIni.SetUnicode(false);
  AIni.SetMultiKey(false);
  AIni.SetMultiLine(false);
  return AIni.LoadData(AText) >= 0;
}

}  // namespace

std::optional<bool> ParseBoolText(const std::string& AText) {
  const std::string text = Upper(AText);
  if (text == "TRUE" || text == "YES" || text == "Y") return true;
  if (text == "FALSE" || text == "NO" || text == "N") return false;
  return std::nullopt;
}

void TIniFile::Report(const std::string& AText) {
  // Every read loads the file again, so a lasting problem would otherwise be reported on each
  // read. Only the latest text is remembered.
  if (AText == FLastProblem) return;
  FLastProblem = AText;
  if (OnProblem) OnProblem(AText);
}

TIniFile::TLoaded TIniFile::Load() {
  TLoaded loaded;
  std::string error;
  switch (ReadWhole(FollowLinks(FFileName), loaded.Text, error)) {
    case TRead::Missing:
      return loaded;
    case TRead::Failed:
      Report("The settings file " + FFileName + " could not be read (" + error + "); settings are not saved.");
      // The contents are unknown here, and a write would replace them with just the one new value.
      loaded.Writable = false;
      return loaded;
    case TRead::Done:
      break;
  }
  TIniText check = CheckIniText(loaded.Text);
  loaded.Readable = std::move(check.Readable);
  // Text equal to FKeptAside has already been copied and reported, so its readable part is used
  // without another copy.
  if (check.Fault.empty() || loaded.Text == FKeptAside) return loaded;
  const std::string kept = KeepAside(FFileName + ".bad", loaded.Text, error);
  if (kept.empty()) {
    Report("The settings file " + FFileName + " could not be read whole (" + check.Fault +
           ") nor be copied aside (" + error + "); settings are not saved.");
    loaded.Writable = false;
    return loaded;
  }
  FKeptAside = loaded.Text;
  Report("The settings file " + FFileName + " could not be read whole (" + check.Fault + "); the original is kept as " +
         kept + ", and what could be read is used.");
  return loaded;
}

std::optional<std::string> TIniFile::ReadString(const std::string& APath) {
  CSimpleIniA ini;
  if (!Parse(ini, Load().Readable)) return std::nullopt;
  std::string section, key;
  SplitPath(APath, section, key);
  // The null default tells a missing key from one with an empty value, which is returned as an
  // empty string.
  const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!value) return std::nullopt;
  // The text belongs to ini, which ends with this function, so it is copied out.
  return std::string(value);
}

std::optional<bool> TIniFile::ReadBool(const std::string& APath) {
  const std::optional<std::string> text = ReadString(APath);
  return text ? ParseBoolText(*text) : std::nullopt;
}

std::optional<int> TIniFile::ReadInteger(const std::string& APath) {
  const std::optional<std::string> text = ReadString(APath);
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, value);
  // The whole text must be a number that fits an int: "12px" stops before the end and gives
  // nothing, and so does a leading space or plus sign.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

bool TIniFile::WriteString(const std::string& APath, const std::string& AValue) {
  const TLoaded loaded = Load();
  CSimpleIniA ini;
  if (!loaded.Writable || !Parse(ini, loaded.Readable)) return false;
  std::string section, key;
  SplitPath(APath, section, key);
  std::string text;
  if (ini.SetValue(section.c_str(), key.c_str(), AValue.c_str()) < 0 || ini.Save(text) < 0) return false;
  // The comparison is with the raw file text, not the readable part, so a damaged file is
  // rewritten even when the value itself is unchanged.
  if (text == loaded.Text) return true;
  std::string error;
  if (!Replace(FollowLinks(FFileName), text, error)) {
    Report("The settings file " + FFileName + " could not be written (" + error + ").");
    return false;
  }
  return true;
}

std::string SettingsFileName() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // The folder of the executable is preferred only if this user may write to it.
  if (!error && access(exe.parent_path().c_str(), W_OK) == 0) return (exe.parent_path() / "settings.ini").string();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A HOME that is unset or not absolute is replaced by the home folder from the user database.
  if (!home || *home != '/') {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : "/";
  }
  std::filesystem::path folder =
      config && *config == '/' ? std::filesystem::path(config) : std::filesystem::path(home) / ".config";
  folder /= "zentravo";
  // The outcome is not checked here; if the folder is missing, the first write fails in Replace
  // and is reported there.
  std::filesystem::create_directories(folder, error);
  return (folder / "settings.ini").string();
}

}  // namespace zv
