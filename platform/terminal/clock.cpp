// The system clock as DOS reports it: fixed by TELKARO_CLOCK, otherwise local time with
// the hundredths derived from the BIOS tick count (18.2 ticks a second), so that they
// change once per tick as on a PC.
#include "platform/terminal/clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/files/clock_setting.h"
#include "platform/terminal/console_run.h"
#include "platform/terminal/host_console.h"

namespace telkaro {
namespace {

constexpr std::int64_t kTimerHz = 1193180;  // the PC timer's input clock
constexpr std::int64_t kTimerDivisor = 65536;

// The local time now, and the milliseconds since local midnight.
tm LocalNow(std::int64_t& milliseconds_of_day) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  milliseconds_of_day =
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * std::int64_t{1000} +
      now.tv_nsec / 1000000;
  return local;
}

// The BIOS counts timer ticks since midnight; DOS turns the count back into a time.
std::int64_t TicksOf(std::int64_t milliseconds_of_day) {
  return milliseconds_of_day * kTimerHz / (kTimerDivisor * 1000);
}

}  // namespace

DosDate GetDate() {
  const std::optional<FixedClock>& fixed_clock = TheConsole().fixed_clock;
  if (fixed_clock) return fixed_clock->date;
  std::int64_t milliseconds = 0;
  const tm local = LocalNow(milliseconds);
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

long BiosTicks() {
  const std::optional<FixedClock>& fixed_clock = TheConsole().fixed_clock;
  std::int64_t milliseconds = 0;
  if (fixed_clock) {
    const DosTime& time = fixed_clock->time;
    milliseconds = ((time.hour * 60 + time.minute) * 60 + time.second) * std::int64_t{1000};
  } else {
    LocalNow(milliseconds);
  }
  return static_cast<long>(TicksOf(milliseconds));
}

int MillisecondsUntilTick(long tick) {
  if (TheConsole().fixed_clock) return -1;
  std::int64_t milliseconds = 0;
  LocalNow(milliseconds);
  // The first millisecond at which the count is `tick`, rounded up.
  const std::int64_t at = (tick * kTimerDivisor * 1000 + kTimerHz - 1) / kTimerHz;
  return static_cast<int>(std::clamp<std::int64_t>(at - milliseconds, 0, 60 * 60 * 1000));
}

DosTime GetTime() {
  NoteWaited();
  const std::optional<FixedClock>& fixed_clock = TheConsole().fixed_clock;
  if (fixed_clock) return fixed_clock->time;
  std::int64_t milliseconds = 0;
  LocalNow(milliseconds);
  const std::int64_t ticks = TicksOf(milliseconds);
  const std::int64_t hundredths = ticks * kTimerDivisor * 100 / kTimerHz;
  return DosTime{static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
                 static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

bool StartClock(const ConsoleConfig& config, std::string& error) {
  if (!config.clock) return true;
  FixedClock clock;
  if (!ParseClockSetting(*config.clock, clock, error)) return false;
  TheConsole().fixed_clock = clock;
  return true;
}

}  // namespace telkaro
