// Starting and waiting for child processes (see child_process.h).
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace telkaro {

namespace {

using Clock = ChildWait::Clock;

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

// The argument and environment vectors execve takes, pointing into `texts`.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The standard descriptor `target` of the child: where it comes from.
struct StreamPlan {
  int target;
  int source;  // a descriptor of ours, or kNullDevice
  SpawnStep step;
};

std::vector<StreamPlan> StreamPlans(const SpawnRequest& request) {
  std::vector<StreamPlan> plans;
  if (!request.terminal.empty()) return plans;
  const std::array<StreamPlan, 3> all = {StreamPlan{0, request.input, SpawnStep::kInput},
                                         StreamPlan{1, request.output, SpawnStep::kOutput},
                                         StreamPlan{2, request.error, SpawnStep::kOutput}};
  for (const StreamPlan& plan : all) {
    if (plan.source != kInheritStream) plans.push_back(plan);
  }
  return plans;
}

bool CanEnter(const std::string& folder) {
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(folder.c_str(), X_OK) == 0;
}

// posix_spawn: the child is a copy that shares our memory until it runs the program.
pid_t SpawnBySystem(const SpawnRequest& request, SpawnFailure& failure) {
  const std::vector<char*> argv = Pointers(request.argv);
  const std::vector<char*> envp =
      request.own_environment ? Pointers(request.environment) : std::vector<char*>{};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  short flags = 0;
  if (request.group == ChildGroup::kSession || !request.terminal.empty()) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (request.group == ChildGroup::kOwn) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  sigset_t all;
  sigset_t before;
  if (request.publish_pid != nullptr) {
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    posix_spawnattr_setsigmask(&attributes, &before);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  if (request.default_signals) {
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&attributes, &every);
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<int> opened;
  bool ready = true;
  if (!request.terminal.empty()) {
    // Opened by a session leader without a terminal, it becomes the controlling one.
    posix_spawn_file_actions_addopen(&actions, 0, request.terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  }
  for (const StreamPlan& plan : StreamPlans(request)) {
    int source = plan.source;
    if (source == kNullDevice) {
      source = open("/dev/null", (plan.target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      if (source < 0) {
        failure = {plan.step, errno};
        ready = false;
        break;
      }
      opened.push_back(source);
    }
    posix_spawn_file_actions_adddup2(&actions, source, plan.target);
  }
  // A descriptor duplicated onto itself loses its close-on-exec flag.
  for (const int fd : request.kept) posix_spawn_file_actions_adddup2(&actions, fd, fd);
  if (!request.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
  }
  pid_t pid = -1;
  if (ready) {
    char** environment = request.own_environment ? const_cast<char**>(envp.data()) : environ;
    const int error =
        request.search_path
            ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment)
            : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment);
    if (error != 0) {
      pid = -1;
      // posix_spawn names no step; a folder that cannot be entered is the likely one.
      const bool folder = !request.folder.empty() && !CanEnter(request.folder);
      failure = {folder ? SpawnStep::kFolder : SpawnStep::kStart, error};
    }
  }
  if (request.publish_pid != nullptr) {
    *request.publish_pid = pid > 0 ? pid : 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  for (const int fd : opened) close(fd);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// The signals this process was started ignoring, as a shell's background job starts with
// SIGINT and SIGQUIT ignored: a fact of the start, taken before main, before any handler
// of ours is put on one of them. Every child gets them ignored again. SIGCHLD is the
// exception: ignored, it has the kernel reap our children before we can wait for them, so
// it is set back to the default here, for us and our children.
const sigset_t kIgnoredAtEntry = [] {
  sigset_t ignored;
  sigemptyset(&ignored);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) continue;
    if (signal_number == SIGCHLD) {
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigaction(SIGCHLD, &standard, nullptr);
    } else {
      sigaddset(&ignored, signal_number);
    }
  }
  return ignored;
}();

// True when a signal ignored at entry has a handler of ours now: a child started through
// exec alone would get it back at the default.
bool AnIgnoredSignalIsCaught() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&kIgnoredAtEntry, signal_number) != 1) continue;
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      return true;
    }
  }
  return false;
}

