// Output with ANSI sequences carried out on the console, the signal tone and the hidden
// hardware cursor.
#pragma once

#include <string>

namespace telkaro {

// Writes `text`, carrying out the ANSI sequences and BELs in it; `text` is empty on return.
void WriteAnsi(std::string& text);
// Sound 1000 Hz for 40 ms, then 800 Hz for 40 ms, then silence.
void SignalTone();
// Bright backgrounds on; hardware cursor parked below the screen.
void HideCursor();

}  // namespace telkaro
