// Reading the system-call trace of a reference installation into its write events.
#include "tests/faults/write_trace.h"

#include <fstream>
#include <sstream>

namespace telkaro::test {

namespace fs = std::filesystem;

namespace {

struct TraceLine {
  std::string pid;
  std::string call;
  std::string arguments;  // between the parentheses
  std::string result;     // after " = "
};

// The closing parenthesis of the argument list: the last ')' followed by blanks and " = ".
// strace pads the result to a column, on a short call and on a call resumed after another
// process's line came between ("<... openat resumed>)             = 6</...>").
std::size_t ResultSeparator(const std::string& line, std::size_t& result) {
  for (std::size_t equals = line.rfind(" = "); equals != std::string::npos && equals > 0;
       equals = line.rfind(" = ", equals - 1)) {
    const std::size_t close = line.find_last_not_of(' ', equals);
    if (close != std::string::npos && line[close] == ')') {
      result = equals + 3;
      return close;
    }
  }
  return std::string::npos;
}

bool SplitLine(const std::string& line, TraceLine& parsed) {
  const std::size_t blank = line.find(' ');
  const std::size_t open = line.find('(');
  std::size_t result = 0;
  const std::size_t close = ResultSeparator(line, result);
  if (blank == std::string::npos || open == std::string::npos || close == std::string::npos ||
      open < blank || close < open) {
    return false;
  }
  parsed.pid = line.substr(0, blank);
  parsed.call = line.substr(blank + 1, open - blank - 1);
  parsed.call.erase(0, parsed.call.find_first_not_of(' '));  // strace pads the pid column
  parsed.arguments = line.substr(open + 1, close - open - 1);
  parsed.result = line.substr(result);
  return true;
}

// The quoted strings of an argument list, with strace's escapes of \" and \\ undone.
std::vector<std::string> QuotedStrings(const std::string& text) {
  std::vector<std::string> strings;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '"') continue;
    std::string value;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      value += text[at];
    }
    strings.push_back(value);
  }
  return strings;
}

// The path strace -y shows after a descriptor ("5</tmp/x>"), the first in `text`.
std::string DescriptorPath(const std::string& text) {
  const std::size_t open = text.find('<');
  const std::size_t close = text.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return text.substr(open + 1, close - open - 1);
}

long long Number(const std::string& text) {
  try {
    return std::stoll(text);
  } catch (...) {
    return -1;
  }
}

// The last comma-separated argument as a number ("write(3<..>, ""..., 176)" gives 176).
long long LastArgument(const std::string& arguments) {
  const std::size_t comma = arguments.rfind(',');
  return Number(comma == std::string::npos ? arguments : arguments.substr(comma + 1));
}

class TraceReader {
 public:
  TraceReader(const fs::path& pc_folder, const std::string& drive_folder)
      : pc_(pc_folder.lexically_normal()), drive_(drive_folder) {}

  void Start(const std::map<std::string, std::int64_t>& at_start) {
    for (const auto& [path, size] : at_start) {
      TracedFile file;
      file.paths.push_back(path);
      file.existed_at_start = true;
      file.size = size;
      live_[path] = trace_.files.size();
      trace_.files.push_back(file);
    }
  }

