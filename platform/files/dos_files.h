// DOS file, directory and drive services on the simulated PC.
//
// Paths are DOS paths as the installer writes them: an optional drive letter with ":",
// backslashes (a "/" is not a separator), any letter case, "." and "..". Relative paths
// start at the current directory of their drive. Paths are resolved against the mapped
// host folders ignoring case and never leave a drive's folder ("..", at the root, stays
// at the root). Names that DOS refuses, or components longer than 8.3, fail.
//
// Every failure records a DOS error code (dos_error.h); nothing throws. Functions that
// return bool return true on success as a convenience; the error code is recorded anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

using FileHandle = int;
constexpr FileHandle kNoFile = -1;

// DOS open modes used by the installer.
constexpr std::uint8_t kOpenReadOnly = 0x40;   // read only, deny none
constexpr std::uint8_t kOpenReadWrite = 0x42;  // read/write, deny none

// DOS file attributes.
constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;
constexpr std::uint8_t kAttrAnyFile = 0x3F;
// Not a DOS attribute: a search that needs only names and the directory bit. Size, time
// and the read-only bit are left 0, which spares the host a status call per entry (the
// tree search over whole hard disks uses it).
constexpr std::uint8_t kFindNamesOnly = 0x80;

// The mode OpenFile uses when none is named. 42h from start-up on.
void SetDefaultOpenMode(std::uint8_t mode);
std::uint8_t DefaultOpenMode();

// Opens an existing file. Read-only mode on a write-protected drive works; read/write
// mode on a write-protected drive or a read-only file fails with 5 (access denied).
FileHandle OpenFile(std::string_view path, std::uint8_t mode);
FileHandle OpenFile(std::string_view path);  // in DefaultOpenMode()
// Creates a file, truncating an existing one, open for reading and writing.
FileHandle CreateFile(std::string_view path);
// Reads up to count bytes; returns the bytes read (0 at the end of the file).
std::size_t ReadFile(FileHandle file, void* buffer, std::size_t count);
// Writes up to count bytes; returns the bytes written. As on DOS, a write that does not
// fit on the drive writes what fits and returns the shorter count WITHOUT recording an
// error; callers that must fail on a full disk compare the count or use WriteAllOrFault.
std::size_t WriteFile(FileHandle file, const void* buffer, std::size_t count);
// Writes all `count` bytes at the file's position, or records error 29 (write fault) when
// fewer fit: the write of text lines and record blocks, where a short write is a fault.
// Written a piece at a time, such files would cost the host a few calls per line, so the
// bytes of one file at a time may be held in memory and handed to the host together at the
// points every service passes: another handle used or a path looked up (any other file
// service: a search, an open, a write to another file, …), the pending error read or
// changed (its hook), the program waiting (NoteProgramWaits), a child program's drive map
// made (ChildDriveMapText), and the end of the file services. No caller writes them out. Bytes are
// held only while they fit on a drive with simulated space; a write that would not is made at once
// and cut where WriteFile cuts it. On a drive with the host's own space a full disk found when the
// held bytes are written records error 29 then, which no check can have missed. So the drives hold
// the same bytes and the same error is pending whenever the program looks, or stands still for a
// user to look. False when the bytes are known not to be written whole.
bool WriteAllOrFault(FileHandle file, const void* buffer, std::size_t count);
// Copies up to `count` bytes from the position of `from` to the position of `to`, as a
// ReadFile of `count` bytes followed by a WriteFile of what was read would, but inside the
// host kernel where it can. `read` is what that ReadFile would have delivered; `written`
// falls short of it only when the destination drive is full (no error, as WriteFile).
struct CopiedBytes {
  std::size_t read = 0;
  std::size_t written = 0;
};
CopiedBytes CopyFileBytes(FileHandle from, FileHandle to, std::size_t count);
bool SeekFile(FileHandle file, std::int32_t position);
std::int32_t FileSizeOf(FileHandle file);  // -1 on a bad handle
bool CloseFile(FileHandle file);

