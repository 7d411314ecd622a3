// Parsing the TELKARO_CLOCK setting (see clock_setting.h).
#include "platform/files/clock_setting.h"

#include <chrono>
#include <cstddef>

namespace telkaro {
namespace {

int DayOfWeek(int year, int month, int day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  return static_cast<int>(weekday(sys_days(date)).c_encoding());  // 0 = Sunday, as DOS
}

bool ParseNumber(std::string_view text, std::size_t at, std::size_t digits, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool ParseClock(std::string_view text, FixedClock& clock) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ParseNumber(text, 0, 4, year) || !ParseNumber(text, 5, 2, month) ||
      !ParseNumber(text, 8, 2, day) || !ParseNumber(text, 11, 2, hour) ||
      !ParseNumber(text, 14, 2, minute) || !ParseNumber(text, 17, 2, second)) {
    return false;
  }
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // DOS dates run from 1980 to 2099.
  if (!date.ok() || year < 1980 || year > 2099 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  clock.date = DosDate{year, month, day, DayOfWeek(year, month, day)};
  clock.time = DosTime{hour, minute, second, 0};
  return true;
}

}  // namespace

bool ParseClockSetting(std::string_view text, FixedClock& clock, std::string& error) {
  if (ParseClock(text, clock)) return true;
  error = "TELKARO_CLOCK=" + std::string(text) +
          " is not a date and time between 1980 and 2099 in the form YYYY-MM-DDTHH:MM:SS, "
          "for example TELKARO_CLOCK=2026-03-05T14:05:09.";
  return false;
}

}  // namespace telkaro
