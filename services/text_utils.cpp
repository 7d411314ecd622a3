// Text functions on counted strings of code page 437 bytes: path trimming, the search
// path list of AUTOEXEC.BAT (both upper-cased by the DOS rule of platform/names/dos_names.h),
// and the date and time texts that the generators write into the BBS files.
#include "services/text_utils.h"

#include <string>

#include "platform/names/dos_names.h"
#include "platform/terminal/clock.h"

namespace telkaro {

namespace {

// A number in decimal with a leading "0" when it has a single digit.
std::string TwoDigits(unsigned value) {
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

}  // namespace

bool ContainsText(std::string_view needle, std::string_view haystack) {
  return UpcasedGerman(haystack).find(UpcasedGerman(needle)) != std::string::npos;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

void AppendToPathList(std::string_view dir, std::string& path_text) {
  std::string result = path_text;
  if (result.empty() || result.back() != ';') result += ';';
  if (!dir.empty() && dir.front() == ';') dir.remove_prefix(1);
  result += dir;
  if (result.back() != ';') result += ';';
  UpcaseGerman(result);
  path_text = result;
}

void StripSpaces(std::string& text) {
  std::erase(text, ' ');
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void TrimPath(std::string& path) {
  path = std::string(Trimmed(UpcasedGerman(path)));
  while (!path.empty() && path.back() == '\\') path.pop_back();
}

std::string FormatDate(unsigned year, unsigned month, unsigned day) {
  const std::string digits = std::to_string(year);
  std::string text = TwoDigits(day);
  text += '.';
  text += TwoDigits(month);
  text += '.';
  text += digits.size() > 2 ? digits.substr(2, 2) : TwoDigits(year);
  return text;
}

DateTexts DateText() {
  DateTexts texts;
  const DosDate date = GetDate();
  texts.date = FormatDate(static_cast<unsigned>(date.year), static_cast<unsigned>(date.month),
                          static_cast<unsigned>(date.day));
  // The time goes through the date layout (hour in the day's place), then its first
  // separator becomes ":": HH:MM.SS.
  const DosTime time = GetTime();
  texts.time = FormatDate(static_cast<unsigned>(time.second), static_cast<unsigned>(time.minute),
                          static_cast<unsigned>(time.hour));
  if (texts.time.size() > 2) texts.time[2] = ':';
  return texts;
}

}  // namespace telkaro
