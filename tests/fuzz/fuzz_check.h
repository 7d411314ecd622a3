// The invariant check of the fuzz targets: a violated invariant prints what failed and
// aborts, so that libFuzzer (or the standalone driver) reports the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: invariant failed: %s (%s)\n", __FILE__, __LINE__, what, \
                   #condition);                                                            \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)

namespace telkaro::fuzz {

// Console output of the platform also goes to standard output as a plain transcript;
// a fuzz run has no use for it, so it is sent to the null device once per process.
inline void SilenceTranscript() {
  static const bool silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)silenced;
}

}  // namespace telkaro::fuzz
