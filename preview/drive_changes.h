// What a run changed on the writable drives: a snapshot of each drive folder's tree
// before and after the run, compared; the record of a run (--changes FILE) and the plan
// of a preview are written from the comparison.
//
// A snapshot holds every file and folder below the drive folder with its size,
// modification and status-change times, mode and identity (device and inode). A file
// counts as changed when its size, modification time or mode differ, or it was replaced,
// or its status changed (new bytes of the same size with the old time put back); a file
// whose identity, size and time reappear under another name was renamed, onto an existing
// file replacing it. Child programs' changes are seen as well as the program's own, since
// only the folders are compared.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace telkaro {

struct TreeEntry {
  bool directory = false;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t status_changed_ns = 0;
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// Keyed by the path below the drive folder with "/" between host names.
using TreeSnapshot = std::map<std::string, TreeEntry>;

// Every folder below `folder` is listed, or where `enter` is given only those for which it
// says so (the entry of a folder not listed is in the snapshot, what it holds is not).
TreeSnapshot SnapshotTree(const std::filesystem::path& folder,
                          const std::function<bool(const std::string& relative)>& enter = {});

struct FileChange {
  std::string path;  // below the drive folder, "/" between host names
  std::int64_t old_size = -1;
  std::int64_t new_size = -1;
  // Of a changed file: only its status-change time moved (the same size, time and mode), so
  // whether its bytes changed is not known from the snapshots.
  bool status_only = false;
};

struct FileRename {
  std::string from;
  std::string to;
  std::int64_t size = 0;
  bool replaced = false;  // onto a file that was there
};

struct DriveChanges {
  char letter = 'C';
  std::size_t medium = 0;              // of the drive's set of media, counted from 0
  std::size_t media = 1;               // how many the drive has
  std::filesystem::path drive_folder;  // the folder the changes are (or would be) made in
  std::vector<std::string> created_folders;
  std::vector<std::string> deleted_folders;
  std::vector<FileChange> created_files;
  std::vector<FileChange> changed_files;
  std::vector<FileChange> deleted_files;
  std::vector<FileRename> renamed_files;

  bool Empty() const;
};

// Every list sorted by path.
DriveChanges CompareSnapshots(const TreeSnapshot& before, const TreeSnapshot& after);

// The DOS form of a path below drive `letter` ("C:\BOX\SERIAL.CFG"), in UTF-8 for
// display; a host name that is no DOS name is shown as it is.
std::string DosFormForDisplay(char letter, const std::string& relative);

// Opens `path` (relative to `folder`, AT_FDCWD for none) with `flags` for reading without
// moving its access time where the kernel allows that (O_NOATIME needs the file's owner or
// CAP_FOWNER; else it is opened as it is): what a preview reads of a drive leaves it as it
// was.
int OpenForReading(int folder, const char* path, int flags);

// The SHA-256 of a file in lower-case hex, or "" when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& path);

// One line of `sha256sum` input for `path`: names with a backslash or a line break are
// escaped the way sha256sum -c reads them.
std::string ChecksumLine(const std::string& hex, const std::string& path);

struct RecordedDrive {
  char letter = 'C';
  std::string host_folder;  // a set of media as in the drive map: DIR1+DIR2
  std::string options;      // "ro", "size=…", … as in the drive map
};

// The record of a run. The files are hashed where they are now (`content_folders`: the
// drive folder after a real run, the overlay after a preview, in the order of
// `changes`); paths name `DriveChanges::drive_folder`. `how_it_ended` completes the first
// line: "exit status 3", "ended by SIGTERM".
std::string ChangeRecordText(const std::vector<DriveChanges>& changes,
                             const std::vector<std::filesystem::path>& content_folders,
                             const std::vector<RecordedDrive>& drives, bool preview,
                             const std::string& how_it_ended);

}  // namespace telkaro
