// Text functions for paths and AUTOEXEC.BAT lines, German upper-casing, date texts.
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
// `path` with "." and empty components dropped and each ".." taking away the component
// before it (with none before it, it is dropped: ".." at the root stays there). The drive
// and a leading "\" stay as written: "C:\BOX\.." gives "C:\", "C:BOX\..\X" gives "C:X".
std::string FoldedPath(std::string_view path);
void UpcaseGerman(std::string& text);
std::string UpcasedGerman(std::string_view text);  // a copy, upper-cased
std::string FormatDate(unsigned year, unsigned month, unsigned day);
// Sets CurrentDateText (DD.MM.YY) and CurrentTimeText (HH:MM.SS) from the system clock.
void DateText();

extern std::string CurrentDateText;
extern std::string CurrentTimeText;

}  // namespace telkaro
