// Console output of the host tools. Normal output goes to standard output and is swallowed
// while a ">NUL" redirection is in force; refusals and errors go to standard error, which
// ">NUL" does not redirect (as on DOS), so the user always sees why a command failed.
// Texts are code page 437 bytes and are written as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace telkaro::tools {

// True while the output of the running command goes to NUL.
void SetOutputToNul(bool to_nul);
bool OutputToNul();

// Writes one line to standard output (unless redirected to NUL).
void Say(std::string_view cp437_line);
// Writes one line to standard error, prefixed with the tool's name.
void Complain(std::string_view cp437_line);
void SetToolName(std::string_view name);

// A short English text for a DOS error code, e.g. "file not found (2)".
std::string DosErrorText(int code);

}  // namespace telkaro::tools
