// System date and time as DOS reports them. TELKARO_CLOCK fixes both; otherwise local
// time, with the hundredths advancing per BIOS tick (about 55 ms) as on a PC.
#pragma once

#include "platform/files/clock_setting.h"

namespace telkaro {

DosDate GetDate();
DosTime GetTime();  // counts as waiting for the key script (keyboard.h)

// The BIOS tick count since midnight (it stands still under TELKARO_CLOCK). Unlike
// GetTime, reading it does not count as waiting.
long BiosTicks();
// Milliseconds until the tick count reaches `tick` (0 when it has); -1 when the clock is
// fixed, since the count then never moves.
int MillisecondsUntilTick(long tick);

}  // namespace telkaro
