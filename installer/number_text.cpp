// Decimal and hexadecimal answers read with one strict syntax.
#include "installer/number_text.h"

#include <cstddef>

namespace telkaro {

namespace {

int DigitValue(char character, int base) {
  int value = -1;
  if (character >= '0' && character <= '9') value = character - '0';
  if (character >= 'A' && character <= 'F') value = character - 'A' + 10;
  if (character >= 'a' && character <= 'f') value = character - 'a' + 10;
  return value < base ? value : -1;
}

std::optional<std::int32_t> ValueOf(std::string_view text, int base, bool sign_allowed) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (sign_allowed && at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (at == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    int digit = DigitValue(text[at], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> DecimalValue(std::string_view text) {
  return ValueOf(text, 10, true);
}

std::optional<std::int32_t> HexValue(std::string_view text) {
  return ValueOf(text, 16, false);
}

}  // namespace telkaro
