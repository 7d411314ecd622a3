// The TempPc test fixture: drive folders under a fresh temporary directory, the host
// platform started on them without terminal, with a key script and a fixed clock.
#include "tests/support/temp_pc.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/files/file_services.h"
#include "tests/support/host_file.h"

namespace telkaro::test {

namespace fs = std::filesystem;

namespace {

// Gives a test its own host directory with one lower-case folder per drive letter, and runs the
// host platform on it. The constructor turns the short drive list into drive map text and parses
// that into config_; Start adds the settings of one run and starts the platform; the destructor
// stops it before the tree goes. Write, Read, Exists and Files work on the host folders directly,
// through Folder, which repeats the constructor's rule for naming them.
fs::path MakeUniqueRoot() {
  std::string pattern = (fs::temp_directory_path() / "telkaro-pc-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable buffer, and afterwards the string
  // holds the name of the folder made.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Gives every folder and file write permission back so that the tree can be removed.
void MakeWritable(const fs::path& root) {
  // The root comes first because a folder that cannot be read cannot be listed. Inside the loop a
  // folder gets its permissions back before increment descends into it.
  std::error_code error;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    // fs::permissions follows symlinks, so without this a link could change the mode of a file
    // outside the tree.
    if (it->is_symlink(error)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
}

}  // namespace

TempPc::TempPc(std::string_view drives) : root_(MakeUniqueRoot()) {
  std::string map_text;
  std::size_t start = 0;
  // For "A,ro;C" the entries end at 4 and 6, and start then becomes 7, past the size of 6, which
  // ends the loop. Empty entries are skipped below.
  while (start <= drives.size()) {
    const std::size_t end = std::min(drives.find(';', start), drives.size());
    const std::string_view entry = drives.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const char letter = entry[0];
    const fs::path folder = root_ / std::string(1, static_cast<char>(std::tolower(letter)));
    fs::create_directories(folder);
    if (!map_text.empty()) map_text += ';';
    // With root R, "A,ro;C" becomes "A=R/a,ro;C=R/c": what follows the letter is carried over
    // unchanged.
    map_text += std::string(1, letter) + "=" + folder.string() + std::string(entry.substr(1));
  }
  std::string error;
  config_.drive_map_text = map_text;
  if (!ParseDriveMap(map_text, config_.drives, error)) {
    throw std::invalid_argument("TempPc drives: " + error);
  }
}

TempPc::~TempPc() {
  Stop();
  MakeWritable(root_);
  std::error_code error;
  fs::remove_all(root_, error);
}

void TempPc::Start(const PcStart& start, const PcOptions& options) {
  Stop();
  config_.pc = options;
  config_.process.start_directory = start.start_directory;
  config_.process.parameters = start.parameters;
  config_.console.key_script = start.keys;
  config_.console.record_path.clear();
  config_.console.screen_dump_path.clear();
  config_.console.clock = start.clock.empty() ? std::optional<std::string>() : start.clock;
  config_.console.no_delay = true;
  config_.console.use_terminal = false;
  const char* comspec = std::getenv("COMSPEC");
  config_.process.comspec = comspec == nullptr ? "" : comspec;
  std::string error;
  pc_.emplace(config_.pc);
  if (!pc_->Start(config_, error)) {
    pc_.reset();
    throw std::runtime_error("TempPc::Start: " + error);
  }
}

void TempPc::Stop() {
  pc_.reset();
}

fs::path TempPc::Folder(char drive) const {
  return root_ / std::string(1, static_cast<char>(std::tolower(drive)));
}

void TempPc::Write(char drive, std::string_view relative_path, std::string_view bytes) const {
  WriteHostFile(Folder(drive) / fs::path(relative_path), bytes);
  // The running platform must see the change made behind its back.
  ForgetHostState();
}

std::string TempPc::Read(char drive, std::string_view relative_path) const {
  return ReadHostFile(Folder(drive) / fs::path(relative_path));
}

bool TempPc::Exists(char drive, std::string_view relative_path) const {
  std::error_code error;
  return fs::exists(Folder(drive) / fs::path(relative_path), error);
}

std::vector<std::string> TempPc::Files(char drive) const {
  std::vector<std::string> files;
  const fs::path folder = Folder(drive);
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) {
      files.push_back(it->path().lexically_relative(folder).generic_string());
    }
  }
  // Directory iteration has no defined order, so tests can compare the list only once it is
  // sorted.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace telkaro::test
