// Shared pieces of the service tests: a simulated PC set up as the installer has it after
// start-up (window rows 2-25, blue background), the exit code of an early end, and the
// text and attribute of screen rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/write_ansi.h"
#include "platform/files/dos_error.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "tests/support/run_checks.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {

// Starts `pc` with `keys` and the installer's window.
inline void StartAsInstaller(TempPc& pc, std::string keys = {},
                             std::string clock = "2026-03-05T14:05:09") {
  PcStart start;
  start.keys = std::move(keys);
  start.clock = std::move(clock);
  pc.Start(start);
  SetWindow(1, 2, 80, 25);
  ClearIoError();
}

// The status row of copy and diskette messages: window row 24 = screen row 25.
constexpr int kStatusScreenRow = 25;

}  // namespace telkaro::test
