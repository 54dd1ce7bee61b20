// Whether the text of a settings file can be read whole, and the part of it
// the INI reader can be given.
//
// A text can be read whole when it does not start with a UTF-16 or UTF-32
// byte order mark, holds no control byte other than tab, CR and LF, and every
// line (ended by LF or CRLF) is blank, a comment (";" or "#" first), a
// section ("[name]" with nothing but blanks after it) or a key ("name=value"
// with a name). Anything else the reader stops at (a NUL), skips, or reads in
// part, and writing the file again would lose it. Bytes are not judged as
// UTF-8: values are byte strings, and a folder name need not be UTF-8. A key
// given twice is read with its last value, as before.
#pragma once

#include <string>
#include <string_view>

namespace zv::shell {

struct SettingsText {
  // Empty when the text can be read whole; else why not, for the user
  // ("line 3 holds a NUL byte").
  std::string fault;
  // What the reader is given: the whole text, or the text without its lines
  // that hold control bytes (nothing after a byte order mark of UTF-16/32).
  std::string readable;
};

SettingsText CheckIniText(const std::string& text);

// Whether text starts with a UTF-16 or UTF-32 byte order mark: CheckIniText
// reads nothing of such a text.
bool StartsWithWideTextMark(std::string_view text);

}  // namespace zv::shell
