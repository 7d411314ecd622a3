// The life of a watched run around the platform: overlays and snapshots before, the run
// supervised in a child process, record and plan after.
#include "preview/change_watch.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/files/signal_takeover.h"
#include "platform/terminal/ending_signals.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxAutoexecBytes = 1 << 20;

std::string OptionsText(const DriveMapping& drive) {
  std::string text;
  const auto add = [&text](const std::string& option) {
    text += text.empty() ? option : "," + option;
  };
  if (drive.read_only) add("ro");
  if (drive.size) add("size=" + std::to_string(*drive.size));
  if (drive.free) add("free=" + std::to_string(*drive.free));
  return text;
}

// The drive's folders as the drive map writes them: a set of media joined by '+'.
std::string FoldersText(const DriveMapping& drive) {
  std::string text = drive.host_folder;
  for (const std::string& medium : drive.other_media) text += "+" + medium;
  return text;
}

// The host name of the drive root's AUTOEXEC.BAT in any letter case, "" when none.
std::string AutoexecNameIn(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (strcasecmp(name.c_str(), "AUTOEXEC.BAT") == 0 && it->is_regular_file(error)) return name;
  }
  return "";
}

// The bytes of a file for a diff; false when it is too large (or cannot be read).
bool SmallFileText(const fs::path& path, std::string& text) {
  const int fd = OpenForReading(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 ||
      static_cast<std::uintmax_t>(info.st_size) > kMaxAutoexecBytes) {
    if (fd >= 0) close(fd);
    return false;
  }
  text.clear();
  char block[65536];
  ssize_t got = 0;
  while ((got = read(fd, block, sizeof block)) > 0)
    text.append(block, static_cast<std::size_t>(got));
  close(fd);
  return got == 0;
}

// Whether two files hold the same bytes (false when either cannot be read).
bool SameBytes(const fs::path& a, const fs::path& b) {
  const int fd_a = OpenForReading(AT_FDCWD, a.c_str(), O_RDONLY | O_CLOEXEC);
  const int fd_b = OpenForReading(AT_FDCWD, b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fd_a >= 0 && fd_b >= 0;
  std::vector<char> block_a(65536);
  std::vector<char> block_b(65536);
  while (same) {
    const ssize_t got_a = read(fd_a, block_a.data(), block_a.size());
    // A file read in pieces: the other is read up to the same count.
    ssize_t got_b = 0;
    while (got_a > 0 && got_b < got_a) {
      const ssize_t more =
          read(fd_b, block_b.data() + got_b, static_cast<std::size_t>(got_a - got_b));
      if (more <= 0) break;
      got_b += more;
    }
    if (got_a == 0) {
      same = read(fd_b, block_b.data(), 1) == 0;
      break;
    }
    same = got_a > 0 && got_b == got_a &&
           std::equal(block_a.begin(), block_a.begin() + got_a, block_b.begin());
  }
  if (fd_a >= 0) close(fd_a);
  if (fd_b >= 0) close(fd_b);
  return same;
}

// --- The output files -------------------------------------------------------------------

// Where an output file goes: absolute (a relative name against the folder the run was
// started in), its folder's symlinks resolved, and the file's own when it is one.
bool ResolveOutput(const std::string& given, const char* what, fs::path& target,
                   std::string& error) {
  std::error_code fs_error;
  const fs::path absolute = fs::absolute(given, fs_error);
  const fs::path folder = fs::canonical(absolute.parent_path(), fs_error);
  if (fs_error || absolute.filename().empty()) {
    error = std::string("telkaro: the ") + what + " file cannot be written: " + given +
            (fs_error ? ": " + fs_error.message() : ": names a folder");
    return false;
  }
  target = folder / absolute.filename();
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    const fs::path resolved = fs::canonical(target, fs_error);
    if (!fs_error) target = resolved;
  }
  if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = std::string("telkaro: the ") + what + " file " + given + " is no regular file (" +
            (S_ISFIFO(info.st_mode)  ? "a FIFO"
             : S_ISDIR(info.st_mode) ? "a folder"
                                     : "a device or socket") +
            "); name a file, or - for standard output";
    return false;
  }
  return true;
}