// What the child of SpawnByClone works from: everything prepared before the clone, and
// where it reports the step that failed (the memory is shared, the parent waits meanwhile).
struct CloneStart {
  const SpawnRequest* request;
  const std::vector<StreamPlan>* plans;
  char* const* argv;
  char* const* envp;
  pid_t parent;
  sigset_t before;
  int failed_step;  // SpawnStep; kNone while nothing failed
  int failed_error;
};

// The child of SpawnByClone, on a stack of its own in our memory until it runs the program:
// it makes only async-signal-safe calls, every signal blocked until just before exec, and
// writes nothing of ours but the report. Not instrumented: the sanitizers' bookkeeping of
// stack frames would be left behind in our memory by a frame that never returns.
__attribute__((no_sanitize("address", "undefined"))) int ClonedChild(void* argument) {
  CloneStart& start = *static_cast<CloneStart*>(argument);
  const SpawnRequest& request = *start.request;
  const auto fail = [&start](SpawnStep step) {
    start.failed_error = errno;
    start.failed_step = static_cast<int>(step);
    _exit(127);
  };
  // Our handlers (the terminal's, a watched run's, a sanitizer's) must not run here once the
  // signals are unblocked before exec (a signal held meanwhile would run one on our
  // memory): every signal goes back to the default, as posix_spawn's child does it;
  // ignored signals stay ignored, as exec keeps, and those we were started ignoring are
  // ignored again even where we catch them. (The handler table is the child's own:
  // CLONE_SIGHAND is not given.)
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    struct sigaction before {};
    if (sigaction(signal_number, &standard, &before) == 0 && before.sa_handler == SIG_IGN) {
      sigaction(signal_number, &before, nullptr);
    }
  }
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!request.default_signals && sigismember(&kIgnoredAtEntry, signal_number) != 1) continue;
    struct sigaction wanted {};
    wanted.sa_handler = request.default_signals ? SIG_DFL : SIG_IGN;
    sigaction(signal_number, &wanted, nullptr);  // refused for SIGKILL and SIGSTOP
  }
  if (request.group == ChildGroup::kSession || !request.terminal.empty()) {
    setsid();
  } else if (request.group == ChildGroup::kOwn) {
    setpgid(0, 0);
  }
  if (request.dies_with_parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != start.parent) _exit(127);  // the parent is already gone
  }
  if (!request.terminal.empty()) {
    const int terminal = open(request.terminal.c_str(), O_RDWR);
    if (terminal < 0 || dup2(terminal, 0) < 0 || dup2(terminal, 1) < 0 || dup2(terminal, 2) < 0) {
      fail(SpawnStep::kInput);
    }
    if (terminal > 2) close(terminal);
  }
  for (const StreamPlan& plan : *start.plans) {
    int source = plan.source;
    if (source == kNullDevice) {
      source = open("/dev/null", plan.target == 0 ? O_RDONLY : O_WRONLY);
      if (source < 0) fail(plan.step);
    }
    if (source == plan.target) {
      if (fcntl(source, F_SETFD, 0) != 0) fail(plan.step);
    } else if (dup2(source, plan.target) < 0) {
      fail(plan.step);
    }
    if (plan.source == kNullDevice && source > 2) close(source);
  }
  for (const int fd : request.kept) {
    if (fcntl(fd, F_SETFD, 0) != 0) fail(SpawnStep::kOutput);
  }
  if (!request.folder.empty() && chdir(request.folder.c_str()) != 0) fail(SpawnStep::kFolder);
  pthread_sigmask(SIG_SETMASK, &start.before, nullptr);
  char* const* environment = request.own_environment ? start.envp : environ;
  if (request.search_path) {
    execvpe(start.argv[0], start.argv, environment);
  } else {
    execve(start.argv[0], start.argv, environment);
  }
  fail(SpawnStep::kStart);
  return 127;
}

// The stack the cloned children run on, kept for the next one: a vfork-style clone holds
// us until the child has run its program, so one child uses it at a time (per thread: the
// lock keeps other threads off it meanwhile). Mapped once, its pages are touched once.
struct CloneStack {
  std::mutex lock;
  void* base = nullptr;
  std::size_t size = 0;
};

