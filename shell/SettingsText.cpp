/*
 * Checks a settings text line by line and builds, in the same pass, the copy the INI reader gets.
 * CheckIniText turns away wide text first, then asks ControlByte about each line; a line that
 * passes is copied and shown to ShapeFault. The two kinds of fault differ in effect: a control
 * byte drops the line, a bad shape only sets the fault.
 */
#include "shell/SettingsText.h"

#include <cstdio>
#include <string_view>

namespace zv::shell {
namespace {

// Takes an unsigned char because as signed chars the UTF-8 bytes from 0x80 up would be negative
// and count as control bytes.
bool IsControl(unsigned char byte) { return byte < 0x20 && byte != '\t'; }

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// The line's first control byte, described; empty when it has none.
std::string ControlByte(std::string_view line) {
  for (const char c : line) {
    if (!IsControl(static_cast<unsigned char>(c))) continue;
    if (c == '\0') return "holds a NUL byte";
    char text[40];
    std::snprintf(text, sizeof text, "holds the control byte 0x%02X", static_cast<unsigned>(c));
    return text;
  }
  return {};
}

// Empty when the reader takes the line whole.
std::string ShapeFault(std::string_view givenLine) {
  const std::string_view line = Trimmed(givenLine);
  if (line.empty() || line.front() == ';' || line.front() == '#') return {};
  if (line.front() == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return "has no \"]\" after its section name";
    // Blanks after the bracket are already trimmed, so "[a] " passes and "[a] x" does not.
    return close + 1 == line.size() ? std::string() : "has more after its section name";
  }
  const size_t equals = line.find('=');
  if (equals != std::string_view::npos && !Trimmed(line.substr(0, equals)).empty()) return {};
  return "is neither a section, a key nor a comment";
}

}  // namespace

bool StartsWithWideTextMark(std::string_view text) {
  // The lengths are given because the last mark begins with NULs; UTF-32 little-endian starts with
  // FF FE and is caught by the first.
  for (const std::string_view mark :
       {std::string_view("\xFF\xFE", 2), std::string_view("\xFE\xFF", 2), std::string_view("\0\0\xFE\xFF", 4)})
    if (text.substr(0, mark.size()) == mark) return true;
  return false;
}

SettingsText CheckIniText(const std::string& givenText) {
  const std::string_view text(givenText);
  if (StartsWithWideTextMark(text)) return {"it is UTF-16 or UTF-32 text, not UTF-8", {}};

  SettingsText result;
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // UTF-8's mark: the reader skips it
  result.readable = givenText.substr(0, start);
  for (int number = 1; start < text.size(); ++number) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    // Just one CR goes: in "a=1\r\r\n" the other counts as a control byte.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The reader stops at a NUL; a line with a control byte is left out.
    std::string fault = ControlByte(line);
    if (fault.empty()) {
      // Copied with its line ending, so a text without control bytes comes out unchanged.
      result.readable += text.substr(start, next - start);
      fault = ShapeFault(line);
    }
    // The first fault wins; number counts dropped lines too, so it matches the file.
    if (!fault.empty() && result.fault.empty()) result.fault = "line " + std::to_string(number) + " " + fault;
    start = next;
  }
  return result;
}

}  // namespace zv::shell
