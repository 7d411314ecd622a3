// The keyboard: the DOS key-waiting test and key read.
//
// Extended keys (arrows, Home, End, Del, F1-F10) come as two reads: 0, then the scan
// code. Keys come from the terminal or from a key script (TELKARO_KEYS). A script has no
// type-ahead: its next key becomes waiting when the program reads a key, or when it asks
// KeyPressed() after having waited (Delay or a clock read) since the last key was taken.
// When the script has no key left for such a read or test, the run ends with exit 4.
// Control-C (Control-Break) ends the run with exit 130.
#pragma once

#include <cstdint>

namespace telkaro {

bool KeyPressed();
// KeyPressed that waits up to `milliseconds` (-1: no limit) for a terminal key, returning
// early on a resize; with a key script or no key source it answers at once as KeyPressed.
bool KeyPressedWithin(int milliseconds);
std::uint8_t ReadKey();
// Drops keys typed ahead on the terminal. Never consumes script keys.
void DiscardTypeAhead();

}  // namespace telkaro
