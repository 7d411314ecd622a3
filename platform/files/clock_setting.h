// The TELKARO_CLOCK setting: a fixed date and time, YYYY-MM-DDTHH:MM:SS, within the years
// DOS dates can hold (1980 to 2099). Read by the clock, and checked by the host tools,
// which refuse a bad one as the installer does.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

// A date and a time as DOS reports them.
struct DosDate {
  int year = 1980, month = 1, day = 1, day_of_week = 0;
};
struct DosTime {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct FixedClock {
  DosDate date;
  DosTime time;
};

// False with the message for standard error when `text` is no such date and time.
bool ParseClockSetting(std::string_view text, FixedClock& clock, std::string& error);

}  // namespace telkaro