// The mode a new output file gets: an existing file's own, else what the umask leaves.
mode_t OutputMode(const fs::path& target) {
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Makes the temporary file beside the target, which proves now that the folder takes it.
bool OpenOutput(WatchOutput& output, const char* what, std::string& error) {
  if (output.target.empty()) return true;
  std::string pattern =
      (output.target.parent_path() / ("." + output.target.filename().string() + ".XXXXXX"))
          .string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::string("telkaro: the ") + what + " file cannot be written: " + output.given +
            ": " + std::strerror(errno);
    return false;
  }
  fchmod(fd, OutputMode(output.target));
  output.fd = fd;
  output.temporary = pattern;
  return true;
}

void DiscardOutput(WatchOutput& output) {
  if (output.fd < 0) return;
  close(output.fd);
  unlink(output.temporary.c_str());
  output.fd = -1;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool WriteOutput(WatchOutput& output, const std::string& text) {
  if (output.given.empty()) return true;
  if (output.target.empty()) {
    std::fflush(stdout);
    if (WriteAll(STDOUT_FILENO, text)) return true;
    std::fprintf(stderr, "telkaro: writing %s to standard output failed: %s\n",
                 output.given.c_str(), std::strerror(errno));
    return false;
  }
  const bool wrote = WriteAll(output.fd, text);
  const int write_error = errno;
  const bool closed = close(output.fd) == 0;
  output.fd = -1;
  if (wrote && closed && rename(output.temporary.c_str(), output.target.c_str()) == 0) return true;
  std::fprintf(stderr, "telkaro: writing %s failed: %s\n", output.given.c_str(),
               std::strerror(wrote ? errno : write_error));
  unlink(output.temporary.c_str());
  return false;
}

bool SameOutput(const WatchOutput& a, const WatchOutput& b) {
  if (a.given.empty() || b.given.empty()) return false;
  if (a.target == b.target) return true;
  struct stat sa {};
  struct stat sb {};
  return stat(a.target.c_str(), &sa) == 0 && stat(b.target.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// In a preview no file may appear in a drive's folder, any medium of it.
bool OutsideTheDrives(const std::string& given, const char* what, const fs::path& path,
                      const std::vector<DriveMapping>& drives, std::string& error) {
  const DriveMapping* drive = DriveHolding(path, drives);
  if (drive == nullptr) return true;
  error = std::string("telkaro: the ") + what + " file " + given + " lies on drive " +
          std::string(1, drive->letter) + ": (" + FoldersText(*drive) +
          "), and a preview writes nothing on the drives; name a file in another folder";
  return false;
}

// --- The supervision ----------------------------------------------------------------------

// The actions before the watch, by signal number (the forked run puts them back).
std::array<struct sigaction, NSIG> actions_before;
volatile sig_atomic_t run_pid = 0;
volatile sig_atomic_t pending_signal = 0;

void PassOnSignal(int signal_number) {
  const int saved = errno;
  if (run_pid > 0) {
    kill(static_cast<pid_t>(run_pid), signal_number);
  } else if (pending_signal == 0) {
    pending_signal = signal_number;  // before the run started: it does not start
  }
  errno = saved;
}

// From the start of the watch on: a signal that would end the process is passed on to the
// run, or (before it started) ends the watch; one the process was started ignoring stays
// ignored.
void HoldEndingSignals() {
  struct sigaction action {};
  action.sa_handler = PassOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : EndingSignals()) {
    TakeOverSignal(signal_number, action, actions_before[signal_number]);
  }
}

void RestoreEndingSignals() {
  for (const int signal_number : EndingSignals()) {
    sigaction(signal_number, &actions_before[signal_number], nullptr);
  }
}

std::string EndText(const WatchedEnd& end) {
  if (end.signal == 0) return "exit status " + std::to_string(end.exit_status);
  const char* name = sigabbrev_np(end.signal);
  return "ended by " +
         (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(end.signal));
}

}  // namespace

bool ChangeWatch::Active() const {
  return options.preview || !options.plan_path.empty() || !options.changes_path.empty();
}

bool StartChangeWatch(const ChangeWatchOptions& options, std::vector<DriveMapping>& drives,
                      std::string& drive_map_text, ChangeWatch& watch, std::string& error) {
  watch = ChangeWatch{};
  watch.options = options;
  if (!watch.Active()) return true;
  // The outputs first: a name that cannot be written ends the run before anything else.
  struct Output {
    WatchOutput& output;
    const std::string& given;
    const char* what;
  };
  for (const Output& item : {Output{watch.changes, options.changes_path, "changes"},
                             Output{watch.plan, options.plan_path, "plan"}}) {
    item.output.given = item.given;
    if (item.given.empty() || item.given == "-") continue;
    if (!ResolveOutput(item.given, item.what, item.output.target, error)) return false;
    if (options.preview &&
        !OutsideTheDrives(item.given, item.what, item.output.target, drives, error)) {
      return false;
    }
  }
  if (SameOutput(watch.plan, watch.changes)) {
    error = "telkaro: --plan and --changes name the same file (" + options.plan_path +
            "); give each its own";
    return false;
  }
  if (options.preview) {
    for (const auto& [what, given] : options.run_outputs) {
      if (given.empty()) continue;
      std::error_code fs_error;
      const fs::path path = fs::weakly_canonical(fs::absolute(given, fs_error), fs_error);
      if (!OutsideTheDrives(given, what.c_str(), path, drives, error)) return false;
    }
  }
  for (const DriveMapping& drive : drives) {
    watch.drive_map.push_back(RecordedDrive{drive.letter, FoldersText(drive), OptionsText(drive)});
  }
  HoldEndingSignals();
  const std::vector<DriveMapping> real_drives = drives;
  if (options.preview && !StartPreviewOverlay(drives, watch.overlay, error)) return false;
  if (!OpenOutput(watch.changes, "changes", error) || !OpenOutput(watch.plan, "plan", error)) {
    DiscardOutput(watch.changes);
    StopPreviewOverlay(watch.overlay);
    return false;
  }
  if (options.preview) {
    // The drive map text for host tools names the overlay folders too.
    drive_map_text = DriveMapText(drives);
  }
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const DriveMapping& drive = drives[i];
    if (drive.read_only) continue;
    std::vector<std::string> run_media{drive.host_folder};
    run_media.insert(run_media.end(), drive.other_media.begin(), drive.other_media.end());
    std::vector<std::string> real_media{real_drives[i].host_folder};
    real_media.insert(real_media.end(), real_drives[i].other_media.begin(),
                      real_drives[i].other_media.end());
    for (std::size_t m = 0; m < run_media.size(); ++m) {
      ChangeWatch::Watched watched;
      watched.letter = drive.letter;
      watched.medium = m;
      watched.media = run_media.size();
      watched.drive_folder = fs::canonical(real_media[m]);
      watched.run_folder = fs::canonical(run_media[m]);
      for (const PreviewDrive& overlaid : watch.overlay.drives) {
        if (overlaid.overlay_folder == run_media[m]) watched.overlay = &overlaid;
      }
      watched.before = watched.overlay != nullptr ? SnapshotBeforeOverlayRun(*watched.overlay)
                                                  : SnapshotTree(watched.run_folder);
      watched.autoexec.letter = drive.letter;
      watched.autoexec_name = AutoexecNameIn(watched.run_folder);
      if (!watched.autoexec_name.empty()) {
        watched.autoexec.existed_before = true;
        if (!SmallFileText(watched.run_folder / watched.autoexec_name, watched.autoexec.old_text)) {
          watched.autoexec.too_large = true;
        }
      }
      watch.drives.push_back(std::move(watched));
    }
  }
  return true;
}

