// The signals that end the program: each one whose default action ends the process and
// that a handler can catch, for the parts that must act before the end (the terminal put
// back, a watched run's record written). The faults an instruction raises and SIGABRT,
// which a sanitizer may report on, are listed apart. SIGXFSZ is in neither list: the
// program ignores it, so that a write beyond the file size limit (ulimit -f) fails with
// EFBIG and is taken as a full disk. The stop signals (SIGTSTP, SIGTTIN, SIGTTOU) stop,
// they do not end.
#pragma once

#include <signal.h>

#include <array>
#include <span>

namespace telkaro {

inline constexpr std::array<int, 5> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The fixed ones, then the real-time signals (SIGRTMIN to SIGRTMAX, whose bounds the C
// library sets when the program runs). The same list for the program's whole life.
std::span<const int> EndingSignals();

}  // namespace telkaro
