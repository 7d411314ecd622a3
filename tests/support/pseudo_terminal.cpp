// Pseudo terminals for the terminal tests (see pseudo_terminal.h).
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace telkaro::test {

PseudoTerminal OpenPseudoTerminal(unsigned short rows, unsigned short columns) {
  PseudoTerminal terminal;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  const winsize size{rows, columns, 0, 0};
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0 || ioctl(master, TIOCSWINSZ, &size) != 0) {
    if (master >= 0) close(master);
    return terminal;
  }
  terminal.master = master;
  terminal.child_side = name;
  return terminal;
}

}  // namespace telkaro::test