namespace {

bool ReadByte(int fd, unsigned char& byte) {
  for (;;) {
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1;
  }
}

WatchedEnd EndOfStatus(int status) {
  WatchedEnd end;
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
    end.exit_status = 128 + end.signal;
  } else {
    end.exit_status = WEXITSTATUS(status);
  }
  return end;
}

// The child's side: the run, its end told to the parent, the wait for the parent's finish,
// then `after`.
[[noreturn]] void RunAsChild(const std::function<int(const std::function<void()>&)>& run,
                             const std::function<int(int)>& after, int tell, int hear) {
  const int status = run([tell] {
    const unsigned char started = 'S';
    [[maybe_unused]] const ssize_t wrote = write(tell, &started, 1);
  });
  const unsigned char ended[2] = {'E', static_cast<unsigned char>(status)};
  [[maybe_unused]] const ssize_t wrote = write(tell, ended, 2);
  close(tell);
  unsigned char byte = 0;
  while (ReadByte(hear, byte)) {
  }
  close(hear);
  std::exit(after(status));
}

}  // namespace

WatchedEnd RunWatched(const std::function<int(const std::function<void()>&)>& run,
                      const std::function<void(const WatchedEnd&)>& finish,
                      const std::function<int(int)>& after) {
  WatchedEnd end;
  if (pending_signal != 0) {
    end.signal = pending_signal;
    end.exit_status = 128 + end.signal;
    finish(end);
    return end;
  }
  // The child tells on `told` that the platform started and how the run ended; it waits on
  // `heard` (until it is closed) for the record and the plan before anything follows.
  int told[2] = {-1, -1};
  int heard[2] = {-1, -1};
  if (pipe2(told, O_CLOEXEC) != 0 || pipe2(heard, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "telkaro: the run cannot be started: %s\n", std::strerror(errno));
    end.exit_status = 2;
    finish(end);
    return end;
  }
  std::fflush(nullptr);
  const pid_t parent = getpid();
  // Signals held across the fork, so that the child's process id is known before one comes.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t child = fork();
  if (child == 0) {
    RestoreEndingSignals();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) raise(SIGTERM);
    close(told[0]);
    close(heard[1]);
    RunAsChild(run, after, told[1], heard[0]);
  }
  if (child > 0) run_pid = child;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(told[1]);
  close(heard[0]);
  if (child < 0) {
    std::fprintf(stderr, "telkaro: the run cannot be started: %s\n", std::strerror(errno));
    close(told[0]);
    close(heard[1]);
    end.exit_status = 2;
    finish(end);
    return end;
  }
  unsigned char byte = 0;
  bool reported = false;
  while (ReadByte(told[0], byte)) {
    if (byte == 'S') end.started = true;
    unsigned char status = 0;
    if (byte == 'E' && ReadByte(told[0], status)) {
      end.exit_status = status;
      reported = true;
      break;
    }
  }
  close(told[0]);
  int status = 0;
  if (reported) {
    finish(end);
    close(heard[1]);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run_pid = 0;
    return EndOfStatus(status);
  }
  // Ended before its end was told: by a signal, or an exit on the way.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run_pid = 0;
  close(heard[1]);
  const bool started = end.started;
  end = EndOfStatus(status);
  end.started = started;
  finish(end);
  return end;
}

