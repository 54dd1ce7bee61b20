// TSplStr: the small string component of the queue - splitting a text at a
// one-character delimiter and replacing every occurrence of a text.
#pragma once

#include <string>
#include <vector>

namespace zv {

class SplStr {
 public:
  // Appends the pieces of AText between the delimiters to AList: "a;b;c"
  // gives a, b, c and "a;b;" gives a, b and an empty piece; a text without a
  // delimiter is one piece.
  static void Split(char delimiter, const std::string& text, std::vector<std::string>& list);
  // Every occurrence of AFind (case-sensitive), left to right; replaced text
  // is not scanned again.
  static std::string Replace(const std::string& text, const std::string& find, const std::string& replacement);
};

}  // namespace zv
