// The reader of the reference run's system-call trace, on small traces written here.
#include "tests/faults/write_trace.h"

#include <gtest/gtest.h>

#include "tests/faults/sweep_pc.h"
#include "tests/support/run_process.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

WriteTrace TraceOf(const std::string& text) {
  const fs::path folder = FreshFolder("trace");
  WriteHostFile(folder / "trace", text);
  WriteTrace trace = ReadWriteTrace(folder / "trace", "/pc", "c/", {});
  fs::remove_all(folder);
  return trace;
}

// The installer shows a child's output while the child creates a file: strace splits both
// calls and pads the resumed results. The file and its bytes must still count.
TEST(WriteTrace, ReadsCallsSplitByAnotherProcess) {
  const WriteTrace trace = TraceOf(
      "100   openat(AT_FDCWD</pc>, \"/pc/c/A.TXT\", O_RDWR|O_CREAT|O_EXCL, 0666) = 5</pc/c/A.TXT>\n"
      "100   write(5</pc/c/A.TXT>, \"\"..., 10) = 10\n"
      "200   openat(AT_FDCWD</pc/c>, \"/pc/c/B.TXT\", O_RDWR|O_CREAT|O_EXCL, 0666 <unfinished "
      "...>\n"
      "100   write(1<pipe:[7]>, \"\"..., 38 <unfinished ...>\n"
      "200   <... openat resumed>)             = 6</pc/c/B.TXT>\n"
      "100   <... write resumed>)              = 38\n"
      "200   lseek(6</pc/c/B.TXT>, 0, SEEK_CUR)  = 0\n"
      "200   write(6</pc/c/B.TXT>, \"\"..., 326) = 326\n"
      "100   --- SIGCHLD {si_signo=SIGCHLD, si_code=CLD_EXITED, si_pid=200} ---\n"
      "100   unlink(\"/pc/c/A.TXT\") = 0\n");
  EXPECT_TRUE(trace.complete);
  EXPECT_EQ(trace.peak, 336);
  ASSERT_EQ(trace.events.size(), 5u);
  EXPECT_EQ(trace.events[3].path, "c/B.TXT");
  EXPECT_TRUE(trace.events[3].by_child);
  EXPECT_EQ(trace.events[3].usage, 336);
  EXPECT_EQ(trace.events[4].usage, 326);
}

// A line the reader does not understand makes the trace unreliable, not silently shorter.
TEST(WriteTrace, AnUnreadableLineMakesTheTraceIncomplete) {
  const WriteTrace trace = TraceOf(
      "100   openat(AT_FDCWD</pc>, \"/pc/c/A.TXT\", O_RDWR|O_CREAT, 0666) = 5</pc/c/A.TXT>\n"
      "100   write(5</pc/c/A.TXT>, \"\"..., 10 <unfinished ...>\n");
  EXPECT_FALSE(trace.complete);
  ASSERT_EQ(trace.unread.size(), 1u);
}

}  // namespace
}  // namespace telkaro::test
