// Splitting a text at a one-character delimiter and replacing every
// occurrence of a text: what the queue's file patterns need.
#pragma once

#include <string>
#include <vector>

namespace zv::shell {

// Appends the pieces of text between the delimiters to list: "a;b;c" gives
// a, b, c and "a;b;" gives a, b and an empty piece; a text without a
// delimiter is one piece.
void Split(char delimiter, const std::string& text, std::vector<std::string>& list);
// Every occurrence of find (case-sensitive), left to right; replaced text is
// not scanned again.
std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& replacement);

}  // namespace zv::shell
