// The shared file operations: copying with a status row, moving and deleting by mask, the
// existence test, the search for a program on all hard disks, the diskette prompt and
// the I/O-error stop.
//
// Failures are the pending DOS error code (platform/files/dos_error.h). Directory searches
// record their own end (error 18) there too; the operations below take that back out
// again so that a search never looks like a failed file operation to StopOnIoError, and
// an error that was pending before a search stays pending.
#include "services/file_utils.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/colors.h"
#include "console/write_ansi.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/keyboard.h"

namespace telkaro {

namespace {

constexpr std::size_t kCopyPathLength = 79;
// The block size does not show in the result (the bytes copied and where a full disk cuts
// the copy are the same); the platform copies inside the kernel, so large blocks are cheap.
constexpr std::size_t kCopyBlockSize = 8 * 1024 * 1024;
constexpr std::int32_t kUsableFree = 10000;
constexpr std::uint8_t kEnter = 13;

bool IsDotEntry(const std::string& name) {
  return name == "." || name == "..";
}

// The plain entries (not directories, not "." or "..") matching a mask, listed before
// any of them is touched. Only names and the directory bit are needed (what is done with
// an entry looks it up again).
std::vector<std::string> ListFiles(std::string_view mask) {
  const KeepPendingError keep;
  std::vector<std::string> names;
  FindData found;
  for (bool more = FindFirst(mask, kAttrAnyFile | kFindNamesOnly, found); more;
       more = FindNext(found)) {
    if ((found.attributes & kAttrDirectory) == 0 && !IsDotEntry(found.name)) {
      names.push_back(found.name);
    }
  }
  ClearIoError();  // the end of the search or a missing directory is no error
  return names;
}

// The folders a tree search has entered: an open-addressing set, since a search of a
// large disk enters tens of thousands and a node per folder cost more than the search's
// own work on it.
class EnteredFolders {
 public:
  // True when `identity` had not been entered (it is now).
  bool Enter(const FolderIdentity& identity) {
    if (identity == kFree) return !std::exchange(free_identity_entered_, true);
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = FolderIdentityHash{}(identity)*0x9E3779B97F4A7C15ULL >> 32 & mask;;
         i = (i + 1) & mask) {
      if (slots_[i] == identity) return false;
      if (slots_[i] == kFree) {
        slots_[i] = identity;
        ++count_;
        return true;
      }
    }
  }

 private:
  static constexpr FolderIdentity kFree{~std::uint64_t{0}, ~std::uint64_t{0}};
  void Grow() {
    std::vector<FolderIdentity> old(std::max<std::size_t>(64, 2 * slots_.size()), kFree);
    old.swap(slots_);
    count_ = 0;
    for (const FolderIdentity& identity : old) {
      if (identity != kFree) Enter(identity);
    }
  }
  std::vector<FolderIdentity> slots_;
  std::size_t count_ = 0;
  bool free_identity_entered_ = false;
};

// Depth-first search of the tree below `dir` (ending with "\") for `target`; on a hit
// `found_dir` is the directory that holds it. A folder is entered once: links that lead
// back to a folder on the way (a loop) or to one searched before are passed over, which
// changes no result (a folder searched to its end held no hit) and keeps a tree of
// looping links from being searched for ever.
bool SearchTree(const std::string& dir, const std::string& target, std::string& found_dir,
                EnteredFolders& entered) {
  FindData found;
  bool more = FindFirst(dir + "*.*", kAttrAnyFile | kFindNamesOnly, found);
  FolderIdentity identity;
  if (more && SearchedFolder(found, identity) && !entered.Enter(identity)) {
    FindClose(found);
    return false;
  }
  for (; more; more = FindNext(found)) {
    bool hit = false;
    if ((found.attributes & kAttrDirectory) != 0) {
      if (!IsDotEntry(found.name)) {
        hit = SearchTree(dir + found.name + "\\", target, found_dir, entered);
      }
    } else if (found.name.size() == target.size() && UpcasedGerman(found.name) == target) {
      found_dir = dir;
      hit = true;
    }
    if (hit) {
      FindClose(found);
      return true;
    }
  }
  return false;
}

// The tree search of FindOnDrives: the drive of `source_path` first, then C: to Y:.
// Folders that cannot be read are passed over, so the search leaves no error of its own
// pending.
bool SearchDrives(std::string_view source_path, const std::string& target, std::string& dir) {
  const KeepPendingError keep;
  bool hit = false;
  EnteredFolders entered;

  const int source_drive = source_path.empty() ? 0 : DriveNumber(source_path[0]);
  const bool search_source = source_drive >= 3;
  if (search_source && DiskFree(source_drive) > kUsableFree) {
    hit = SearchTree(std::string{DriveLetter(source_drive), ':', '\\'}, target, dir, entered);
  }
  // C: to Y:. The start drive comes again in this order; its tree is not read a second
  // time, since a search that found nothing would find nothing again.
  for (int drive = 3; drive <= 25 && !hit; ++drive) {
    if (search_source && drive == source_drive && DiskFree(source_drive) > kUsableFree) continue;
    hit = SearchTree(std::string{DriveLetter(drive), ':', '\\'}, target, dir, entered);
  }
  ClearIoError();
  return hit;
}

// Restores the default open mode on every way out of a copy.
struct DefaultModeAfterCopy {
  ~DefaultModeAfterCopy() { SetDefaultOpenMode(kOpenReadWrite); }
};

}  // namespace

