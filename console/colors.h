// The colour convention: every coloured output is ScreenBackground x 16 + foreground.
#pragma once

namespace telkaro {

// The one background of the whole run: blue.
constexpr int ScreenBackground = 1;

constexpr int kLightGreen = 10;  // success and hints
constexpr int kLightCyan = 11;   // questions and search status
constexpr int kLightRed = 12;    // errors and warnings
constexpr int kYellow = 14;      // information and progress
constexpr int kWhite = 15;       // typed answers, the final notice

// Sets the attribute to ScreenBackground * 16 + foreground.
void UseColor(int foreground);

}  // namespace telkaro
