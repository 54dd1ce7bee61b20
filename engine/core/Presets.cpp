// Presets: "name=value" lines given as text (ParsePresets, where "<CRLF>"
// also separates lines) or read from a preset file ("apre", "vpre", "spre",
// "fpre"). Lines starting with "#" are comments.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "Options.h"

namespace zv {
namespace {

// Blanks and control characters at both ends go.
std::string Trim(const std::string& AText) {
  size_t first = 0, last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ') --last;
  return AText.substr(first, last - first);
}

void ReplaceAll(std::string& AText, const std::string& AFrom, const std::string& ATo) {
  for (size_t at = 0; (at = AText.find(AFrom, at)) != std::string::npos; at += ATo.size())
    AText.replace(at, AFrom.size(), ATo);
}

void AppendLine(std::string& AText, const std::string& ALine) {
  AText += AText.empty() ? ALine : "\r\n" + ALine;
}

// Splits a trimmed line at its first "="; false when a side is empty.
bool SplitPair(const std::string& ALine, std::string& AName, std::string& AValue) {
  const size_t equals = ALine.find('=');
  if (equals == std::string::npos) return false;
  AName = Trim(ALine.substr(0, equals));
  AValue = Trim(ALine.substr(equals + 1));
  return !AName.empty() && !AValue.empty();
}

bool Skipped(const std::string& ALine) { return ALine.empty() || ALine[0] == '#'; }

}  // namespace

int ApplyPresetPair(TCustomFFmpeg& AFF, const std::string& AName, const std::string& AValue) {
  std::string lower = AName;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "acodec" || lower == "vcodec" || lower == "scodec" || lower == "dcodec")
    return AFF.ParseOption(lower, AValue.c_str());
  return OptDefault(AFF, AName, AValue.c_str());
}

void TCustomFFmpeg::ParsePresets(const std::string& AText) {
  if (AText.empty()) return;
  FFLogger().Log(this, llInfo, "ParsePresets: " + AText);
  LastOptionError.clear();
  std::string text = Trim(AText);
  ReplaceAll(text, "\r\n", "\n");
  ReplaceAll(text, "\r", "\n");
  ReplaceAll(text, "<CRLF>", "\n");

  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (Skipped(line)) continue;
    std::string name, value;
    if (!SplitPair(line, name, value)) {
      LastOptionError = Fmt("Invalid syntax: \"%s\"", line.c_str());
      if (StopOnOptionError) RaiseOptionError(LastOptionError);
      FFLogger().Log(this, llError, LastOptionError);
      continue;
    }
    if (ApplyPresetPair(*this, name, value) < 0) {
      const std::string message = Fmt("Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"", line.c_str(),
                                      name.c_str(), value.c_str());
      FFLogger().Log(this, llError, message);
      AppendLine(LastOptionError, message);
      if (StopOnOptionError) RaiseOptionError(LastOptionError);
    }
  }
}

int OptPresetFile(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  const std::string path = AArg;
  std::error_code error;
  std::ifstream file;
  if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
  if (!file.is_open())
    return RecordOptionError(AFF, llError, Fmt("Preset file \"%s\" not found", path.c_str()), AVERROR(EINVAL));

  for (std::string line; std::getline(file, line);) {
    line = Trim(line);
    if (Skipped(line)) continue;
    std::string name, value;
    if (!SplitPair(line, name, value))
      return RecordOptionError(AFF, llError, Fmt("%s: Invalid syntax: \"%s\"", path.c_str(), line.c_str()),
                               AVERROR(EINVAL));
    if (const int ret = ApplyPresetPair(AFF, name, value); ret < 0) {
      const std::string message = Fmt("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                      path.c_str(), line.c_str(), name.c_str(), value.c_str());
      FFLogger().Log(&AFF, llError, message);
      AppendLine(AFF.LastOptionError, message);
      if (AFF.StopOnOptionError) return ret;
    }
  }
  return 0;
}

}  // namespace zv
