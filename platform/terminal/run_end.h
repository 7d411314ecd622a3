// How a run ends early: EndRun unwinds to the program's main, which restores the terminal
// and exits with the code. The console ends runs this way too (Control-Break, no keys
// left); tests catch RunEnded.
#pragma once

namespace telkaro {

struct RunEnded {
  int exit_code;
};

[[noreturn]] inline void EndRun(int exit_code) {
  throw RunEnded{exit_code};
}

}  // namespace telkaro
