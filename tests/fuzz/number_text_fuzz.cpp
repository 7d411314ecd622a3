// Fuzz target: the number syntax of typed answers (line count, COM port, speed, IRQ,
// IO-Port), compared with a plain reading of the syntax: leading blanks, an optional sign
// (decimal only), then digits and nothing else, the value within 32-bit signed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "installer/number_text.h"
#include "installer/sysop_dialogue.h"
#include "tests/fuzz/fuzz_check.h"

namespace telkaro {
namespace {

std::optional<std::int32_t> Expected(std::string_view text, int base) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (base == 10 && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > (std::int64_t{1} << 32)) return std::nullopt;  // far out of range already
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace
}  // namespace telkaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> decimal = DecimalValue(text);
  FUZZ_CHECK(decimal == Expected(text, 10), "decimal numbers follow the syntax");
  FUZZ_CHECK(HexValue(text) == Expected(text, 16), "hexadecimal numbers follow the syntax");
  const int count = ClampedLineCount(text);
  const std::int32_t wanted = decimal ? (*decimal < 1 ? 1 : (*decimal > 99 ? 99 : *decimal)) : 1;
  FUZZ_CHECK(count == wanted, "the line count is the number clamped to 1..99, else 1");
  return 0;
}
