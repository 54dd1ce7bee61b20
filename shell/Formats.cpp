/*
 * Turns sizes and durations into grid texts and keeps the lists of file patterns behind the
 * open-file dialog. The three pattern lists are the one source for both OpenFileFilter and
 * IsMediaFileName, so an extension added there reaches both. Sizes go through TwoDecimals and
 * durations through TwoDigits, which build their digits from integers and so do not depend on the
 * locale.
 */
#include "shell/Formats.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <vector>

#include "i18n/Translate.h"
#include "shell/StringUtil.h"

namespace zv::shell {
namespace {

// Each list must end with ";", since the lists are joined without a separator and IsMediaFileName
// looks for ";*.EXT;".
constexpr const char* VideoPatterns =
    "*.AVI;*.MPG;*.MPEG;*.WMV;*.ASF;*.MKV;*.MP4;*.FLV;*.MOV;*.RM;*.RMVB;*.3GP;*.3G2;*.MOD;*.TS;*.DVR-MS;*.M2TS;"
    "*.MTS;*.QT;*.DV;*.DIF;*.VFW;*.AVS;*.AMV;*.FLI;*.VOB;*.YUV;*.CPK;*.OGM;*.H264;*.264;*.TP;*.NSV;*.M4V;*.F4V;";
constexpr const char* AudioPatterns =
    "*.APE;*.AMR;*.FLAC;*.MP3;*.MPC;*.OGG;*.MKA;*.WMA;*.WAV;*.WV;*.AAC;*.AC3;*.AIF;*.ASF;*.MMF;*.PCM;*.TTA;*.VOC;"
    "*.M4A;*.M4R;*.MPA;*.RA;*.GSM;*.DTS;*.OFR;*.MP2;*.CDA;*.MID;";
constexpr const char* PicturePatterns = "*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;";

// FormatFloat with "#.##": rounded to two decimals (half away from zero),
// trailing zeros and a zero integer part left out.
std::string TwoDecimals(double value) {
  const long long hundredths = std::llround(value * 100);
  // Negating in the unsigned type avoids overflow for the smallest long long.
  const unsigned long long magnitude =
      hundredths < 0 ? 0ull - static_cast<unsigned long long>(hundredths) : static_cast<unsigned long long>(hundredths);
  std::string text = hundredths < 0 ? "-" : "";
  if (magnitude / 100) text += std::to_string(magnitude / 100);
  // For 1.5 the fraction is 50 and gives ".5"; for 1.05 it is 5 and gives ".05".
  if (const unsigned fraction = magnitude % 100) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10) text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

std::string TwoDigits(int32_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? std::string(2 - text.size(), '0') + text : text;
}

void AppendEntries(std::string& filter, const char* givenPatterns, const char* separator) {
  std::vector<std::string> patterns;
  Split(';', givenPatterns, patterns);
  for (const std::string& pattern : patterns) {
    // The closing ";" of a list can leave an empty last piece, which must not become an entry.
    if (pattern.empty()) continue;
    const std::string name = ReplaceAll(ReplaceAll(pattern, ".", ""), "*", "");
    filter += i18n::Fill(i18n::Translate("Formats", "%1 Files"), {name}) + separator + pattern + "|";
  }
}

}  // namespace

void SetFormatSettings() {
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "C");
}

std::string FormatSize(int64_t bytes) {
  // The unit is chosen before rounding, so 1048575 bytes give "1024 KB" and not "1 MB".
  if (bytes >= 1073741824) return TwoDecimals(bytes / 1073741824.0) + " GB";
  if (bytes >= 1048576) return TwoDecimals(bytes / 1048576.0) + " MB";
  if (bytes < 1024) return TwoDecimals(static_cast<double>(bytes)) + " b";
  return TwoDecimals(bytes / 1024.0) + " KB";
}

std::string FormatDuration(int32_t seconds) {
  const int32_t hours = seconds / 3600;
  // 3723 seconds are 62 whole minutes, less 60 for the one hour, which leaves 2. Hours are not
  // wrapped into days: 360000 seconds give "100:00:00".
  const int32_t minutes = seconds / 60 - hours * 60;
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
}

bool IsMediaFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, as in "/a.b/clip", and the file
  // has no extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  // The semicolons on both sides force a whole match: ".mp" becomes ";*.MP;" and does not match
  // "*.MP4".
  std::string pattern = ";*" + name.substr(dot) + ";";
  for (char& c : pattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string patterns = std::string(";") + VideoPatterns + AudioPatterns + PicturePatterns;
  return patterns.find(pattern) != std::string::npos;
}

std::string OpenFileFilter() {
  // This first entry holds the same three lists that IsMediaFileName searches; keep the two in
  // step.
  std::string filter = i18n::Translate("Formats", "Video and Audio Files") + "|" + VideoPatterns + AudioPatterns +
                       PicturePatterns + "|" + i18n::Translate("Formats", "Video Files") + "|" + VideoPatterns + "|" +
                       i18n::Translate("Formats", "Audio Files") + "|" + AudioPatterns + "|";
  AppendEntries(filter, VideoPatterns, " |");
  AppendEntries(filter, AudioPatterns, " | ");
  return filter + i18n::Translate("Formats", "All Files") + "|*.*";
}

}  // namespace zv::shell
