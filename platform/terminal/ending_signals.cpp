// The list of the signals that end the program (see ending_signals.h).
#include "platform/terminal/ending_signals.h"

#include <vector>

namespace telkaro {

std::span<const int> EndingSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list = {SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                             SIGUSR1,   SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                             SIGSTKFLT, SIGXCPU, SIGSYS,    SIGTRAP};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) list.push_back(number);
    return list;
  }();
  return signals;
}

}  // namespace telkaro
