// Splitting an option text into arguments, by the rules of the Windows C
// runtime's command-line splitter that the option texts were written for.
// Texts are UTF-8 here: no byte of a multi-byte sequence is a blank, quote or
// backslash, so such sequences pass through whole, as double-byte
// characters did under a code page.
#include "engine/core/Options.h"

namespace zv::engine {

std::vector<std::string> SplitOptionText(std::string_view text) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (;;) {
    while (i < n && blank(text[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(text[i]))) {
      if (text[i] == '\\') {
        size_t slashes = 0;
        while (i < n && text[i] == '\\') ++slashes, ++i;
        if (i < n && text[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {  // an escaped quote is a literal one
            arg += '"';
            ++i;
          }
          // An even run leaves the quote to be read as a special one below.
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (text[i] == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          // Two quotes inside quotes: one literal quote, and quoting ends.
          arg += '"';
          i += 2;
          quoted = false;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg += text[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace zv::engine
