// Taking a signal over for a handler of the program's own: the one rule every part that
// does it keeps. A signal the program was started ignoring (as a shell's background job is
// started with SIGINT and SIGQUIT ignored) stays ignored, for the program and for the
// children it starts.
#pragma once

#include <signal.h>

namespace telkaro {

// Puts `action` on `signal_number` unless the signal is ignored; `before` gets the action
// there was (also when it stays). True when `action` was put on.
inline bool TakeOverSignal(int signal_number, const struct sigaction& action,
                           struct sigaction& before) {
  if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
    return false;
  }
  return sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace telkaro