bool FinishChangeWatch(ChangeWatch& watch, const WatchedEnd& end) {
  if (!watch.Active()) return true;
  if (!end.started) {
    DiscardOutput(watch.changes);
    DiscardOutput(watch.plan);
    StopPreviewOverlay(watch.overlay);
    return true;
  }
  const ChangeWatchOptions& options = watch.options;
  std::vector<DriveChanges> changes;
  std::vector<fs::path> content_folders;
  std::vector<AutoexecDiff> autoexec;
  for (ChangeWatch::Watched& watched : watch.drives) {
    DriveChanges drive = CompareSnapshots(
        watched.before, watched.overlay != nullptr
                            ? SnapshotAfterOverlayRun(*watched.overlay, watched.before)
                            : SnapshotTree(watched.run_folder));
    // Through an overlay a file the run only opened for writing has a new status: it counts
    // as changed where its bytes differ from the drive's.
    if (watched.overlay != nullptr) {
      std::erase_if(drive.changed_files, [&](const FileChange& file) {
        return file.status_only &&
               SameBytes(watched.run_folder / file.path, watched.drive_folder / file.path);
      });
    }
    drive.letter = watched.letter;
    drive.medium = watched.medium;
    drive.media = watched.media;
    drive.drive_folder = watched.drive_folder;
    const std::string now_name = AutoexecNameIn(watched.run_folder);
    if (!now_name.empty()) {
      watched.autoexec.exists_after = true;
      if (!SmallFileText(watched.run_folder / now_name, watched.autoexec.new_text)) {
        watched.autoexec.too_large = true;
      }
    }
    if (watched.autoexec.existed_before || watched.autoexec.exists_after) {
      watched.autoexec.medium = watched.medium;
      watched.autoexec.media = watched.media;
      autoexec.push_back(watched.autoexec);
    }
    changes.push_back(std::move(drive));
    content_folders.push_back(watched.run_folder);
  }
  const std::string how = EndText(end);
  bool ok = true;
  if (!watch.changes.given.empty()) {
    ok = WriteOutput(watch.changes, ChangeRecordText(changes, content_folders, watch.drive_map,
                                                     options.preview, how)) &&
         ok;
  }
  if (options.preview || !watch.plan.given.empty()) {
    const std::string plan = PlanText(changes, autoexec, options.preview, how, end.signal != 0);
    // A preview's plan goes to standard output in any case, and there only once.
    if (options.preview && !(watch.plan.target.empty() && !watch.plan.given.empty())) {
      std::fflush(stdout);
      if (!WriteAll(STDOUT_FILENO, plan)) ok = false;
    }
    ok = WriteOutput(watch.plan, plan) && ok;
  }
  StopPreviewOverlay(watch.overlay);
  return ok;
}

}  // namespace telkaro
