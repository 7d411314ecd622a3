// The tmux server of the real-terminal tests.
#include "tests/support/tmux_session.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/bounded_run.h"
#include "tests/support/host_file.h"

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
  if (started_) Tmux({"kill-server"});
}

BoundedResult TmuxSession::Tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {
      "tmux", "-u", "-S", (folder_ / "socket").string(), "-f", (folder_ / "tmux.conf").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(argv, {{"LC_ALL", "C.UTF-8"}});
}

bool TmuxSession::Start(const std::string& shell_command) {
  std::filesystem::remove(folder_ / "status");
  const std::string status = ShellQuoted((folder_ / "status").string());
  const std::string inner =
      "(" + shell_command + "); echo $? > " + status + ".new; mv " + status + ".new " + status;
  started_ = Tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "main",
                   "sh -c " + ShellQuoted(inner)})
                 .exit_status == 0;
  return started_;
}

void TmuxSession::SendKeys(const std::string& key_names) {
  std::vector<std::string> arguments = {"send-keys", "-t", "main"};
  std::istringstream names(key_names);
  for (std::string name; names >> name;) arguments.push_back(name);
  Tmux(arguments);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void TmuxSession::SendText(const std::string& text) {
  Tmux({"send-keys", "-t", "main", "-l", text});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void TmuxSession::CopyOutputTo(const std::filesystem::path& file) {
  Tmux({"pipe-pane", "-t", "main", "-o", "cat >> " + ShellQuoted(file.string())});
}

std::string TmuxSession::Capture() {
  return Tmux({"capture-pane", "-p", "-t", "main"}).out;
}

std::string TmuxSession::PaneTitle() {
  return Tmux({"display-message", "-p", "-t", "main", "#{pane_title}"}).out;
}

std::string TmuxSession::PaneFormat(const std::string& format) {
  std::string text = Tmux({"display-message", "-p", "-t", "main", format}).out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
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
