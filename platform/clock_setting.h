// The TELKARO_CLOCK setting: a fixed date and time, YYYY-MM-DDTHH:MM:SS, within the years
// DOS dates can hold (1980 to 2099). Read by the clock, and checked by the host tools,
// which refuse a bad one as the installer does.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace telkaro {

struct FixedClock {
  DosDate date;
  DosTime time;
};

// False with the message for standard error when `text` is no such date and time.
bool ParseClockSetting(std::string_view text, FixedClock& clock, std::string& error);

}  // namespace telkaro