bool DeleteFile(std::string_view path);
// Renames or moves a file within one drive (DOS rename); fails when `to` exists.
bool RenameFile(std::string_view from, std::string_view to);
// Creates one directory level; fails when it exists or its parent is missing.
bool MakeDirectory(std::string_view path);
// Changes the current directory; a path with a drive letter also makes that drive the
// current drive ("D:" alone just switches to drive D: and its current directory).
bool ChangeDirectory(std::string_view path);
bool SetFileAttributes(std::string_view path, std::uint8_t attributes);

// The current directory in DOS form, e.g. "C:\BOX" or "C:\".
std::string CurrentDirectory();
// 1 = A: … 26 = Z:.
int CurrentDrive();

// Free space and total size of a drive (0 = current, 1 = A: …), clamped to
// 2,147,483,647; -1 for a drive that is not mapped.
std::int32_t DiskFree(int drive);
std::int32_t DiskSize(int drive);

// Directory search. Masks use * and ? over 8.3 names; the attribute mask selects hidden,
// system, volume and directory entries in addition to normal files, as on DOS.
struct FindData {
  std::string name;  // upper-case 8.3 name, e.g. "MENU1.XXX"
  std::uint8_t attributes = 0;
  std::int32_t size = 0;
  std::uint32_t packed_time = 0;  // DOS date in the high word, time in the low word
  // Search state, owned by the platform.
  int search_id = -1;
};
// Both return false at the end (error 18 no more files) or on an error (2, 3, …).
bool FindFirst(std::string_view mask, std::uint8_t attributes, FindData& found);
bool FindNext(FindData& found);
// Releases the search state early (a search that ran to its end needs no call).
void FindClose(FindData& found);

// Many one-name lookups in one directory (the files of a description list): the directory
// is resolved and opened once. FindInDirectory gives what FindFirst of DIR\NAME with the
// same attributes gives, pending error included; a lookup needs no FindClose. The
// directory's listing is checked against the host when it is opened, then used as listed
// until the program waits.
struct DirectoryLookup {
  std::string directory;  // the DOS directory as given
  int id = -1;            // platform state; -1: every lookup goes through FindFirst
};
void OpenDirectoryLookup(std::string_view directory, DirectoryLookup& lookup);
bool FindInDirectory(DirectoryLookup& lookup, std::string_view name, std::uint8_t attributes,
                     FindData& found);
void CloseDirectoryLookup(DirectoryLookup& lookup);

// Which folder an open search runs in on the host (device and inode, links followed): two
// searches run in the same folder exactly when these are equal. False when `found` holds
// no open search or its folder could not be read.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FolderIdentity&) const = default;
};
struct FolderIdentityHash {
  std::size_t operator()(const FolderIdentity& identity) const {
    return static_cast<std::size_t>(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
  }
};
bool SearchedFolder(const FindData& found, FolderIdentity& identity);

// The host descriptor of an open file, for a host library that reads the file itself (the
// ZIP extractor); -1 for a bad handle. The handle keeps owning it.
int HostDescriptorOf(FileHandle file);

// True when `path` names an existing file that is the very host file `file` is open on (same
// device and inode): another spelling, a symlink, a bind mount of a folder, two drives on
// one folder through a mount, a hard link. Creating `path` would empty `file`. Leaves no
// error pending.
bool IsSameHostFile(FileHandle file, std::string_view path);

// The program waits (a delay, a key wait, a clock read): held bytes are written, so the
// drives hold what the program wrote while a user may look, and the folders may be changed
// from outside meanwhile (their listings are read again on next use).
void NoteProgramWaits();

// The drive map for a child program, in TELKARO_DRIVES form: absolute folders, and for a
// drive with `free=` the free space left now (held bytes written first), so that the child
// sees the files as written and cannot write past what the program itself has used up.
std::string ChildDriveMapText();

// The host path a DOS path resolves to, or "" when it lies on no mapped drive. For the
// host-side tools and tests only; the installer itself never needs host paths.
std::string HostPathOf(std::string_view dos_path);

}  // namespace telkaro
