// Values of the generated files that the installation does not ask for and that every
// installation writes alike. Kept in one place so the sysop-facing defaults are easy to find.
#pragma once

#include <cstddef>
#include <string_view>

namespace telkaro {

// Station identification written on line 3 of FAXINIT.CFG: "+", country code, "-", area
// code, "-", subscriber number. A placeholder that the sysop replaces with the own number.
constexpr std::string_view kFaxStationNumber = "+49-123-456789";

// The fixed three-letter text on line 3 of TAMOBBS.CFG.
constexpr std::string_view kBoxConfigFixedText = "box";

// Longest line of a menu source.
constexpr std::size_t kMenuLineCapacity = 255;

}  // namespace telkaro
