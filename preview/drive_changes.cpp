// Snapshots of drive folders, their comparison and the record of a run.
#include "preview/drive_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

TreeEntry EntryOf(const struct stat& info) {
  TreeEntry entry;
  entry.directory = S_ISDIR(info.st_mode);
  entry.size = entry.directory ? 0 : static_cast<std::int64_t>(info.st_size);
  entry.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  entry.status_changed_ns =
      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  entry.mode = info.st_mode;
  entry.device = info.st_dev;
  entry.inode = info.st_ino;
  return entry;
}

bool SameFile(const TreeEntry& a, const TreeEntry& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns;
}

// A comment line ends at its line break: one inside a host name is shown as \n.
std::string EscapedForComment(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string HostPath(const fs::path& folder, const std::string& relative) {
  return (folder / relative).string();
}

}  // namespace

bool DriveChanges::Empty() const {
  return created_folders.empty() && deleted_folders.empty() && created_files.empty() &&
         changed_files.empty() && deleted_files.empty() && renamed_files.empty();
}

namespace {

// Adds the folder open on `folder` (which it closes) below `prefix` to `snapshot`: every
// regular file and folder with its status (symlinks not followed), subfolders listed in
// turn where `enter` says so. A subfolder that may not be read is skipped.
void AddFolder(int folder, const std::string& prefix, TreeSnapshot& snapshot,
               const std::function<bool(const std::string&)>& enter) {
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    close(folder);
    return;
  }
  while (const dirent* item = readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(folder, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
    std::string relative = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
    snapshot.emplace(relative, EntryOf(info));
    if (!S_ISDIR(info.st_mode) || (enter && !enter(relative))) continue;
    const int sub =
        OpenForReading(folder, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) AddFolder(sub, relative, snapshot, enter);
  }
  closedir(listing);
}

}  // namespace

TreeSnapshot SnapshotTree(const fs::path& folder,
                          const std::function<bool(const std::string& relative)>& enter) {
  TreeSnapshot snapshot;
  const int fd = OpenForReading(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) AddFolder(fd, "", snapshot, enter);
  return snapshot;
}

DriveChanges CompareSnapshots(const TreeSnapshot& before, const TreeSnapshot& after) {
  DriveChanges changes;
  // Files whose identity left their path: vanished, or replaced by another file; and the
  // files now at a path that was not theirs: new, or put in place of another.
  std::vector<std::pair<std::string, const TreeEntry*>> moved_away;
  std::vector<std::pair<std::string, const TreeEntry*>> arrived;
  std::set<std::string> vanished;
  std::set<std::string> replaced_paths;
  for (const auto& [path, old_entry] : before) {
    const auto now = after.find(path);
    const bool kept_kind = now != after.end() && now->second.directory == old_entry.directory;
    if (old_entry.directory) {
      if (!kept_kind) changes.deleted_folders.push_back(path);
      continue;
    }
    if (!kept_kind) {
      moved_away.emplace_back(path, &old_entry);
      vanished.insert(path);
      continue;
    }
    const TreeEntry& new_entry = now->second;
    const bool replaced =
        new_entry.inode != old_entry.inode || new_entry.device != old_entry.device;
    if (replaced) {
      moved_away.emplace_back(path, &old_entry);
      arrived.emplace_back(path, &new_entry);
      replaced_paths.insert(path);
    }
    const bool status_only = new_entry.size == old_entry.size &&
                             new_entry.modified_ns == old_entry.modified_ns &&
                             new_entry.mode == old_entry.mode;
    if (replaced || !status_only || new_entry.status_changed_ns != old_entry.status_changed_ns) {
      FileChange change{path, old_entry.size, new_entry.size};
      change.status_only = !replaced && status_only;
      changes.changed_files.push_back(change);
    }
  }
  for (const auto& [path, new_entry] : after) {
    const auto old = before.find(path);
    if (old != before.end() && old->second.directory == new_entry.directory) continue;
    if (new_entry.directory) {
      changes.created_folders.push_back(path);
    } else {
      arrived.emplace_back(path, &new_entry);
    }
  }
  // A file whose identity, size and time reappear under another name was renamed; onto a
  // path that held a file, it replaced that one.
  std::set<std::string> renamed_to;
  for (const auto& [old_path, old_entry] : moved_away) {
    const auto* const moved = old_entry;  // clang 14 cannot capture a structured binding
    const std::string& from = old_path;
    const auto match = std::find_if(arrived.begin(), arrived.end(), [&](const auto& candidate) {
      return candidate.first != from && renamed_to.count(candidate.first) == 0 &&
             SameFile(*moved, *candidate.second);
    });
    if (match != arrived.end()) {
      renamed_to.insert(match->first);
      changes.renamed_files.push_back(FileRename{old_path, match->first, old_entry->size,
                                                 replaced_paths.count(match->first) != 0});
    } else if (vanished.count(old_path) != 0) {
      changes.deleted_files.push_back(FileChange{old_path, old_entry->size, -1});
    }
  }
  std::erase_if(changes.changed_files,
                [&](const FileChange& file) { return renamed_to.count(file.path) != 0; });
  for (const auto& [path, entry] : arrived) {
    if (renamed_to.count(path) == 0 && replaced_paths.count(path) == 0) {
      changes.created_files.push_back(FileChange{path, -1, entry->size});
    }
  }
  std::sort(changes.renamed_files.begin(), changes.renamed_files.end(),
            [](const FileRename& a, const FileRename& b) { return a.from < b.from; });
  std::sort(changes.created_files.begin(), changes.created_files.end(),
            [](const FileChange& a, const FileChange& b) { return a.path < b.path; });
  return changes;
}

