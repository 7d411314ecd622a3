// A private tmux server with one 80 x 25 pane for the real-terminal tests: start a
// command line in it, send keys, capture the pane, wait for a text to show.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bounded_run.h"

namespace telkaro::test {

class TmuxSession {
 public:
  // `folder` holds the server's socket, its configuration and the command's exit status.
  explicit TmuxSession(const std::filesystem::path& folder);
  ~TmuxSession();  // kills the server
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Runs `shell_command` (sh syntax) in the pane; its exit status is kept.
  bool Start(const std::string& shell_command);
  // tmux key names (Left, Home, DC, BSpace, Enter, Escape ...), separated by blanks.
  void SendKeys(const std::string& key_names);
  // Literal text, UTF-8.
  void SendText(const std::string& text);
  // From now on, everything the command writes to the pane is appended to `file` as well.
  void CopyOutputTo(const std::filesystem::path& file);
  std::string Capture();
  std::string PaneTitle();
  // A tmux format of the pane ("#{alternate_on}", "#{cursor_flag}"), its line end cut.
  std::string PaneFormat(const std::string& format);
  // Polls the pane until `text` shows; false after `timeout_seconds`.
  bool WaitFor(const std::string& text, int timeout_seconds);
  // Waits for the command to end; its exit status, or -1 after the timeout.
  int WaitForExit(int timeout_seconds);

 private:
  // Runs the tmux client on this server with `arguments`.
  BoundedResult Tmux(const std::vector<std::string>& arguments) const;
  std::filesystem::path folder_;
  bool started_ = false;
};

// Single-quoted for sh.
std::string ShellQuoted(const std::string& text);

}  // namespace telkaro::test
