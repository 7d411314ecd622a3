// The life of a watched run around the platform: overlays and snapshots before, record and
// plan after.
#include "preview/change_watch.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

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
  std::error_code error;
  if (fs::file_size(path, error) > kMaxAutoexecBytes || error) return false;
  std::ifstream in(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::FILE* OpenOutput(const std::string& path, const char* what, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = std::string("telkaro: the ") + what + " file cannot be written: " + path + ": " +
            std::strerror(errno);
  }
  return file;
}

bool CloseOutput(std::FILE*& file, const std::string& text, const std::string& path) {
  if (file == nullptr) return true;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  file = nullptr;
  if (!ok || !closed) {
    std::fprintf(stderr, "telkaro: writing %s failed\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool StartChangeWatch(const ChangeWatchOptions& options, std::vector<DriveMapping>& drives,
                      std::string& drive_map_text, ChangeWatch& watch, std::string& error) {
  watch = ChangeWatch{};
  watch.options = options;
  if (!options.preview && options.plan_path.empty() && options.changes_path.empty()) return true;
  for (const DriveMapping& drive : drives) {
    watch.drive_map.push_back(RecordedDrive{drive.letter, drive.host_folder, OptionsText(drive)});
  }
  std::vector<fs::path> real_folders;
  for (const DriveMapping& drive : drives) real_folders.push_back(drive.host_folder);
  if (options.preview && !StartPreviewOverlay(drives, watch.overlay, error)) return false;
  // The output files before the run: a name that cannot be written ends it before it begins.
  std::string problem;
  if (!options.changes_path.empty()) {
    watch.changes_file = OpenOutput(options.changes_path, "changes", problem);
  }
  if (problem.empty() && !options.plan_path.empty()) {
    watch.plan_file = OpenOutput(options.plan_path, "plan", problem);
  }
  if (!problem.empty()) {
    error = problem;
    if (watch.changes_file != nullptr) std::fclose(watch.changes_file);
    watch.changes_file = nullptr;
    StopPreviewOverlay(watch.overlay);
    return false;
  }
  if (options.preview) {
    // The drive map text for host tools names the overlay folders too.
    std::string map_text;
    for (const DriveMapping& drive : drives) {
      if (!map_text.empty()) map_text += ';';
      map_text += std::string(1, drive.letter) + "=" + drive.host_folder;
      const std::string drive_options = OptionsText(drive);
      if (!drive_options.empty()) map_text += "," + drive_options;
    }
    drive_map_text = map_text;
  }
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const DriveMapping& drive = drives[i];
    if (drive.read_only) continue;
    ChangeWatch::Watched watched;
    watched.letter = drive.letter;
    watched.drive_folder = fs::canonical(real_folders[i]);
    watched.run_folder = fs::canonical(drive.host_folder);
    watched.before = SnapshotTree(watched.run_folder);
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
  return true;
}

bool FinishChangeWatch(ChangeWatch& watch, int exit_status) {
  const ChangeWatchOptions& options = watch.options;
  if (!options.preview && options.plan_path.empty() && options.changes_path.empty()) return true;
  std::vector<DriveChanges> changes;
  std::vector<fs::path> content_folders;
  std::vector<AutoexecDiff> autoexec;
  for (ChangeWatch::Watched& watched : watch.drives) {
    DriveChanges drive = CompareSnapshots(watched.before, SnapshotTree(watched.run_folder));
    drive.letter = watched.letter;
    drive.drive_folder = watched.drive_folder;
    const std::string now_name = AutoexecNameIn(watched.run_folder);
    if (!now_name.empty()) {
      watched.autoexec.exists_after = true;
      if (!SmallFileText(watched.run_folder / now_name, watched.autoexec.new_text)) {
        watched.autoexec.too_large = true;
      }
    }
    if (watched.autoexec.existed_before || watched.autoexec.exists_after) {
      autoexec.push_back(watched.autoexec);
    }
    changes.push_back(std::move(drive));
    content_folders.push_back(watched.run_folder);
  }
  bool ok = true;
  if (watch.changes_file != nullptr) {
    ok = CloseOutput(watch.changes_file,
                     ChangeRecordText(changes, content_folders, watch.drive_map, options.preview,
                                      exit_status),
                     options.changes_path) &&
         ok;
  }
  if (options.preview || watch.plan_file != nullptr) {
    const std::string plan = PlanText(changes, autoexec, options.preview, exit_status);
    if (options.preview) {
      std::fputs(plan.c_str(), stdout);
      std::fflush(stdout);
    }
    ok = CloseOutput(watch.plan_file, plan, options.plan_path) && ok;
  }
  StopPreviewOverlay(watch.overlay);
  return ok;
}

}  // namespace telkaro
