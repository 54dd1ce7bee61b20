// settings.ini: values addressed by a path whose part before the last "\" is
// the INI section (written literally, "Ortolane\Options") and whose last part
// is the key; a path without a section goes to "Software". The file is read
// again before every read and written through at once after every write;
// sections and keys the program does not know are written back as they were.
//
// A file that cannot be read whole (SettingsText.h says when) is copied aside as
// settings.ini.bad (.bad.1, ... when that name holds something else) the
// first time it is read, and what could be read of it is used; a file that is
// there but cannot be read at all, or not be copied aside, is never written
// over. A symbolic link stays one: its target gets the new content. A
// missing folder is made (private) at the first write.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv::shell {

// "TRUE"/"YES"/"Y" and "FALSE"/"NO"/"N" in any letter case; nothing else.
std::optional<bool> ParseBoolText(const std::string& text);

// Where settings.ini is kept, and what went wrong finding or moving it (said
// in the log at the file's first read).
struct SettingsPlace {
  std::string fileName;
  std::vector<std::string> problems;
};

class SettingsFile {
 public:
  explicit SettingsFile(std::string fileName) : fileName_(std::move(fileName)) {}
  explicit SettingsFile(SettingsPlace place)
      : fileName_(std::move(place.fileName)), untold_(std::move(place.problems)) {}
  const std::string& FileName() const { return fileName_; }

  // Each problem with the file, told once: the place's, at the first read;
  // one that could not be read whole and where its original went, one that
  // cannot be read or written.
  std::function<void(const std::string&)> onProblem;

  // Missing file, section or key, or an unreadable value: nothing.
  std::optional<std::string> ReadString(const std::string& path);
  std::optional<bool> ReadBool(const std::string& path);
  std::optional<int> ReadInteger(const std::string& path);

  // False when the file could not be written; the old file is then intact.
  bool WriteString(const std::string& path, const std::string& value);
  bool WriteBool(const std::string& path, bool value) { return WriteString(path, value ? "TRUE" : "FALSE"); }
  bool WriteInteger(const std::string& path, int value) { return WriteString(path, std::to_string(value)); }

 private:
  struct Loaded {
    std::string text;      // as it is on disk
    std::string readable;  // what the INI reader is given
    bool writable = true;  // false: the file must not be written over
  };
  Loaded Load();
  void Report(const std::string& text);

  std::string fileName_;
  std::optional<std::string> keptAside_;  // the unreadable text last copied aside
  std::string lastProblem_;
  std::vector<std::string> untold_;  // from finding the file, before onProblem was set
};

// What the place depends on; an empty text is an unset variable.
struct SettingsSurroundings {
  std::string programFolder;  // the executable's
  std::string configHome;     // $XDG_CONFIG_HOME; ignored unless absolute
  std::string home;           // $HOME, else the password database's
};

// settings.ini beside the program when a file named "portable" is there too,
// else in configHome (home/.config)/zentravo/. A settings.ini that an
// earlier version kept beside the program (it did so when that folder could
// be written) is moved there once, unless one is there already; the new one
// is written and synced before the old one is removed, and when it cannot be
// made the old one is used where it is.
SettingsPlace FindSettingsFile(const SettingsSurroundings& surroundings);

// The running program's: /proc/self/exe and the environment.
SettingsPlace FindSettingsFile();

// Also for the program's other files: text written whole and synced beside
// path, then renamed onto it, the missing folders made private; false with
// error set when it could not be (the old file is then intact).
bool ReplaceFileSynced(const std::string& path, const std::string& text, std::string& error);
bool MakePrivateFolders(const std::string& folder, std::string& error);
// from renamed to to unless something is there already.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace zv::shell
