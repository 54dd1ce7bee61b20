// Text and number rules of the Output Options logic: how numbers are read out
// of catalogue and control texts, how they are rounded and printed. All of it
// ignores the process locale: the decimal separator is always ".".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::profiles {

// Digits and decimal points are kept, everything else dropped, the rest read
// as a number and truncated; a leading "-" makes it negative; nothing left
// reads 0. "480x272" gives 480272, " 2 Stereo" gives 2, "-1" gives -1.
int32_t IntValue(std::string_view text);

// To the nearest integer, halves to the even neighbour. Not-a-number gives
// 0; results beyond 64 bits are clamped.
int64_t RoundHalfEven(double value);

std::string Trim(std::string_view text);
std::string LowerCase(std::string_view text);  // ASCII letters only
std::string UpperCase(std::string_view text);

// The text before the first sep, all of it when there is none; the text
// after it, empty when there is none.
std::string Before(std::string_view text, char sep);
std::string After(std::string_view text, char sep);

// Cut before the first blank unless that blank is the first character.
std::string CutAtInnerBlank(std::string_view text);

// Every occurrence of find replaced.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

// Fixed notation with decimals decimals: 1.7647 -> "1.765".
std::string FixedText(double value, int decimals);

}  // namespace zv::profiles
