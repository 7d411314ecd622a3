// The menu converter stand-in (VOVE.EXE of the demo distribution).
//
//   VOVE NAME[.ME|.TX] [n] [o] [f]
//
// Reads the menu source NAME.ME or the text NAME.TX (without an extension NAME.ME is
// tried first, then NAME.TX) and writes NAME.NEU beside it. The conversion is plain and
// fixed: the first line of NAME.NEU is
//   ";VOVE demo conversion of NAME.ME, options: n o"
// then every source line follows in order, except lines that begin with ";" (comments of
// the source), with tabs expanded to the next multiple of 8 columns and trailing blanks
// removed; lines end with CR LF. The options n, o and f (also written -n or /n) are
// accepted and named in the first line; they do not change the conversion.
#pragma once

#include <string>
#include <vector>

namespace telkaro::tools {

// Returns the exit status: 0 converted, 1 refused or failed (reported on standard error).
int RunMenuConverter(const std::vector<std::string>& arguments);

}  // namespace telkaro::tools