CopyOutcome CopyFileWithOutcome(std::string_view source_path, std::string_view dest_path,
                                bool allow_rename) {
  const std::string source(source_path.substr(0, kCopyPathLength));
  const std::string dest(dest_path.substr(0, kCopyPathLength));
  // Also catches two spellings of one file, which would otherwise truncate (or, with
  // rename, delete) the source.
  const std::string current = CurrentDirectory();
  if (UpcasedGerman(source) == UpcasedGerman(dest) ||
      CanonicalDosPath(source, current) == CanonicalDosPath(dest, current)) {
    return CopyOutcome::kSkipped;
  }
  StopOnIoError();
  // Two paths to one host file the texts do not tell (C: and D: on one folder through a
  // mount, a bind mount inside a drive): told by the files' identity, before the delete of a
  // rename or the truncating create could lose the source.
  if (const FileHandle input = OpenFile(source, kOpenReadOnly); input != kNoFile) {
    const bool same = IsSameHostFile(input, dest);
    CloseFile(input);
    ClearIoError();
    if (same) return CopyOutcome::kSkipped;
  } else {
    ClearIoError();
  }

  GotoXY(1, kStatusRow);
  ClearToEndOfRow();
  PutText(Cp437("Kopiere ") + source + Cp437(" nach ") + dest);

  if (allow_rename && !source.empty() && !dest.empty() && source.front() == dest.front()) {
    DeleteFile(dest);
    ClearIoError();
    const bool renamed = RenameFile(source, dest);
    if (IoResult() == kDosOk && renamed) return CopyOutcome::kRenamed;
  }

  const DefaultModeAfterCopy restore_mode;
  const FileHandle input = OpenFile(source, kOpenReadOnly);
  if (input == kNoFile) {
    ClearIoError();
    return CopyOutcome::kIncomplete;
  }
  const FileHandle output = CreateFile(dest);
  if (output == kNoFile) {
    ClearIoError();
    CloseFile(input);
    ClearIoError();
    return CopyOutcome::kIncomplete;
  }

  bool complete = true;
  for (;;) {
    const CopiedBytes copied = CopyFileBytes(input, output, kCopyBlockSize);
    if (copied.read == 0) break;
    if (copied.written < copied.read) {
      complete = false;  // destination full: a shorter file, no message
      break;
    }
  }
  StopOnIoError();
  CloseFile(input);
  StopOnIoError();
  CloseFile(output);
  StopOnIoError();
  return complete ? CopyOutcome::kCopied : CopyOutcome::kIncomplete;
}

void CopyFile(std::string_view source, std::string_view dest, bool allow_rename) {
  CopyFileWithOutcome(source, dest, allow_rename);
}

void MoveFiles(std::string_view mask, std::string_view dest_dir) {
  const std::string dir = DirectoryPart(mask);
  const std::string_view name = mask.substr(dir.size());
  if (UpcasedGerman(mask) == UpcasedGerman(std::string(dest_dir) + "\\" + std::string(name))) {
    return;
  }
  for (const std::string& entry : ListFiles(mask)) {
    const std::string source = std::string(dir) + entry;
    const CopyOutcome outcome =
        CopyFileWithOutcome(source, std::string(dest_dir) + "\\" + entry, true);
    if (outcome == CopyOutcome::kCopied) {
      DeleteFile(source);
      ClearIoError();
    }
  }
}

void DeleteByMask(std::string_view mask) {
  ClearIoError();
  const std::string dir = DirectoryPart(mask);
  for (const std::string& entry : ListFiles(mask)) {
    const std::string path = std::string(dir) + entry;
    SetFileAttributes(path, kAttrArchive);
    ClearIoError();
    DeleteFile(path);
    ClearIoError();
  }
  ClearIoError();
}

int FileExists(std::string_view path) {
  const KeepPendingError keep;
  FindData found;
  int result = kDosOk;
  if (FindFirst(path, kAttrAnyFile, found)) {
    FindClose(found);
  } else {
    result = IoResult();
    if (result == kDosOk) result = kDosNoMoreFiles;
  }
  ClearIoError();  // the search's code is the result, not a pending error
  return result;
}

void FindOnDrives(std::string_view source_path, std::string_view file_name,
                  std::string& found_dir) {
  const std::string target = UpcasedGerman(file_name);
  std::string dir;
  const bool hit = SearchDrives(source_path, target, dir);

  if (hit) {
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    found_dir = dir;
    UseColor(kLightGreen);
    PutLine(Cp437(" gefunden in ") + dir);
  } else {
    UseColor(kLightRed);
    PutLine(Cp437(" nicht gefunden!"));
  }
}

void WaitForDisk(std::string_view source_path, std::string_view file_name) {
  const std::string path = std::string(source_path) + "\\" + std::string(file_name);
  if (FileExists(path) == kDosOk) return;

  GotoXY(1, kStatusRow);
  PutText(Cp437("Legen Sie die Diskette mit ") + std::string(file_name) + Cp437(" in ") +
          UpcasedGerman(source_path.substr(0, 1)) + ":");
  bool cancelled = false;
  bool present = false;
  do {
    SignalTone();
    Delay(3000);
    while (KeyPressed()) {
      if (ReadKey() != kEnter) cancelled = true;
    }
    present = FileExists(path) == kDosOk;
  } while (!present && !cancelled);

  GotoXY(1, kStatusRow);
  ClearToEndOfRow();
  if (cancelled) EndRun(0);
}

void StopOnIoError() {
  if (IoResult() == kDosOk) return;
  PutLine();
  PutLine(Cp437("IO-Fehler !"));
  PutLine();
  EndRun(0);
}

}  // namespace telkaro
