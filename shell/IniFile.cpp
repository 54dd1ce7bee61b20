#include "IniFile.h"

#include <pwd.h>
#include <unistd.h>

// Byte strings only: no wide-character variant, no character set conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // Debian's header keeps its bodies behind this
#include <SimpleIni.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace zv {
namespace {

void SplitPath(const std::string& APath, std::string& ASection, std::string& AKey) {
  const size_t slash = APath.rfind('\\');
  ASection = slash == std::string::npos ? "Software" : APath.substr(0, slash);
  AKey = slash == std::string::npos ? APath : APath.substr(slash + 1);
}

std::string Upper(std::string AText) {
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return AText;
}

// Byte strings in, byte strings out: no character set conversion, so that
// any file name survives; a file that is not there reads as empty.
void Load(CSimpleIniA& AIni, const std::string& AFileName) {
  AIni.SetUnicode(false);
  AIni.SetMultiKey(false);
  AIni.SetMultiLine(false);
  AIni.LoadFile(AFileName.c_str());
}

}  // namespace

std::optional<bool> ParseBoolText(const std::string& AText) {
  const std::string text = Upper(AText);
  if (text == "TRUE" || text == "YES" || text == "Y") return true;
  if (text == "FALSE" || text == "NO" || text == "N") return false;
  return std::nullopt;
}

std::optional<std::string> TIniFile::ReadString(const std::string& APath) const {
  CSimpleIniA ini;
  Load(ini, FFileName);
  std::string section, key;
  SplitPath(APath, section, key);
  const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<bool> TIniFile::ReadBool(const std::string& APath) const {
  const std::optional<std::string> text = ReadString(APath);
  return text ? ParseBoolText(*text) : std::nullopt;
}

std::optional<int> TIniFile::ReadInteger(const std::string& APath) const {
  const std::optional<std::string> text = ReadString(APath);
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

bool TIniFile::WriteString(const std::string& APath, const std::string& AValue) {
  CSimpleIniA ini;
  Load(ini, FFileName);
  std::string section, key;
  SplitPath(APath, section, key);
  if (ini.SetValue(section.c_str(), key.c_str(), AValue.c_str()) < 0) return false;
  // A new file beside the old one, renamed over it: a failed write never
  // leaves half a settings file.
  std::string temp = FFileName + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  close(fd);
  if (ini.SaveFile(temp.c_str(), false) < 0 || std::rename(temp.c_str(), FFileName.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::string SettingsFileName() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && access(exe.parent_path().c_str(), W_OK) == 0) return (exe.parent_path() / "settings.ini").string();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : "/";
  }
  std::filesystem::path folder =
      config && *config == '/' ? std::filesystem::path(config) : std::filesystem::path(home) / ".config";
  folder /= "zentravo";
  std::filesystem::create_directories(folder, error);
  return (folder / "settings.ini").string();
}

}  // namespace zv
