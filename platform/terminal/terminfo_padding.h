// The padding of terminfo strings ($<5>: a delay in milliseconds, "*" per line affected,
// "/" mandatory), for terminals that take it as a wait rather than as pad characters.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

// `sequence` without its padding, character for character as tputs sends it where the
// padding sends nothing; a "$" or "$<" that starts no padding is sent as it stands.
std::string WithoutPadding(std::string_view sequence);

}  // namespace telkaro
