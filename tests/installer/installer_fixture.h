// Shared set-up of the in-process installer tests: the console as at program start (each
// test makes its own InstallRun or InstallSettings), a way to run a phase until it ends
// the run, and the screen as UTF-8 text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace telkaro::test {

// Clears the pending DOS error, as at program start (the ANSI interpreter's memory starts
// afresh with each simulated PC).
void ResetConsoleState();

// Runs `phase`; returns the exit code when it ended the run, nothing when it returned.
std::optional<int> RunUntilEnd(const std::function<void()>& phase);

// The whole screen (25 rows of 80 characters, each row followed by '\n'), UTF-8.
std::string ScreenText();
// Rows of the window with the trailing blanks removed, joined by '\n'.
std::string TrimmedScreenText();

// A key script that erases a default of `length` characters (cursor at its end).
std::string EraseKeys(int length);

}  // namespace telkaro::test
