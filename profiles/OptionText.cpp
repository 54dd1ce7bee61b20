// Text and number rules of the Output Options logic.
#include "OptionText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zv {

int32_t IntValue(std::string_view AText) {
  std::string kept;
  for (char c : AText)
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  double value = 0;
  // A text such as "1.2.3" reads as far as it is a number.
  std::from_chars(kept.data(), kept.data() + kept.size(), value);
  if (!AText.empty() && AText.front() == '-') value = -value;
  // Beyond the integer range it is a typing accident, not a size.
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::fmin(std::fmax(value, lo), hi)));
}

int64_t RoundHalfEven(double AValue) {
  if (std::isnan(AValue)) return 0;
  constexpr double limit = 9.2e18;
  if (AValue >= limit) return std::numeric_limits<int64_t>::max();
  if (AValue <= -limit) return std::numeric_limits<int64_t>::min();
  double floor = std::floor(AValue);
  double diff = AValue - floor;
  if (diff > 0.5) return static_cast<int64_t>(floor) + 1;
  if (diff < 0.5) return static_cast<int64_t>(floor);
  int64_t whole = static_cast<int64_t>(floor);
  return whole % 2 == 0 ? whole : whole + 1;
}

std::string Trim(std::string_view AText) {
  // Control characters count as blanks, as they always did for trimming.
  size_t first = 0, last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ') --last;
  return std::string(AText.substr(first, last - first));
}

std::string LowerCase(std::string_view AText) {
  std::string result(AText);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string UpperCase(std::string_view AText) {
  std::string result(AText);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string Before(std::string_view AText, char ASep) { return std::string(AText.substr(0, AText.find(ASep))); }

std::string After(std::string_view AText, char ASep) {
  size_t at = AText.find(ASep);
  return at == std::string_view::npos ? std::string() : std::string(AText.substr(at + 1));
}

std::string CutAtInnerBlank(std::string_view AText) {
  size_t at = AText.find(' ');
  return at == std::string_view::npos || at == 0 ? std::string(AText) : std::string(AText.substr(0, at));
}

std::string ReplaceAll(std::string_view AText, std::string_view AFind, std::string_view AReplacement) {
  std::string result;
  size_t from = 0;
  for (size_t at; !AFind.empty() && (at = AText.find(AFind, from)) != std::string_view::npos; from = at + AFind.size())
    result.append(AText.substr(from, at - from)).append(AReplacement);
  result.append(AText.substr(from));
  return result;
}

std::string FixedText(double AValue, int ADecimals) {
  char buffer[400];  // the widest double in fixed notation
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed, ADecimals);
  if (error != std::errc()) return "nan";
  return std::string(buffer, end);
}

}  // namespace zv
