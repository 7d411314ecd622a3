// A pseudo terminal for the tests that run a program on a terminal: the controlling side
// stays with the test, the child side is handed to the program (SpawnRequest::terminal).
#pragma once

#include <string>

namespace telkaro::test {

struct PseudoTerminal {
  int master = -1;         // the controlling side (close-on-exec); -1 when none could be had
  std::string child_side;  // the path of the terminal the program gets
};

// A pseudo terminal of `rows` x `columns`.
PseudoTerminal OpenPseudoTerminal(unsigned short rows, unsigned short columns);

}  // namespace telkaro::test
