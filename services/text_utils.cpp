// Text functions on counted strings of code page 437 bytes: German upper-casing, path
// trimming, the search path list of AUTOEXEC.BAT, and the date and time texts that the
// generators write into the BBS files.
#include "services/text_utils.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace telkaro {

std::string CurrentDateText;
std::string CurrentTimeText;

namespace {

// Code page 437 umlauts and their capitals.
constexpr unsigned char kSmallAe = 132, kCapitalAe = 142;
constexpr unsigned char kSmallOe = 148, kCapitalOe = 153;
constexpr unsigned char kSmallUe = 129, kCapitalUe = 154;

char UpcaseGermanChar(char character) {
  const auto c = static_cast<unsigned char>(character);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c == kSmallAe) return static_cast<char>(kCapitalAe);
  if (c == kSmallOe) return static_cast<char>(kCapitalOe);
  if (c == kSmallUe) return static_cast<char>(kCapitalUe);
  return character;  // ß and everything else stays
}

// A number in decimal with a leading "0" when it has a single digit.
std::string TwoDigits(unsigned value) {
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

}  // namespace

void UpcaseGerman(std::string& text) {
  for (char& character : text) character = UpcaseGermanChar(character);
}

std::string UpcasedGerman(std::string_view text) {
  std::string copy(text);
  UpcaseGerman(copy);
  return copy;
}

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
  UpcaseGerman(path);
  path = std::string(Trimmed(path));
  while (!path.empty() && path.back() == '\\') path.pop_back();
}

std::string FoldedPath(std::string_view path) {
  std::string folded;
  if (path.size() >= 2 && path[1] == ':') {
    folded = path.substr(0, 2);
    path.remove_prefix(2);
  }
  if (!path.empty() && path.front() == '\\') folded += '\\';
  const std::size_t base = folded.size();
  std::vector<std::size_t> starts;  // where each kept component begins in `folded`
  while (!path.empty()) {
    const std::size_t end = std::min(path.find('\\'), path.size());
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!starts.empty()) {
        folded.resize(starts.back());
        starts.pop_back();
      }
      continue;
    }
    starts.push_back(folded.size());
    if (folded.size() > base) folded += '\\';
    folded += part;
  }
  return folded;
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

void DateText() {
  const DosDate date = GetDate();
  CurrentDateText = FormatDate(static_cast<unsigned>(date.year), static_cast<unsigned>(date.month),
                               static_cast<unsigned>(date.day));
  // The time goes through the date layout (hour in the day's place), then its first
  // separator becomes ":": HH:MM.SS.
  const DosTime time = GetTime();
  CurrentTimeText =
      FormatDate(static_cast<unsigned>(time.second), static_cast<unsigned>(time.minute),
                 static_cast<unsigned>(time.hour));
  if (CurrentTimeText.size() > 2) CurrentTimeText[2] = ':';
}

}  // namespace telkaro
