// Running a program as a child process under a time bound (the built installer in the
// fault tests, the host tools the fixtures use): arguments, extra environment, working
// folder, standard input from a file or from a pipe that stays open, and a signal sent once
// a condition holds; output collected. Or the same run on a pseudo terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace telkaro::test {

struct BoundedRun {
  std::filesystem::path program;  // a name without a '/' is looked up on PATH
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // added to (or replacing) ours
  std::vector<std::string> unset;                  // removed from ours (not from the above)
  std::filesystem::path working_folder;
  std::filesystem::path input;  // standard input; empty: a pipe that stays open, no data
  std::chrono::milliseconds limit{30000};
  // Polled every few milliseconds while the child runs; when it first returns true,
  // `signal_number` is sent to the child.
  std::function<bool()> send_when;
  int signal_number = 0;
};

struct BoundedResult {
  int exit_status = -1;  // the exit code, or 128 + signal
  bool timed_out = false;
  bool signal_sent = false;
  std::string out;
  std::string err;
};

BoundedResult RunBounded(const BoundedRun& run);

// Runs the host tool `argv` (argv[0] looked up on PATH) with no input, in our folder and
// environment with `environment` put in, within `limit`.
BoundedResult RunCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment = {},
                         std::chrono::milliseconds limit = std::chrono::minutes(2));

// Runs `run` on a pseudo terminal of 80 x 25 (its controlling terminal, standard input,
// output and error; `run.input` is not used). Every 10 ms while it runs `act` gets the
// terminal's controlling side: it may type into it, or close it and set it to -1 (the
// terminal hangs up). What the program wrote is added to `output`. Returns the exit status
// (128 + signal), or -1 when the run overstayed `run.limit` and was killed.
int RunOnTerminal(const BoundedRun& run, std::string& output,
                  const std::function<void(int& master)>& act);

// True when standard error shows a report of the address or undefined-behaviour sanitizer.
bool SanitizerReport(const std::string& err);

}  // namespace telkaro::test
