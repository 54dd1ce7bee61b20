// settings.ini: values addressed by a path whose part before the last "\" is
// the INI section (written literally, "Ortolane\Options") and whose last part
// is the key; a path without a section goes to "Software". The file is read
// again before every read and written through at once after every write.
#pragma once

#include <optional>
#include <string>

namespace zv {

// "TRUE"/"YES"/"Y" and "FALSE"/"NO"/"N" in any letter case; nothing else.
std::optional<bool> ParseBoolText(const std::string& AText);

class TIniFile {
 public:
  explicit TIniFile(std::string AFileName) : FFileName(std::move(AFileName)) {}
  const std::string& FileName() const { return FFileName; }

  // Missing file, section or key, or an unreadable value: nothing.
  std::optional<std::string> ReadString(const std::string& APath) const;
  std::optional<bool> ReadBool(const std::string& APath) const;
  std::optional<int> ReadInteger(const std::string& APath) const;

  // False when the file could not be written; the old file is then intact.
  bool WriteString(const std::string& APath, const std::string& AValue);
  bool WriteBool(const std::string& APath, bool AValue) { return WriteString(APath, AValue ? "TRUE" : "FALSE"); }
  bool WriteInteger(const std::string& APath, int AValue) { return WriteString(APath, std::to_string(AValue)); }

 private:
  std::string FFileName;
};

// Where settings.ini lives: beside the executable when that folder can be
// written, else $XDG_CONFIG_HOME/zentravo/ (~/.config/zentravo/), created.
std::string SettingsFileName();

}  // namespace zv
