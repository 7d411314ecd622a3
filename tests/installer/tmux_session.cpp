// The tmux server of the real-terminal tests.
#include "tmux_session.h"

#include <chrono>
#include <thread>

#include "run_process.h"

namespace telkaro::test {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::filesystem::path& folder) : folder_(folder) {
  std::filesystem::create_directories(folder_);
  WriteHostFile(folder_ / "tmux.conf",
                "set -g status off\nset -g default-terminal screen\nset -g escape-time 0\n"
                "set -g remain-on-exit off\n");
}

TmuxSession::~TmuxSession() {
  if (started_) ShellOutput(Tmux() + " kill-server >/dev/null 2>&1");
}

std::string TmuxSession::Tmux() const {
  return "LC_ALL=C.UTF-8 tmux -u -S " + ShellQuoted((folder_ / "socket").string()) + " -f " +
         ShellQuoted((folder_ / "tmux.conf").string());
}

bool TmuxSession::Start(const std::string& shell_command) {
  std::filesystem::remove(folder_ / "status");
  const std::string status = ShellQuoted((folder_ / "status").string());
  const std::string inner =
      "(" + shell_command + "); echo $? > " + status + ".new; mv " + status + ".new " + status;
  int code = 0;
  ShellOutput(Tmux() + " new-session -d -x 80 -y 25 -s main " +
                  ShellQuoted("sh -c " + ShellQuoted(inner)) + " 2>&1",
              &code);
  started_ = code == 0;
  return started_;
}

void TmuxSession::SendKeys(const std::string& key_names) {
  ShellOutput(Tmux() + " send-keys -t main " + key_names);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void TmuxSession::SendText(const std::string& text) {
  ShellOutput(Tmux() + " send-keys -t main -l " + ShellQuoted(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void TmuxSession::CopyOutputTo(const std::filesystem::path& file) {
  ShellOutput(Tmux() + " pipe-pane -t main -o " +
              ShellQuoted("cat >> " + ShellQuoted(file.string())));
}

std::string TmuxSession::Capture() {
  return ShellOutput(Tmux() + " capture-pane -p -t main 2>/dev/null");
}

std::string TmuxSession::PaneTitle() {
  return ShellOutput(Tmux() + " display-message -p -t main '#{pane_title}' 2>/dev/null");
}

bool TmuxSession::WaitFor(const std::string& text, int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int TmuxSession::WaitForExit(int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(folder_ / "status")) {
      return std::stoi(ReadHostFile(folder_ / "status"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

}  // namespace telkaro::test