CloneStack& TheCloneStack() {
  static CloneStack* const stack = new CloneStack;  // lives as long as the process
  return *stack;
}

// Makes `stack` at least `size` bytes; false (errno set) when no memory can be had.
bool ReserveCloneStack(CloneStack& stack, std::size_t size) {
  if (stack.size >= size) return true;
  void* const base = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return false;
  if (stack.base != nullptr) munmap(stack.base, stack.size);
  stack.base = base;
  stack.size = size;
  return true;
}

// For a child that must die with us: PR_SET_PDEATHSIG can only be set from inside the
// child, which posix_spawn cannot reach. The child is made the way posix_spawn makes its
// own: a clone that shares our memory, on a stack of its own, while we wait until it has
// run the program (or failed to). No copy of our memory is made, so a start costs the
// same however large this process is.
pid_t SpawnByClone(const SpawnRequest& request, SpawnFailure& failure) {
  const std::vector<char*> argv = Pointers(request.argv);
  const std::vector<char*> envp =
      request.own_environment ? Pointers(request.environment) : std::vector<char*>{};
  const std::vector<StreamPlan> plans = StreamPlans(request);
  // Room for the child's frames and for execvpe, which builds each candidate path on the
  // stack.
  const char* const path = getenv("PATH");
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t stack_size =
      ((64 * 1024 + (path != nullptr ? std::strlen(path) : 0) + request.argv[0].size() + page - 1) /
       page) *
      page;
  CloneStack& stack = TheCloneStack();
  const std::lock_guard<std::mutex> hold(stack.lock);
  if (!ReserveCloneStack(stack, stack_size)) {
    failure = {SpawnStep::kSystem, errno};
    return -1;
  }
  CloneStart start{
      &request, &plans, argv.data(), envp.data(), getpid(), {}, static_cast<int>(SpawnStep::kNone),
      0};
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &start.before);
  const pid_t pid = clone(ClonedChild, static_cast<char*>(stack.base) + stack.size,
                          CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int clone_error = errno;
  if (pid > 0 && request.publish_pid != nullptr) *request.publish_pid = pid;
  pthread_sigmask(SIG_SETMASK, &start.before, nullptr);
  if (pid < 0) {
    failure = {SpawnStep::kSystem, clone_error};
    return -1;
  }
  if (start.failed_step != static_cast<int>(SpawnStep::kNone)) {
    failure = {static_cast<SpawnStep>(start.failed_step), start.failed_error};
    if (request.publish_pid != nullptr) *request.publish_pid = 0;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

// Milliseconds from now to `until` for poll, rounded up; -1 for no bound.
int PollTimeout(Clock::time_point now, Clock::time_point until) {
  if (until == Clock::time_point::max()) return -1;
  if (until <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Sleeps until the child has ended or `until` has passed; true once it has ended.
bool SleepUntilEnded(const ChildProcess& child, Clock::time_point until) {
  while (!child.HasEnded()) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return false;
    int timeout = PollTimeout(now, until);
    if (child.PidFd() >= 0) {
      pollfd wait_on{child.PidFd(), POLLIN, 0};
      poll(&wait_on, 1, timeout);
    } else {
      if (timeout < 0 || timeout > 20) timeout = 20;
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
    }
  }
  return true;
}

// Ends the child's group: politely first when there is a grace period.
void EndGroup(const ChildProcess& child, std::chrono::milliseconds grace) {
  if (grace.count() > 0) {
    child.SignalGroup(SIGTERM);
    if (SleepUntilEnded(child, Clock::now() + grace)) return;
  }
  child.SignalGroup(SIGKILL);
  SleepUntilEnded(child, Clock::time_point::max());
}

// Reads the inputs that are not done yet until nothing more comes within `drain`.
void DrainInputs(const std::vector<WatchedInput>& inputs, std::vector<bool>& done,
                 std::chrono::milliseconds drain) {
  while (true) {
    std::vector<pollfd> watched;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (done[i]) continue;
      watched.push_back({inputs[i].fd, POLLIN, 0});
      which.push_back(i);
    }
    if (watched.empty()) return;
    const int ready = poll(watched.data(), watched.size(), static_cast<int>(drain.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    for (std::size_t k = 0; k < watched.size(); ++k) {
      if (watched[k].revents != 0 && !inputs[which[k]].take(inputs[which[k]].fd)) {
        done[which[k]] = true;
      }
    }
  }
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (Started() && !reaped_) {
    SignalGroup(SIGKILL);
    Reap();
  }
  if (pidfd_ >= 0) close(pidfd_);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
  *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    this->~ChildProcess();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    own_group_ = other.own_group_;
    reaped_ = other.reaped_;
    status_ = other.status_;
  }
  return *this;
}

bool ChildProcess::HasEnded() const {
  if (reaped_) return true;
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

void ChildProcess::SignalGroup(int signal_number) const {
  if (!Started() || reaped_) return;  // its id may belong to another process by now
  kill(own_group_ ? -pid_ : pid_, signal_number);
}

int ChildProcess::Reap() {
  if (!Started() || reaped_) return status_;
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  return status_;
}

ChildProcess SpawnChild(const SpawnRequest& request, SpawnFailure& failure) {
  failure = {};
  ChildProcess child;
  if (request.argv.empty()) {
    failure = {SpawnStep::kStart, EINVAL};
    return child;
  }
  // posix_spawn can set a signal only back to the default, not to ignored.
  const pid_t pid =
      request.dies_with_parent || (!request.default_signals && AnIgnoredSignalIsCaught())
          ? SpawnByClone(request, failure)
          : SpawnBySystem(request, failure);
  if (pid <= 0) return child;
  child.pid_ = pid;
  child.pidfd_ = OpenPidFd(pid);
  child.own_group_ = request.group != ChildGroup::kOurs || !request.terminal.empty();
  return child;
}

std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& removed) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const auto named = [name](const auto& other) { return name == other; };
    const bool replaced = std::any_of(set.begin(), set.end(),
                                      [name](const auto& entry) { return name == entry.first; });
    if (replaced || std::any_of(removed.begin(), removed.end(), named)) continue;
    environment.emplace_back(text);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
  return environment;
}

WaitEnd WaitForChild(ChildProcess& child, const ChildWait& wait) {
  std::vector<bool> done(wait.inputs.size(), false);
  const bool ticking = wait.tick.count() > 0 && wait.on_tick;
  Clock::time_point next_tick = Clock::now() + wait.tick;
  WaitEnd end = WaitEnd::kEnded;
  while (!child.HasEnded()) {
    if (wait.stop != nullptr && *wait.stop != 0) {
      end = WaitEnd::kStopped;
      break;
    }
    Clock::time_point now = Clock::now();
    if (now >= wait.deadline) {
      end = WaitEnd::kTimedOut;
      break;
    }
    if (ticking && now >= next_tick) {
      wait.on_tick();
      next_tick = Clock::now() + wait.tick;
      continue;
    }
    Clock::time_point until = wait.deadline;
    if (ticking) until = std::min(until, next_tick);
    int timeout = PollTimeout(now, until);
    // Without a pidfd the end is looked for every 50 ms; a stop flag raised just before
    // the poll is seen within a second.
    const int most = child.PidFd() < 0 ? 50 : wait.stop != nullptr ? 1000 : -1;
    if (most >= 0 && (timeout < 0 || timeout > most)) timeout = most;
    std::vector<pollfd> watched;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < wait.inputs.size(); ++i) {
      if (done[i]) continue;
      watched.push_back({wait.inputs[i].fd, POLLIN, 0});
      which.push_back(i);
    }
    if (child.PidFd() >= 0) watched.push_back({child.PidFd(), POLLIN, 0});
    if (poll(watched.data(), watched.size(), timeout) <= 0) continue;
    for (std::size_t k = 0; k < which.size(); ++k) {
      if (watched[k].revents != 0 && !wait.inputs[which[k]].take(wait.inputs[which[k]].fd)) {
        done[which[k]] = true;
      }
    }
  }
  if (end != WaitEnd::kEnded) EndGroup(child, wait.grace);
  // The rest of the group, if any, goes now; what the child wrote before its end is read.
  if (child.HasOwnGroup()) child.SignalGroup(SIGKILL);
  DrainInputs(wait.inputs, done, wait.drain);
  return end;
}

}  // namespace telkaro