  void Take(const TraceLine& line) {
    if (first_pid_.empty()) first_pid_ = line.pid;
    const bool child = line.pid != first_pid_;
    const std::string& call = line.call;
    if (call == "openat" || call == "openat2" || call == "open" || call == "creat") {
      const long long fd = Number(line.result);
      if (fd < 0) return;
      const std::string path = Relative(DescriptorPath(line.result));
      if (path.empty()) return;
      const bool creates = line.arguments.find("O_CREAT") != std::string::npos || call == "creat";
      const bool truncates = line.arguments.find("O_TRUNC") != std::string::npos || call == "creat";
      positions_[line.pid + ":" + std::to_string(fd)] = 0;
      auto found = live_.find(path);
      if (found != live_.end() && !truncates) return;
      if (found == live_.end() && !creates) return;
      // A create over a file replaces it: its bytes go, a new file begins.
      if (found != live_.end()) Remove(found->second, path, child);
      TracedFile file;
      file.paths.push_back(path);
      file.by_child = child;
      live_[path] = trace_.files.size();
      trace_.files.push_back(file);
      Event(live_[path], path, child, false);
    } else if (call == "lseek") {
      const long long fd = Number(line.arguments);
      const long long position = Number(line.result);
      if (fd >= 0 && position >= 0) positions_[line.pid + ":" + std::to_string(fd)] = position;
    } else if (call == "write" || call == "pwrite64") {
      const long long fd = Number(line.arguments);
      const long long count = Number(line.result);
      const std::string path = Relative(DescriptorPath(line.arguments));
      if (fd < 0 || count <= 0 || path.empty() || !live_.contains(path)) return;
      long long& position = positions_[line.pid + ":" + std::to_string(fd)];
      if (call == "pwrite64") position = LastArgument(line.arguments);
      position += count;
      TracedFile& file = trace_.files[live_[path]];
      const std::int64_t growth = position > file.size ? position - file.size : 0;
      file.size += growth;
      Grow(path, growth);
      Event(live_[path], path, child, growth > 0);
    } else if (call == "copy_file_range" || call == "sendfile") {
      // The copy goes to the second descriptor of copy_file_range, the first of sendfile.
      const long long count = Number(line.result);
      std::string arguments = line.arguments;
      if (call == "copy_file_range") arguments = arguments.substr(arguments.find(',') + 1);
      arguments.erase(0, arguments.find_first_not_of(" NUL,"));
      const long long fd = Number(arguments);
      const std::string path = Relative(DescriptorPath(arguments));
      if (fd < 0 || count <= 0 || path.empty() || !live_.contains(path)) return;
      long long& position = positions_[line.pid + ":" + std::to_string(fd)];
      position += count;
      TracedFile& file = trace_.files[live_[path]];
      const std::int64_t growth = position > file.size ? position - file.size : 0;
      file.size += growth;
      Grow(path, growth);
      Event(live_[path], path, child, growth > 0);
    } else if (call == "ftruncate") {
      const std::string path = Relative(DescriptorPath(line.arguments));
      if (Number(line.result) != 0 || path.empty() || !live_.contains(path)) return;
      TracedFile& file = trace_.files[live_[path]];
      const std::int64_t length = LastArgument(line.arguments);
      Grow(path, length - file.size);
      file.size = length;
      Event(live_[path], path, child, false);
    } else if (call == "unlink" || call == "unlinkat") {
      const std::vector<std::string> names = QuotedStrings(line.arguments);
      if (Number(line.result) != 0 || names.empty()) return;
      const std::string path = Relative(Absolute(names.front(), line.arguments));
      auto found = live_.find(path);
      if (found != live_.end()) Remove(found->second, path, child);
    } else if (call == "rename" || call == "renameat" || call == "renameat2") {
      const std::vector<std::string> names = QuotedStrings(line.arguments);
      if (Number(line.result) != 0 || names.size() < 2) return;
      // Each name is relative to the descriptor before it: the second one after the first name.
      const std::size_t first_name_end = line.arguments.find('"', line.arguments.find('"') + 1);
      const std::string from = Relative(Absolute(names[0], line.arguments));
      const std::string to = Relative(Absolute(names[1], line.arguments.substr(first_name_end)));
      auto found = live_.find(from);
      if (found == live_.end() || to.empty()) return;
      const std::size_t moved = found->second;
      live_.erase(found);
      if (auto over = live_.find(to); over != live_.end()) Remove(over->second, to, child);
      Grow(from, -trace_.files[moved].size);
      Grow(to, trace_.files[moved].size);
      trace_.files[moved].paths.push_back(to);
      live_[to] = moved;
    }
  }