namespace {

// Control characters of a host name shown as '?': the plan goes to a terminal.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

}  // namespace

std::string DosFormForDisplay(char letter, const std::string& relative) {
  std::string dos{letter, ':', '\\'};
  std::size_t start = 0;
  bool first = true;
  while (start < relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string host_name = relative.substr(start, end - start);
    const std::string name = Cp437(host_name);
    if (!first) dos += '\\';
    dos += IsValidDosName(name) && Utf8OfCp437(name) == host_name ? Utf8OfCp437(UpcasedGerman(name))
                                                                  : Printable(host_name);
    first = false;
    start = end + 1;
  }
  return dos;
}

int OpenForReading(int folder, const char* path, int flags) {
  const int fd = openat(folder, path, flags | O_NOATIME);
  if (fd >= 0 || errno != EPERM) return fd;
  return openat(folder, path, flags);
}

std::string Sha256OfFile(const fs::path& path) {
  const int fd = OpenForReading(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  sha256_ctx context;
  sha256_init(&context);
  unsigned char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    sha256_update(&context, static_cast<std::size_t>(got), buffer);
  }
  close(fd);
  if (!ok) return "";
  unsigned char digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  std::string hex;
  for (const unsigned char byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

std::string ChecksumLine(const std::string& hex, const std::string& path) {
  if (path.find_first_of("\\\n\r") == std::string::npos) return hex + "  " + path + "\n";
  std::string escaped;
  for (const char c : path) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  return "\\" + hex + "  " + escaped + "\n";
}

std::string ChangeRecordText(const std::vector<DriveChanges>& changes,
                             const std::vector<fs::path>& content_folders,
                             const std::vector<RecordedDrive>& drives, bool preview,
                             const std::string& how_it_ended) {
  std::string text = preview ? "# telkaro preview: what the run would change (nothing was "
                               "written); " +
                                   how_it_ended + "\n"
                             : "# telkaro run: what it changed; " + how_it_ended + "\n";
  text += "# Check the files with: sha256sum -c THIS-FILE\n";
  for (const RecordedDrive& drive : drives) {
    text += "# drive " + std::string(1, drive.letter) + ": " +
            EscapedForComment(drive.host_folder) +
            (drive.options.empty() ? "" : " " + drive.options) + "\n";
  }
  for (std::size_t d = 0; d < changes.size(); ++d) {
    const DriveChanges& drive = changes[d];
    const auto both = [&](const std::string& relative) {
      return DosFormForDisplay(drive.letter, relative) + "  " +
             EscapedForComment(HostPath(drive.drive_folder, relative));
    };
    for (const std::string& folder : drive.created_folders) {
      text += "# created folder " + both(folder) + "\n";
    }
    for (const FileRename& rename : drive.renamed_files) {
      text += "# renamed " + both(rename.from) + " -> " + both(rename.to) +
              (rename.replaced ? " (replacing the file there)" : "") + "\n";
    }
    for (const FileChange& file : drive.deleted_files)
      text += "# deleted " + both(file.path) + "\n";
    for (const std::string& folder : drive.deleted_folders) {
      text += "# deleted folder " + both(folder) + "\n";
    }
    std::vector<std::string> present;
    for (const FileChange& file : drive.created_files) present.push_back(file.path);
    for (const FileChange& file : drive.changed_files) present.push_back(file.path);
    for (const FileRename& rename : drive.renamed_files) present.push_back(rename.to);
    std::sort(present.begin(), present.end());
    for (const std::string& relative : present) {
      const std::string hex = Sha256OfFile(content_folders[d] / relative);
      const std::string host = HostPath(drive.drive_folder, relative);
      if (hex.empty()) {
        text += "# unreadable " + both(relative) + "\n";
      } else {
        text += ChecksumLine(hex, host);
      }
    }
  }
  return text;
}

}  // namespace telkaro
