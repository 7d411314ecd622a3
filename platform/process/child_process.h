// Starting a host program as a child process, and waiting for it with a time bound.
//
// Every child the project starts (the command interpreter, DOSBox, the preview's overlay
// daemon, the programs the tests run) goes through SpawnChild: argv as given, never a
// shell; an environment of its own or ours; a start folder; its standard descriptors; a
// process group or session of its own. It is posix_spawn, except for a child that must die
// with us: the kernel sets that up only from inside the child (PR_SET_PDEATHSIG), which
// posix_spawn cannot reach, so such a child is made as posix_spawn makes its own (a clone
// that shares our memory until it runs the program) and does the same steps itself. A
// signal this process was started ignoring (a shell's background job: SIGINT, SIGQUIT) is
// ignored in every child, even while we catch it (then the child is made the same way),
// unless the request sets every signal back to its default.
//
// WaitForChild waits on a pidfd for the child itself, not for the end of its output (a
// process it left behind may hold that open), serving the descriptors it is given as they
// become readable, until the child ends, a deadline passes or a stop flag is raised; then
// the child's group is ended. The child is left unreaped until Reap, so its process id (and
// its group's) cannot be taken by another process while the group is still signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace telkaro {

// Standard descriptors of a child: one of ours under its number, or these.
constexpr int kNullDevice = -1;     // /dev/null
constexpr int kInheritStream = -2;  // ours, as it is

enum class ChildGroup {
  kOurs,     // stays in our process group (terminal signals reach it)
  kOwn,      // a process group of its own
  kSession,  // a session of its own: its own group, no terminal
};

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program's host path (or name, search_path)
  bool search_path = false;       // argv[0] is looked up on PATH
  bool own_environment = false;   // the child gets `environment` instead of ours
  std::vector<std::string> environment;  // "NAME=value"
  std::string folder;                    // where it starts; "": our folder
  int input = kNullDevice;
  int output = kInheritStream;
  int error = kInheritStream;
  std::vector<int> kept;  // further descriptors of ours it keeps under their numbers
  ChildGroup group = ChildGroup::kOwn;
  // A terminal (the path of a pseudo terminal's child side) that becomes the child's
  // controlling terminal and its standard input, output and error, in a session of its own.
  std::string terminal;
  bool dies_with_parent = false;  // SIGKILL when this process ends, however it ends
  // Every signal at its default in the child, also one we ignore or were started ignoring:
  // a program started as from an interactive shell (the tests so start the programs they
  // signal, however the tests themselves were started).
  bool default_signals = false;
  // Set to the child's process id as soon as the child exists, before its program runs,
  // with our signals held until then: a signal handler that ends the child through it
  // cannot miss one that has started. Set back to 0 when the start fails.
  volatile sig_atomic_t* publish_pid = nullptr;
};

// The step of a start that failed.
enum class SpawnStep {
  kNone,
  kSystem,  // no process (process or memory limits)
  kInput,   // standard input
  kOutput,  // standard output or error, or a kept descriptor
  kFolder,  // the start folder cannot be entered
  kStart,   // the program cannot be run
};

struct SpawnFailure {
  SpawnStep step = SpawnStep::kNone;
  int error = 0;  // errno
};

// A started child. Destroying one that was not reaped kills its group (when it has one of
// its own) and reaps it, so no path leaves a process behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  bool HasOwnGroup() const { return own_group_; }
  int PidFd() const { return pidfd_; }  // readable once the child has ended; -1: none
  // True once the child has ended (it stays unreaped).
  bool HasEnded() const;
  // Sends `signal_number` to the child's group (to the child alone without a group).
  void SignalGroup(int signal_number) const;
  // Waits for the child's end and collects it: its wait status (as waitpid gives it).
  int Reap();

 private:
  friend ChildProcess SpawnChild(const SpawnRequest& request, SpawnFailure& failure);
  pid_t pid_ = -1;
  int pidfd_ = -1;  // -1 on kernels without pidfd_open
  bool own_group_ = false;
  bool reaped_ = false;
  int status_ = 0;
};

// Starts the child; one that is not Started() comes with the failure.
ChildProcess SpawnChild(const SpawnRequest& request, SpawnFailure& failure);

// Our environment with `set` put in (replacing an entry of the same name, added at the end
// in the given order) and the names in `removed` taken out.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& removed = {});

// A descriptor the wait serves: `take` is called when it is readable (or has hung up) and
// reads what is there; it returns false once the descriptor is done with.
struct WatchedInput {
  int fd = -1;
  std::function<bool(int fd)> take;
};

struct ChildWait {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::time_point::max();
  // At the deadline or a stop the group gets SIGTERM and, when the child has not ended
  // within `grace`, SIGKILL; with no grace SIGKILL at once.
  std::chrono::milliseconds grace{0};
  const volatile sig_atomic_t* stop = nullptr;  // the wait ends when this becomes non-zero
  std::vector<WatchedInput> inputs;
  // Called every `tick` while the child runs (none when zero).
  std::chrono::milliseconds tick{0};
  std::function<void()> on_tick;
  // After the child's end the rest of its group is killed (when it has a group of its own)
  // and the inputs are read until they are done or nothing more comes for `drain`.
  std::chrono::milliseconds drain{0};
};

enum class WaitEnd {
  kEnded,     // the child ended by itself
  kTimedOut,  // the deadline passed; its group was ended
  kStopped,   // the stop flag was raised; its group was ended
};

// Waits as `wait` says. On return the child has ended (it is not yet reaped).
WaitEnd WaitForChild(ChildProcess& child, const ChildWait& wait);

}  // namespace telkaro