  WriteTrace Finish() {
    trace_.complete = !first_pid_.empty();
    return std::move(trace_);
  }

 private:
  // A host path below the PC folder as "c/BOX/FAX.BAT"; "" for any other path.
  std::string Relative(const std::string& host_path) const {
    if (host_path.empty() || host_path.front() != '/') return "";
    const fs::path relative = fs::path(host_path).lexically_normal().lexically_relative(pc_);
    const std::string text = relative.generic_string();
    if (text.empty() || text == "." || text.starts_with("..")) return "";
    return text;
  }

  // A name of a call made absolute with the directory of its AT_FDCWD descriptor.
  static std::string Absolute(const std::string& name, const std::string& arguments) {
    if (!name.empty() && name.front() == '/') return name;
    const std::string base = DescriptorPath(arguments);
    return base.empty() ? name : base + "/" + name;
  }

  void Grow(const std::string& path, std::int64_t bytes) {
    if (!path.starts_with(drive_)) return;
    usage_ += bytes;
    if (usage_ > trace_.peak) trace_.peak = usage_;
  }

  void Remove(std::size_t index, const std::string& path, bool child) {
    TracedFile& file = trace_.files[index];
    Grow(path, -file.size);
    file.gone = true;
    live_.erase(path);
    Event(index, path, child, false);
  }

  void Event(std::size_t index, const std::string& path, bool child, bool grows) {
    WriteEvent event;
    event.by_child = child;
    event.file = index;
    event.path = path;
    event.usage = usage_;
    event.grows = grows;
    TracedFile& file = trace_.files[index];
    if (!file.gone) {
      if (file.first_event == kNoEvent) file.first_event = trace_.events.size();
      file.last_event = trace_.events.size();
    }
    trace_.events.push_back(event);
  }

  fs::path pc_;
  std::string drive_;
  std::string first_pid_;
  std::int64_t usage_ = 0;
  std::map<std::string, std::size_t> live_;
  std::map<std::string, long long> positions_;
  WriteTrace trace_;
};

}  // namespace

WriteTrace ReadWriteTrace(const fs::path& trace_file, const fs::path& pc_folder,
                          const std::string& drive_folder,
                          const std::map<std::string, std::int64_t>& at_start) {
  TraceReader reader(pc_folder, drive_folder);
  reader.Start(at_start);
  std::ifstream in(trace_file);
  // Processes running at once (the installer showing a child's output while the child
  // writes) split a call into "<unfinished ...>" and "<... resumed>" lines.
  std::map<std::string, std::string> unfinished;  // pid -> the first half of a split call
  std::vector<std::string> unread;
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string pid = line.substr(0, blank);
    if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
      unfinished[pid] = line.substr(0, cut);
      continue;
    }
    if (const std::size_t resumed = line.find(" resumed>"); resumed != std::string::npos) {
      line = unfinished[pid] + line.substr(resumed + 9);
      unfinished.erase(pid);
    }
    // Signals and exits are not calls; any other line that cannot be read makes the trace
    // unreliable: a write lost here would shift every later threshold of the sweep.
    const std::size_t text = line.find_first_not_of(' ', blank);
    if (text == std::string::npos || line.compare(text, 3, "---") == 0 ||
        line.compare(text, 3, "+++") == 0) {
      continue;
    }
    TraceLine parsed;
    if (SplitLine(line, parsed)) {
      reader.Take(parsed);
    } else {
      unread.push_back(line);
    }
  }
  for (const auto& [pid, call] : unfinished) unread.push_back(call + " <never resumed>");
  WriteTrace trace = reader.Finish();
  trace.unread = std::move(unread);
  if (!trace.unread.empty()) trace.complete = false;
  return trace;
}

std::size_t FirstEventPast(const WriteTrace& trace, std::int64_t free_bytes) {
  for (std::size_t i = 0; i < trace.events.size(); ++i) {
    if (trace.events[i].usage > free_bytes) return i;
  }
  return kNoEvent;
}

}  // namespace telkaro::test
