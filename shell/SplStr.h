// TSplStr: the small string component of the queue - splitting a text at a
// one-character delimiter and replacing every occurrence of a text.
#pragma once

#include <string>
#include <vector>

namespace zv {

class TSplStr {
 public:
  // Appends the pieces of AText between the delimiters to AList: "a;b;c"
  // gives a, b, c and "a;b;" gives a, b and an empty piece; a text without a
  // delimiter is one piece.
  static void Split(char ADelimiter, const std::string& AText, std::vector<std::string>& AList);
  // Every occurrence of AFind (case-sensitive), left to right; replaced text
  // is not scanned again.
  static std::string Replace(const std::string& AText, const std::string& AFind, const std::string& AReplacement);
};

}  // namespace zv
