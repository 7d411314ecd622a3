// Text functions for paths and AUTOEXEC.BAT lines, date texts. Upper-casing, the DOS
// name rules and the folding of "." and ".." are in platform/names/dos_names.h.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

bool ContainsText(std::string_view needle, std::string_view haystack);
bool IsBlank(std::string_view text);
void AppendToPathList(std::string_view dir, std::string& path_text);
void StripSpaces(std::string& text);
// `text` without the blanks at its start and end.
std::string_view Trimmed(std::string_view text);
void TrimPath(std::string& path);
std::string FormatDate(unsigned year, unsigned month, unsigned day);

// The date and time of one reading of the clock, as the BBS files hold them.
struct DateTexts {
  std::string date;  // DD.MM.YY
  std::string time;  // HH:MM.SS
};
// Reads the system clock. Like any clock read this counts as a wait of the program, so
// the writers read it at their fixed moments.
DateTexts DateText();

}  // namespace telkaro
