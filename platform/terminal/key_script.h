// Key scripts (TELKARO_KEYS) and key recordings (TELKARO_RECORD) share one notation:
// each character is one key, a line end (LF, CR LF or CR) is Enter, UTF-8 umlauts and
// other code page 437 characters are their code page 437 byte, "<<" is a literal "<" and
// <Left> <Right> <Up> <Down> <Home> <End> <Del> <Ins> <BS> <Esc> <Tab> <Enter> <F1>..<F10>
// name the other keys (case is ignored inside the brackets). A "<" that starts no known
// name is refused, so that a misspelt key name stops an unattended run before it begins
// instead of typing its letters into some answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/dos_key.h"

namespace telkaro {

// Parses a whole script. On a fault returns false and a message naming the line and what
// to write instead.
bool ParseKeyScript(std::string_view text, std::vector<DosKey>& keys, std::string& error);

// The notation of one key as ParseKeyScript reads it back; empty for a key the notation
// cannot express (a NUL, a line feed or an unnamed extended key).
std::string KeyNotation(DosKey key);

}  // namespace telkaro
