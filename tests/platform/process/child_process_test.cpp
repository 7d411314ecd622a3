// Starting child processes and waiting for them: what the child gets, what a failed start
// reports, and how the wait ends the child's group (each way of starting: posix_spawn, and
// the clone that shares our memory for a child that dies with its parent).
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/program_request.h"
#include "tests/support/run_checks.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::ReadInto;

struct Ran {
  WaitEnd end = WaitEnd::kEnded;
  int status = -1;
  std::string out;
};

// Runs a shell script as a child with its output in a pipe.
Ran RunScript(SpawnRequest request, const std::string& script, const ChildWait& how = {}) {
  int pipe_ends[2];
  EXPECT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  request.argv.insert(request.argv.begin(), {"/bin/sh", "-c", script, "sh"});
  request.output = pipe_ends[1];
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  close(pipe_ends[1]);
  Ran ran;
  EXPECT_TRUE(child.Started()) << static_cast<int>(failure.step) << " " << failure.error;
  ChildWait wait = how;
  wait.inputs = {{pipe_ends[0], [&](int fd) { return ReadInto(fd, ran.out); }}};
  ran.end = WaitForChild(child, wait);
  ran.status = child.Reap();
  close(pipe_ends[0]);
  return ran;
}

enum class Way { kSpawned, kCloned };

class ChildProcessTest : public ::testing::TestWithParam<Way> {
 protected:
  SpawnRequest Request() const {
    SpawnRequest request;
    request.dies_with_parent = GetParam() != Way::kSpawned;
    return request;
  }
};

// The line of /proc/self/status that begins with `name`.
std::string StatusLine(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line) && line.rfind(name, 0) != 0) {
  }
  return line;
}

TEST_P(ChildProcessTest, ChildGetsArgumentsEnvironmentFolderAndASessionOfItsOwn) {
  const fs::path folder = fs::temp_directory_path();
  SpawnRequest request = Request();
  request.argv = {"two words", "$(x)"};
  request.own_environment = true;
  request.environment = EnvironmentWith({{"TELKARO_SPAWN_TEST", "a;b c"}}, {"HOME"});
  request.folder = folder.string();
  request.group = ChildGroup::kSession;
  // Fields 5 and 6 of /proc/PID/stat are the process group and the session.
  const Ran ran = RunScript(request,
                            "echo \"$#|$1|$2|$TELKARO_SPAWN_TEST|${HOME-unset}|$(pwd)\"\n"
                            "set -- $(cut -d' ' -f5,6 /proc/$$/stat); echo \"group $(($1 == $$)) "
                            "session $(($2 == $$))\"\n"
                            "if read line; then echo input; else echo no input; fi\n"
                            "tty >/dev/null || echo no terminal\n");
  EXPECT_EQ(ran.end, WaitEnd::kEnded);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "2|two words|$(x)|a;b c|unset|" + folder.string() +
                         "\ngroup 1 session 1\nno input\nno terminal\n");
}

TEST_P(ChildProcessTest, AFailedStartNamesItsStep) {
  struct Case {
    const char* program;
    const char* folder;
    SpawnStep step;
  };
  for (const Case& c : {Case{"/nonexistent/program", "", SpawnStep::kStart},
                        Case{"/bin/true", "/nonexistent/folder", SpawnStep::kFolder}}) {
    SpawnRequest request = Request();
    request.argv = {c.program};
    request.folder = c.folder;
    SpawnFailure failure;
    const ChildProcess child = SpawnChild(request, failure);
    EXPECT_FALSE(child.Started()) << c.program;
    EXPECT_EQ(failure.step, c.step) << c.program;
    EXPECT_EQ(failure.error, ENOENT) << c.program;
  }
}

