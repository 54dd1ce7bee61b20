/*
 * Splits and replaces text by searching forward from the end of the last match, then adds the tail
 * that no match ended.
 */
#include "SplStr.h"

namespace zv {

void TSplStr::Split(char ADelimiter, const std::string& AText, std::vector<std::string>& AList) {
  size_t start = 0;
  for (size_t found = AText.find(ADelimiter); found != std::string::npos; found = AText.find(ADelimiter, start)) {
    AList.push_back(AText.substr(start, found - start));
    start = found + 1;
  }
  AList.push_back(AText.substr(start));
}

std::string TSplStr::Replace(const std::string& AText, const std::string& AFind, const std::string& AReplacement) {
  // An empty AFind would match without moving start on, and the loop would not end.
  if (AFind.empty()) return AText;
  std::string result;
  size_t start = 0;
  for (size_t found = AText.find(AFind); found != std::string::npos; found = AText.find(AFind, start)) {
    result.append(AText, start, found - start).append(AReplacement);
    start = found + AFind.size();
  }
  return result.append(AText, start);
}

}  // namespace zv
