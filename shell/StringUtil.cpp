/*
 * Cuts or rebuilds a text from match to match in one forward walk, then adds what follows the last
 * match.
 */
#include "shell/StringUtil.h"

namespace zv::shell {

void Split(char delimiter, const std::string& text, std::vector<std::string>& list) {
  size_t start = 0;
  for (size_t found = text.find(delimiter); found != std::string::npos; found = text.find(delimiter, start)) {
    list.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  list.push_back(text.substr(start));
}

std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& replacement) {
  // An empty find would match at start again and again, so the loop would not end.
  if (find.empty()) return text;
  std::string result;
  size_t start = 0;
  for (size_t found = text.find(find); found != std::string::npos; found = text.find(find, start)) {
    result.append(text, start, found - start).append(replacement);
    // Skips the whole match: replacing "aa" in "aaa" with "b" gives "ba".
    start = found + find.size();
  }
  return result.append(text, start);
}

}  // namespace zv::shell