TEST_P(ChildProcessTest, TheIdIsPublishedAtOnceAndTheChildGetsNoHeldSignalsButOurIgnoredOnes) {
  // A signal we handle and one we ignore: the child keeps ignoring the one.
  struct sigaction handled {};
  handled.sa_handler = [](int) {};
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  struct sigaction usr1_before {};
  struct sigaction usr2_before {};
  ASSERT_EQ(sigaction(SIGUSR1, &handled, &usr1_before), 0);
  ASSERT_EQ(sigaction(SIGUSR2, &ignored, &usr2_before), 0);
  volatile sig_atomic_t published = -1;
  SpawnRequest request = Request();
  request.argv = {"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"};
  request.publish_pid = &published;
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  request.output = pipe_ends[1];
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  close(pipe_ends[1]);
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(published, child.Pid());
  std::string out;
  while (ReadInto(pipe_ends[0], out)) {
  }
  close(pipe_ends[0]);
  child.Reap();
  // The signals we hold (none, or what the test runner holds) and no more; those we ignore
  // (of the standard ones: posix_spawn sets the C library's own two to ignored).
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), StatusLine("SigBlk:") + "\n");
  const auto standard = [](const std::string& line) {
    return std::stoull(line.substr(line.find(':') + 1), nullptr, 16) &
           0x7FFFFFFFULL;  // signals 1 to 31
  };
  const std::uint64_t ignoring = standard(StatusLine("SigIgn:"));
  EXPECT_NE(ignoring & (1ULL << (SIGUSR2 - 1)), 0U);
  EXPECT_EQ(standard(out.substr(out.find('\n') + 1)), ignoring);
  sigaction(SIGUSR1, &usr1_before, nullptr);
  sigaction(SIGUSR2, &usr2_before, nullptr);

  request.argv = {"/nonexistent/program"};
  request.output = kInheritStream;
  const ChildProcess failed = SpawnChild(request, failure);
  EXPECT_FALSE(failed.Started());
  EXPECT_EQ(published, 0);
}

// A signal this process was started ignoring, as a shell's background job starts: every
// child gets it ignored, even while we catch it, unless the request sets every signal back
// to its default. The test runs itself again so started.
TEST_P(ChildProcessTest, ASignalIgnoredAtOurStartIsIgnoredInTheChildWhileWeCatchIt) {
  constexpr const char* kAgain = "TELKARO_TEST_STARTED_IGNORING_USR2";
  if (std::getenv(kAgain) == nullptr) {
    const ::testing::TestInfo& info = *::testing::UnitTest::GetInstance()->current_test_info();
    SpawnRequest request = Request();
    request.argv = {fs::read_symlink("/proc/self/exe").string(),
                    "--gtest_filter=" + std::string(info.test_suite_name()) + "." + info.name()};
    request.own_environment = true;
    request.environment = EnvironmentWith({{kAgain, "1"}});
    request.error = 1;
    const Ran ran = RunScript(request, "trap '' USR2; exec \"$@\"");
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out;
    return;
  }
  struct sigaction handled {};
  handled.sa_handler = [](int) {};
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR2, &handled, &before), 0);
  ASSERT_EQ(before.sa_handler, SIG_IGN);
  for (const bool default_signals : {false, true}) {
    SpawnRequest request = Request();
    request.default_signals = default_signals;
    const Ran ran = RunScript(request, "grep '^SigIgn:' /proc/self/status");
    const std::uint64_t ignoring = std::stoull(ran.out.substr(ran.out.find(':') + 1), nullptr, 16);
    EXPECT_EQ((ignoring & (1ULL << (SIGUSR2 - 1))) != 0, !default_signals) << ran.out;
  }
  sigaction(SIGUSR2, &before, nullptr);
}

TEST_P(ChildProcessTest, TheWaitIsForTheChildAndEndsTheRestOfItsGroup) {
  // The background process holds the output open for 30 s; the wait ends with the child.
  const auto start = std::chrono::steady_clock::now();
  const Ran ran = RunScript(Request(), "sleep 30 & echo $!");
  EXPECT_EQ(ran.end, WaitEnd::kEnded);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_TRUE(test::ProcessEndsWithin(std::stoi(ran.out), 5s));
}

TEST_P(ChildProcessTest, TheDeadlineEndsTheGroupPolitelyWhenThereIsAGracePeriod) {
  struct Case {
    std::chrono::milliseconds grace;
    const char* said;
  };
  for (const Case& c : {Case{0ms, ""}, Case{10s, "asked to end\n"}}) {
    ChildWait wait;
    wait.deadline = std::chrono::steady_clock::now() + 300ms;
    wait.grace = c.grace;
    const Ran ran = RunScript(
        Request(), "trap 'echo asked to end; exit 3' TERM\nsleep 30 & echo $!\nwait", wait);
    EXPECT_EQ(ran.end, WaitEnd::kTimedOut);
    std::istringstream lines(ran.out);
    pid_t left = 0;
    lines >> left;
    EXPECT_TRUE(test::ProcessEndsWithin(left, 5s));
    EXPECT_EQ(ran.out.substr(ran.out.find('\n') + 1), c.said);
  }
}

INSTANTIATE_TEST_SUITE_P(EachWay, ChildProcessTest, ::testing::Values(Way::kSpawned, Way::kCloned),
                         [](const auto& info) {
                           switch (info.param) {
                             case Way::kSpawned:
                               return "Spawned";
                             case Way::kCloned:
                               return "DiesWithParent";
                           }
                           return "";
                         });

}  // namespace
}  // namespace telkaro
