// Numbers typed as answers (line count, COM port, speed, IRQ, IO-Port).
//
// The syntax is the same everywhere: leading blanks are skipped, then an optional sign
// (decimal only), then at least one digit; any other character, a trailing blank
// included, makes the text invalid. An invalid text, or one whose value does not fit a
// 32-bit signed number, gives no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace telkaro {

std::optional<std::int32_t> DecimalValue(std::string_view text);
// Hexadecimal digits 0-9, A-F in either case; no sign.
std::optional<std::int32_t> HexValue(std::string_view text);

}  // namespace telkaro
