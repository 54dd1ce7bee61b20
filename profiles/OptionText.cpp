// Text and number rules of the Output Options logic.
#include "profiles/OptionText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zv::profiles {

// The sign comes from the very first character of text, so "-5" gives -5, but " -5" gives 5 and
// "5-3" gives 53.
int32_t IntValue(std::string_view text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  // Stays 0 when from_chars finds no number, as for an empty text or a lone ".".
  double value = 0;
  // A text such as "1.2.3" reads as far as it is a number.
  std::from_chars(kept.data(), kept.data() + kept.size(), value);
  if (!text.empty() && text.front() == '-') value = -value;
  // Beyond the integer range it is a typing accident, not a size.
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  // The clamp must come before the cast: converting a double outside the int32_t range is
  // undefined. "99999999999" gives 2147483647.
  return static_cast<int32_t>(std::trunc(std::fmin(std::fmax(value, lo), hi)));
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // Just below 2^63 (about 9.223e18), so every value that gets past the two checks fits the casts
  // below.
  constexpr double limit = 9.2e18;
  if (value >= limit) return std::numeric_limits<int64_t>::max();
  if (value <= -limit) return std::numeric_limits<int64_t>::min();
  double floor = std::floor(value);
  double diff = value - floor;
  if (diff > 0.5) return static_cast<int64_t>(floor) + 1;
  if (diff < 0.5) return static_cast<int64_t>(floor);
  // Exactly half way: 2.5 has floor 2, which is even, and gives 2; 3.5 has floor 3 and gives 4;
  // -2.5 has floor -3 and gives -2.
  int64_t whole = static_cast<int64_t>(floor);
  return whole % 2 == 0 ? whole : whole + 1;
}

// The unsigned comparison keeps UTF-8 bytes above 127, which a signed char would make negative and
// so cut as blanks.
std::string Trim(std::string_view text) {
  // Control characters count as blanks, as they always did for trimming.
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string Before(std::string_view text, char sep) { return std::string(text.substr(0, text.find(sep))); }

// Splits at the first sep only: "a:b:c" gives "b:c".
std::string After(std::string_view text, char sep) {
  size_t at = text.find(sep);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at + 1));
}

std::string CutAtInnerBlank(std::string_view text) {
  size_t at = text.find(' ');
  return at == std::string_view::npos || at == 0 ? std::string(text) : std::string(text.substr(0, at));
}

// Inserted text is not searched again, so a replacement may contain find. An empty find returns
// the text unchanged; without that check the loop would never advance.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
  std::string result;
  size_t from = 0;
  for (size_t at; !find.empty() && (at = text.find(find, from)) != std::string_view::npos; from = at + find.size())
    result.append(text.substr(from, at - from)).append(replacement);
  result.append(text.substr(from));
  return result;
}

std::string FixedText(double value, int decimals) {
  char buffer[400];  // the widest double in fixed notation
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "nan";
  return std::string(buffer, end);
}

}  // namespace zv::profiles
