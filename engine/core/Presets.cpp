// Presets: "name=value" lines given as text (ParsePresets, where "<CRLF>"
// also separates lines) or read from a preset file ("apre", "vpre", "spre",
// "fpre"). Lines starting with "#" are comments.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Options.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

// Blanks and control characters at both ends go.
std::string Trim(const std::string& text) {
  // The cast keeps bytes of 0x80 and above from comparing as negative, so UTF-8 letters at the
  // ends stay. "  a=b\r" becomes "a=b"; a text of blanks only gives "" because first stops at
  // last.
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

// The search goes on behind the inserted text, so a replacement is not searched again. from must
// not be empty: find would match at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

void AppendLine(std::string& text, const std::string& line) { text += text.empty() ? line : "\r\n" + line; }

// Splits a trimmed line at its first "="; false when a side is empty.
bool SplitPair(const std::string& line, std::string& name, std::string& value) {
  // Only the first "=" splits, so a value may hold more of them: "a=b=c" gives "a" and "b=c".
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  name = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return !name.empty() && !value.empty();
}

// Expects a trimmed line; otherwise an indented "#" would not count as a comment.
bool Skipped(const std::string& line) { return line.empty() || line[0] == '#'; }

}  // namespace

// The four codec names match in any letter case and go to ParseOption in lower case; other names
// reach OptDefault in their given spelling. The callers take a negative result as failure.
int ApplyPresetPair(Transcoder& task, const std::string& name, const std::string& value) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "acodec" || lower == "vcodec" || lower == "scodec" || lower == "dcodec")
    return task.ParseOption(lower, value.c_str());
  return OptDefault(task, name, value.c_str());
}

void Transcoder::ParsePresets(const std::string& givenText) {
  if (givenText.empty()) return;
  EngineLogger().Log(this, LogLevel::Info, "ParsePresets: " + givenText);
  tables.lastOptionError.clear();
  std::string text = Trim(givenText);
  // The pair goes before the lone "\r", or each such line end would turn into two breaks.
  ReplaceAll(text, "\r\n", "\n");
  ReplaceAll(text, "\r", "\n");
  ReplaceAll(text, "<CRLF>", "\n");

  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (Skipped(line)) continue;
    std::string name, value;
    if (!SplitPair(line, name, value)) {
      tables.lastOptionError = Fmt("Invalid syntax: \"%s\"", line.c_str());
      if (run.stopOnOptionError) RaiseOptionError(tables.lastOptionError);
      EngineLogger().Log(this, LogLevel::Error, tables.lastOptionError);
      continue;
    }
    if (ApplyPresetPair(*this, name, value) < 0) {
      const std::string message = Fmt("Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"", line.c_str(),
                                      name.c_str(), value.c_str());
      EngineLogger().Log(this, LogLevel::Error, message);
      AppendLine(tables.lastOptionError, message);
      if (run.stopOnOptionError) RaiseOptionError(tables.lastOptionError);
    }
  }
}

// A line that does not split into a pair ends the reading, while a refused option ends it only
// with stopOnOptionError. Pairs applied before that stay applied, and 0 can come back although
// some options were refused.
int OptPresetFile(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  const std::string path = arg;
  std::error_code error;
  std::ifstream file;
  // This turns away directories and devices. With error passed in, a missing path gives false
  // instead of an exception and ends in the same message.
  if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
  if (!file.is_open())
    return RecordOptionError(task, LogLevel::Error, Fmt("Preset file \"%s\" not found", path.c_str()), AVERROR(EINVAL));

  for (std::string line; std::getline(file, line);) {
    line = Trim(line);
    if (Skipped(line)) continue;
    std::string name, value;
    if (!SplitPair(line, name, value))
      return RecordOptionError(task, LogLevel::Error, Fmt("%s: Invalid syntax: \"%s\"", path.c_str(), line.c_str()),
                               AVERROR(EINVAL));
    if (const int ret = ApplyPresetPair(task, name, value); ret < 0) {
      const std::string message = Fmt("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"", path.c_str(),
                                      line.c_str(), name.c_str(), value.c_str());
      EngineLogger().Log(&task, LogLevel::Error, message);
      AppendLine(task.tables.lastOptionError, message);
      if (task.run.stopOnOptionError) return ret;
    }
  }
  return 0;
}

}  // namespace zv::engine
