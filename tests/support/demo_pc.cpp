// Demo PCs for the end-to-end tests.
#include "tests/support/demo_pc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "tests/support/bounded_run.h"

namespace telkaro::test {

namespace fs = std::filesystem;

namespace {

// A one-line file of make-demo-pc.sh without its line end.
std::string LineOf(const fs::path& file) {
  std::string text = ReadHostFile(file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

DemoLayout LayOutDemoPc(const fs::path& folder, const std::string& kind, const fs::path& dist) {
  std::vector<std::string> argv = {TELKARO_MAKE_DEMO_PC, folder.string()};
  std::istringstream words(kind);
  for (std::string word; words >> word;) argv.push_back(word);
  const BoundedResult made =
      RunCommand(argv, {{"TELKARO_BIN", TELKARO_BIN_DIR}, {"TELKARO_DIST", dist.string()}});
  if (made.exit_status != 0) {
    throw std::runtime_error("make-demo-pc.sh failed: " + made.out + made.err);
  }
  DemoLayout layout;
  layout.drives = LineOf(folder / "drives");
  layout.start = LineOf(folder / "start");
  std::istringstream args(LineOf(folder / "args"));
  for (std::string arg; args >> arg;) layout.arguments.push_back(arg);
  return layout;
}

void FixTimes(const fs::path& folder) {
  RunCommand(
      {"find", folder.string(), "-exec", "touch", "-h", "-d", "2026-02-14 10:30:00", "{}", "+"});
}

std::string DemoKeys(const std::string& kind, const std::string& menu_key) {
  std::string keys = "\n\n\n\n\n";                   // paths: all proposals
  keys += "Hans\nMeier\nhansi\ngeheim\nDemo-Box\n";  // sysop and BBS
  keys += "<BS>2\n\n\n\n";                           // 2 lines, drives, guests, new
  keys += "\n\n\n\n\n\n";                            // line 1: defaults
  keys += "<BS>1\n\n\n\n\n\n";                       // line 2: COM 1
  if (kind == "cd") keys += menu_key;                // menu set
  keys += " ";                                       // "--  Taste  --"
  return keys;
}

DemoPc::DemoPc(const std::string& kind, const fs::path& dist) {
  static int counter = 0;
  root_ = fs::temp_directory_path() /
          ("telkaro-demo-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(root_);
  DemoLayout layout = LayOutDemoPc(root_, kind, dist.empty() ? fs::path(TELKARO_DIST_DIR) : dist);
  drives_ = layout.drives;
  start_ = layout.start;
  arguments_ = layout.arguments;
  FixTimes(root_);
  fs::create_directory(root_ / "tmp");
}

DemoPc::~DemoPc() {
  RunCommand({"chmod", "-R", "u+w", root_.string()});
  fs::remove_all(root_);
}

fs::path DemoPc::Drive(char letter) const {
  return root_ / std::string(1, static_cast<char>(std::tolower(letter)));
}

std::map<std::string, std::string> DemoPc::InstallEnvironment() const {
  return {{"TELKARO_DRIVES", drives_},
          {"TELKARO_KEYS", (root_ / "keys").string()},
          {"TELKARO_SCREEN", (root_ / "screen").string()},
          {"TELKARO_CLOCK", "2026-03-05T14:05:09"},
          {"TELKARO_NODELAY", "1"},
          // What a run leaves in the temporary folder (the logs of DOSBox lines, a killed
          // session's folder) goes with the PC.
          {"TMPDIR", (root_ / "tmp").string()}};
}

ProcessResult DemoPc::Install(const std::string& keys) const {
  return Install(keys, {}, {});
}

ProcessResult DemoPc::Install(const std::string& keys, const std::vector<std::string>& options,
                              const std::map<std::string, std::string>& environment) const {
  WriteHostFile(root_ / "keys", keys);
  std::map<std::string, std::string> all = InstallEnvironment();
  for (const auto& [name, value] : environment) all[name] = value;
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), arguments_.begin(), arguments_.end());
  return RunProcess(fs::path(TELKARO_BIN_DIR) / "telkaro", arguments, all, start_);
}

std::string DemoPc::ScreenDump() const {
  return ReadHostFile(root_ / "screen");
}

std::vector<std::string> DemoPc::Entries() const {
  std::vector<std::string> entries;
  for (const char* drive : {"a", "c", "d", "e"}) {
    fs::path folder = root_ / drive;
    if (!fs::exists(folder)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      std::string name = std::string(drive) + "/" + fs::relative(entry.path(), folder).string();
      if (entry.is_directory()) name += "/";
      entries.push_back(name);
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Everything a run could touch on the drive folders: kind, size, mode, inode,
// modification and status-change times in nanoseconds, and the bytes of each file.
std::vector<std::pair<std::string, std::string>> DemoPc::InstalledTree() const {
  std::vector<std::pair<std::string, std::string>> tree;
  for (const std::string& entry : Entries()) {
    if (entry.rfind("c/", 0) != 0 && entry.rfind("d/", 0) != 0) continue;
    tree.emplace_back(entry, entry.back() == '/' ? "" : ReadHostFile(root_ / entry));
  }
  return tree;
}

std::map<std::string, std::string> DemoPc::Snapshot() const {
  std::map<std::string, std::string> snapshot;
  // c2: a second medium of C: that a test lays out
  for (const char* drive : {"a", "c", "c2", "d", "e"}) {
    const fs::path folder = root_ / drive;
    if (!fs::exists(folder)) continue;
    std::vector<fs::path> paths = {folder};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      paths.push_back(entry.path());
    }
    for (const fs::path& path : paths) {
      struct stat info {};
      lstat(path.c_str(), &info);
      std::ostringstream line;
      line << info.st_mode << ' ' << info.st_size << ' ' << info.st_ino << ' ' << info.st_nlink
           << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ' '
           << info.st_ctim.tv_sec << '.' << info.st_ctim.tv_nsec;
      if (S_ISREG(info.st_mode)) line << ' ' << ReadHostFile(path);
      snapshot[path.lexically_relative(root_).string()] = line.str();
    }
  }
  return snapshot;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string ComparableRecord(std::string text, const std::string& from, const std::string& to) {
  text = ReplacedAll(text, from, to);
  return text.substr(text.find('\n') + 1);
}

}  // namespace telkaro::test
