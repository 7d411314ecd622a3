// DOS file, directory and drive services on the host folders of the simulated PC.
//
// Handles are indexes into a table of host file descriptors (DOS numbering from 5).
// Error codes follow DOS where the installer can observe them:
//   - a drive letter that is not mapped, or a directory part that is missing or not a
//     valid DOS name: 3 path not found;
//   - a last name DOS refuses (bad character, longer than 8.3): 2 file not found where an
//     existing file is looked for (open, delete, attributes, rename source), 3 path not
//     found where a new entry would be made (create, mkdir, rename target, chdir);
//   - an existing name where a new one is to be made, a directory opened as a file, a
//     read-only file opened for writing, deleted or truncated: 5 access denied;
//   - any change on a write-protected (ro) drive: 19; a read/write open there: 5.
//
// Host files are opened and names changed only beneath the drive's folder (host_tree.h).
// A file with more than one host link may share its data with a file elsewhere (outside
// every drive, say): it is never written or changed through. A truncating create
// replaces it with a new file; a write open or an attribute change first replaces it
// with a copy of its own.
//
// WriteAllOrFault holds the bytes of one file at a time. They are written out where every
// service passes: FileOf (a handle used), Locate and LookUp (a path or drive looked up), the
// searches (dos_find.cpp), the pending error's hook, NoteProgramWaits and ChildDriveMapText.
#include "platform/files/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_services.h"
#include "platform/files/host_tree.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_path_text.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

constexpr FileHandle kFirstHandle = 5;
constexpr std::size_t kMaxOpenFiles = 250;
constexpr std::int64_t kDosMaxCount = std::numeric_limits<std::int32_t>::max();

FileServicesState& State() {
  return TheFileServices();
}

// The open file of `handle`, the held bytes written first (of this file or another).
OpenFileState* FileOf(FileHandle handle) {
  WriteHeldBytes();
  std::vector<OpenFileState>& open_files = State().open_files;
  const std::size_t index = static_cast<std::size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || index >= open_files.size() || open_files[index].fd < 0) {
    SetIoError(kDosInvalidHandle);
    return nullptr;
  }
  return &open_files[index];
}

FileHandle AddOpenFile(int fd, int drive, bool readable, bool writable) {
  std::vector<OpenFileState>& open_files = State().open_files;
  std::size_t index = 0;
  while (index < open_files.size() && open_files[index].fd >= 0) ++index;
  if (index == open_files.size()) open_files.emplace_back();
  open_files[index] = OpenFileState{fd, drive, readable, writable};
  return static_cast<FileHandle>(index) + kFirstHandle;
}

std::size_t OpenFileCount() {
  const std::vector<OpenFileState>& open_files = State().open_files;
  std::size_t count = 0;
  for (const OpenFileState& file : open_files) count += file.fd >= 0 ? 1 : 0;
  return count;
}

int DosErrorOfErrno(int host_error) {
  switch (host_error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EROFS:
      return kDosWriteProtected;
    default:
      return kDosAccessDenied;
  }
}

bool ModeWritable(const struct stat& info) {
  return (info.st_mode & S_IWUSR) != 0;
}

// Opens the regular file `host_path` of `drive` beneath its folder and describes it; a
// symlink, folder, device or FIFO found there instead is refused (O_NONBLOCK: the open of
// a FIFO swapped in does not wait; on a regular file the flag changes nothing).
int OpenRegular(const DriveState& drive, const fs::path& host_path, int flags, struct stat& info) {
  const bool path_only = (flags & O_PATH) != 0;
  const int fd =
      IsIsoMedium(drive.host_folder)
          ? OpenIsoFile(drive.host_folder, host_path)
          : OpenBeneath(drive.host_folder, host_path, path_only ? flags : flags | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Copies the whole content of `from` to `to` (both at offset 0 afterwards).
bool CopyWholeFile(int from, int to) {
  off_t from_offset = 0;
  for (;;) {
    const ssize_t put = copy_file_range(from, &from_offset, to, nullptr, 1 << 30, 0);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) break;
    if (put > 0) continue;
    if (from_offset != 0 ||
        (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
      return false;
    }
    // No kernel copy between these files: through a buffer.
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t got = pread(from, buffer.data(), buffer.size(), from_offset);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      for (ssize_t done = 0; done < got;) {
        const ssize_t written =
            write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
      }
      from_offset += got;
    }
    break;
  }
  return lseek(to, 0, SEEK_SET) == 0;
}

// Puts a file of its own in place of the host file `host_path` of `drive` (more than one
// link): empty, or with the same content when `keep_content`. The new file is made under a
// name DOS cannot see and renamed over the old name, so the name always holds a whole
// file. Returns the new file open for reading and writing, or -1.
int ReplaceLinkedFile(const DriveState& drive, const fs::path& host_path, const struct stat& info,
                      bool keep_content) {
  HostParent parent;
  if (!OpenParentBeneath(drive.host_folder, host_path, parent)) return -1;
  struct stat content_info {};
  const HostFd content(keep_content ? OpenRegular(drive, host_path, O_RDONLY, content_info) : -1);
  if (keep_content && !content.ok()) return -1;
  std::string temporary;
  const int fd = CreateFreshFile(parent.folder.get(), ".telkaro", O_RDWR, 0600, temporary);
  if (fd < 0) return -1;
  const bool made = (!keep_content || CopyWholeFile(content.get(), fd)) &&
                    fchmod(fd, info.st_mode & 07777) == 0 &&
                    renameat(parent.folder.get(), temporary.c_str(), parent.folder.get(),
                             parent.name.c_str()) == 0;
  if (!made) {
    const int saved = errno;
    unlinkat(parent.folder.get(), temporary.c_str(), 0);
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Parses and resolves `text`; on failure records the error and returns false.
// `creating` selects the code for a refused last name (3 instead of 2).
// The held bytes are written first.
bool Locate(std::string_view text, bool creating, ResolvedPath& resolved) {
  WriteHeldBytes();
  DosPath path;
  switch (ParseDosPath(text, false, path)) {
    case PathStatus::kOk:
      break;
    case PathStatus::kBadName:
      SetIoError(creating ? kDosPathNotFound : kDosFileNotFound);
      return false;
    case PathStatus::kBadDrive:
    case PathStatus::kBadDirectory:
      SetIoError(kDosPathNotFound);
      return false;
  }
  if (!ResolveDosPath(path, resolved)) {
    SetIoError(kDosPathNotFound);
    return false;
  }
  return true;
}

// Locates an existing file: 2 when there is none, 5 when the name is a directory.
bool LocateFile(std::string_view text, ResolvedPath& resolved) {
  if (!Locate(text, false, resolved)) return false;
  if (resolved.IsRoot() || !resolved.entry) {
    SetIoError(kDosFileNotFound);
    return false;
  }
  if (resolved.entry->directory) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  return true;
}

int DriveNumberOf(const DriveState* drive) {
  return static_cast<int>(drive - TheDrives().drives.data()) + 1;
}

std::int32_t Clamp(std::int64_t value) {
  if (value > kDosMaxCount) return static_cast<std::int32_t>(kDosMaxCount);
  return static_cast<std::int32_t>(value);
}

// How many of `count` bytes written at `position` into a file of `size` bytes still fit on
// the drive: all of them, unless its space is simulated; then the bytes up to the file's
// end plus the free space. The write and the kernel copy are cut at the same byte by it.
std::size_t BytesThatFit(const DriveState& drive, std::int64_t size, std::int64_t position,
                         std::size_t count) {
  if (!HasSimulatedSpace(drive)) return count;
  const std::int64_t room = SimulatedFreeBytes(drive) + size - position;
  if (room <= 0) return 0;
  return static_cast<std::uint64_t>(room) < count ? static_cast<std::size_t>(room) : count;
}

// A write the host refused: a full host disk gives a short count, as on DOS, and so do a
// full quota and the file size limit (ulimit -f; the program ignores SIGXFSZ, so the write
// fails with EFBIG); anything else is a fault.
void NoteRefusedWrite(int error) {
  if (error != ENOSPC && error != EDQUOT && error != EFBIG) SetIoError(kDosWriteFault);
}

// Writes `count` bytes at the host position of `fd`, again after an interruption; returns
// how many were written. A refusal is noted (NoteRefusedWrite) when `note_refusal` is set.
std::size_t WriteToHost(int fd, const char* bytes, std::size_t count, bool note_refusal) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = write(fd, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && note_refusal) NoteRefusedWrite(errno);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

constexpr std::size_t kHoldLimit = 64 * 1024;  // the most bytes held

// Starts holding bytes for `file`, when it is open for writing and its position is known;
// otherwise nothing is held and the write goes to WriteFile, which reports the failure.
void StartHolding(FileHandle file) {
  HeldBytes& held = State().held;
  const std::vector<OpenFileState>& open_files = State().open_files;
  const std::size_t index = static_cast<std::size_t>(file - kFirstHandle);
  if (file < kFirstHandle || index >= open_files.size()) return;
  const OpenFileState& state = open_files[index];
  const DriveState* drive = MappedDrive(state.drive);
  if (state.fd < 0 || !state.writable || drive == nullptr) return;
  // The position and size only count for a drive whose space is simulated.
  struct stat info {};
  off_t position = 0;
  if (HasSimulatedSpace(*drive)) {
    position = lseek(state.fd, 0, SEEK_CUR);
    if (position < 0 || fstat(state.fd, &info) != 0) return;
  }
  held.file = file;
  held.fd = state.fd;
  held.drive = state.drive;
  held.position = position;
  held.size = info.st_size;
  held.room = BytesThatFit(*drive, info.st_size, position, std::numeric_limits<std::size_t>::max());
  held.bytes.clear();
}

// Writes the held bytes as WriteFile would have written them one piece after another; with
// `keep_holding` the file stays held for more bytes when all of them were written.
void WriteOutHeld(bool keep_holding) {
  HeldBytes& held = State().held;
  if (held.file == kNoFile) return;
  const FileHandle file = held.file;
  held.file = kNoFile;  // an error recorded below does not write them again
  const std::size_t done = WriteToHost(held.fd, held.bytes.data(), held.bytes.size(), true);
  const bool whole = done == held.bytes.size();
  held.bytes.clear();
  const std::int64_t new_end = held.position + static_cast<std::int64_t>(done);
  DriveState* drive = MappedDrive(held.drive);
  if (new_end > held.size && drive != nullptr && HasSimulatedSpace(*drive)) {
    NoteDriveBytes(*drive, new_end - held.size);
  }
  if (!whole) {
    SetIoError(kDosWriteFault);
    return;
  }
  if (keep_holding) {
    held.file = file;
    held.position = new_end;
    held.size = std::max(held.size, new_end);
    held.room -= done;
  }
}

}  // namespace

void SetDefaultOpenMode(std::uint8_t mode) {
  State().default_open_mode = mode;
}
std::uint8_t DefaultOpenMode() {
  return State().default_open_mode;
}

FileHandle OpenFile(std::string_view path) {
  return OpenFile(path, State().default_open_mode);
}

FileHandle OpenFile(std::string_view path, std::uint8_t mode) {
  const int access = mode & 0x07;
  if (access > 2) {
    SetIoError(kDosInvalidAccess);
    return kNoFile;
  }
  ResolvedPath resolved;
  if (!LocateFile(path, resolved)) return kNoFile;
  const bool writing = access != 0;
  if (writing && resolved.drive->read_only) {
    SetIoError(kDosAccessDenied);
    return kNoFile;
  }
  if (OpenFileCount() >= kMaxOpenFiles) {
    SetIoError(kDosTooManyOpenFiles);
    return kNoFile;
  }
  const fs::path host_path = resolved.RealPath();
  const int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  struct stat info {};
  int fd = OpenRegular(*resolved.drive, host_path, flags, info);
  if (fd >= 0 && writing && !ModeWritable(info)) {
    close(fd);
    fd = -1;
    errno = EACCES;
  }
  if (fd >= 0 && writing && info.st_nlink > 1) {
    const int copy = ReplaceLinkedFile(*resolved.drive, host_path, info, true);
    const int saved = errno;
    close(fd);
    fd = copy;
    errno = saved;
  }
  if (fd < 0) {
    SetIoError(DosErrorOfErrno(errno));
    return kNoFile;
  }
  return AddOpenFile(fd, DriveNumberOf(resolved.drive), access != 1, writing);
}

FileHandle CreateFile(std::string_view path) {
  ResolvedPath resolved;
  if (!Locate(path, true, resolved)) return kNoFile;
  if (resolved.drive->read_only) {
    SetIoError(kDosWriteProtected);
    return kNoFile;
  }
  if (resolved.IsDirectory()) {
    SetIoError(kDosAccessDenied);
    return kNoFile;
  }
  if (OpenFileCount() >= kMaxOpenFiles) {
    SetIoError(kDosTooManyOpenFiles);
    return kNoFile;
  }
  int fd = -1;
  if (resolved.entry) {
    const fs::path host_path = resolved.RealPath();
    struct stat info {};
    // Looked at first: a file with other links is not truncated, a new empty file takes
    // its name and the other links keep the old data.
    const HostFd existing(OpenRegular(*resolved.drive, host_path, O_PATH, info));
    if (existing.ok() && !ModeWritable(info)) {
      errno = EACCES;
    } else if (existing.ok() && info.st_nlink > 1) {
      fd = ReplaceLinkedFile(*resolved.drive, host_path, info, false);
    } else if (existing.ok()) {
      struct stat truncated {};
      fd = OpenRegular(*resolved.drive, host_path, O_RDWR | O_TRUNC, truncated);
    }
    if (fd >= 0) NoteDriveBytes(*resolved.drive, -static_cast<std::int64_t>(info.st_size));
  } else {
    // O_EXCL: never follow or reuse a host entry that DOS cannot see.
    const fs::path host_path = resolved.HostPath();
    fd = OpenBeneath(resolved.drive->host_folder, host_path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      NoteEntryAdded(resolved.parent_host,
                     MakeDirEntry(resolved.name, host_path.filename().string(), false));
    } else if (errno == EEXIST) {
      errno = EACCES;
    }
  }
  if (fd < 0) {
    SetIoError(DosErrorOfErrno(errno));
    return kNoFile;
  }
  return AddOpenFile(fd, DriveNumberOf(resolved.drive), true, true);
}

std::size_t ReadFile(FileHandle file, void* buffer, std::size_t count) {
  OpenFileState* state = FileOf(file);
  if (state == nullptr) return 0;
  if (!state->readable) {
    SetIoError(kDosAccessDenied);
    return 0;
  }
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = read(state->fd, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetIoError(kDosReadFault);
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t WriteFile(FileHandle file, const void* buffer, std::size_t count) {
  OpenFileState* state = FileOf(file);
  if (state == nullptr) return 0;
  if (!state->writable) {
    SetIoError(kDosAccessDenied);
    return 0;
  }
  DriveState* drive = MappedDrive(state->drive);
  if (drive == nullptr) {
    SetIoError(kDosWriteFault);
    return 0;
  }
  // Only a drive whose space is simulated needs to know where the bytes go.
  if (!HasSimulatedSpace(*drive)) {
    return WriteToHost(state->fd, static_cast<const char*>(buffer), count, true);
  }
  struct stat info {};
  const off_t position = lseek(state->fd, 0, SEEK_CUR);
  if (position < 0 || fstat(state->fd, &info) != 0) {
    SetIoError(kDosWriteFault);
    return 0;
  }
  const std::int64_t old_size = info.st_size;
  const std::size_t allowed = BytesThatFit(*drive, old_size, position, count);
  const std::size_t done = WriteToHost(state->fd, static_cast<const char*>(buffer), allowed, true);
  const std::int64_t new_end =
      static_cast<std::int64_t>(position) + static_cast<std::int64_t>(done);
  if (new_end > old_size) NoteDriveBytes(*drive, new_end - old_size);
  return done;
}

bool WriteAllOrFault(FileHandle file, const void* buffer, std::size_t count) {
  HeldBytes& held = State().held;
  if (held.file != file) WriteOutHeld(false);
  if (count > 0 && count < kHoldLimit) {
    if (held.file == kNoFile) StartHolding(file);
    if (held.file == file && count <= held.room - held.bytes.size()) {
      if (held.bytes.size() + count > kHoldLimit) WriteOutHeld(true);
      if (held.file == file) {
        held.bytes.append(static_cast<const char*>(buffer), count);
        return true;
      }
    }
  }
  // Not held (a large block, a write that does not fit, a bad handle): at once.
  if (WriteFile(file, buffer, count) == count) return true;
  SetIoError(kDosWriteFault);
  return false;
}

void WriteHeldBytes() {
  WriteOutHeld(false);
}

CopiedBytes CopyFileBytes(FileHandle from, FileHandle to, std::size_t count) {
  CopiedBytes copied;
  OpenFileState* in = FileOf(from);
  OpenFileState* out = FileOf(to);
  if (in == nullptr || out == nullptr) return copied;
  if (!in->readable || !out->writable) {
    SetIoError(kDosAccessDenied);
    return copied;
  }
  DriveState* drive = MappedDrive(out->drive);
  struct stat in_info {};
  struct stat out_info {};
  const off_t in_position = lseek(in->fd, 0, SEEK_CUR);
  const off_t out_position = lseek(out->fd, 0, SEEK_CUR);
  if (drive == nullptr || in_position < 0 || out_position < 0 || fstat(in->fd, &in_info) != 0 ||
      fstat(out->fd, &out_info) != 0) {
    SetIoError(kDosWriteFault);
    return copied;
  }
  // What a read would deliver, and what of it fits on the destination drive.
  const std::int64_t available = std::max<std::int64_t>(0, in_info.st_size - in_position);
  copied.read = static_cast<std::size_t>(std::min<std::int64_t>(available, count));
  const std::size_t allowed = BytesThatFit(*drive, out_info.st_size, out_position, copied.read);
  while (copied.written < allowed) {
    const ssize_t put =
        copy_file_range(in->fd, nullptr, out->fd, nullptr, allowed - copied.written, 0);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && copied.written == 0 &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      // No kernel copy between these files: read and write through a buffer.
      std::vector<char> buffer(allowed);
      const std::size_t got = ReadFile(from, buffer.data(), allowed);
      copied.read = got + (copied.read - allowed);
      copied.written = WriteFile(to, buffer.data(), got);
      return copied;
    }
    if (put < 0) {
      NoteRefusedWrite(errno);
      break;
    }
    if (put == 0) break;
    copied.written += static_cast<std::size_t>(put);
  }
  // Bytes that did not fit are still taken from the source, as by a read.
  lseek(in->fd, in_position + static_cast<off_t>(copied.read), SEEK_SET);
  const std::int64_t new_end =
      static_cast<std::int64_t>(out_position) + static_cast<std::int64_t>(copied.written);
  if (new_end > out_info.st_size) NoteDriveBytes(*drive, new_end - out_info.st_size);
  return copied;
}

bool SeekFile(FileHandle file, std::int32_t position) {
  OpenFileState* state = FileOf(file);
  if (state == nullptr) return false;
  if (position < 0 || lseek(state->fd, position, SEEK_SET) < 0) {
    SetIoError(kDosSeekError);
    return false;
  }
  return true;
}

std::int32_t FileSizeOf(FileHandle file) {
  OpenFileState* state = FileOf(file);
  if (state == nullptr) return -1;
  struct stat info {};
  if (fstat(state->fd, &info) != 0) {
    SetIoError(kDosReadFault);
    return -1;
  }
  return Clamp(info.st_size);
}

bool CloseFile(FileHandle file) {
  OpenFileState* state = FileOf(file);
  if (state == nullptr) return false;
  const int result = close(state->fd);
  *state = OpenFileState{};
  if (result != 0 && errno != EINTR) {
    SetIoError(kDosWriteFault);
    return false;
  }
  return true;
}

bool DeleteFile(std::string_view path) {
  ResolvedPath resolved;
  if (!LocateFile(path, resolved)) return false;
  if (resolved.drive->read_only) {
    SetIoError(kDosWriteProtected);
    return false;
  }
  // The name goes (a symlink itself, not what it points to); a read-only file stays.
  HostParent parent;
  struct stat name_info {};
  struct stat file_info {};
  if (!OpenParentBeneath(resolved.drive->host_folder, resolved.HostPath(), parent) ||
      fstatat(parent.folder.get(), parent.name.c_str(), &name_info, AT_SYMLINK_NOFOLLOW) != 0) {
    SetIoError(DosErrorOfErrno(errno));
    return false;
  }
  const bool is_link = S_ISLNK(name_info.st_mode);
  if (is_link) {
    const HostFd target(OpenRegular(*resolved.drive, resolved.RealPath(), O_PATH, file_info));
    if (!target.ok()) file_info = name_info;
  } else {
    file_info = name_info;
  }
  if (!ModeWritable(file_info)) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  const std::int64_t size = is_link ? 0 : static_cast<std::int64_t>(name_info.st_size);
  if (unlinkat(parent.folder.get(), parent.name.c_str(), 0) != 0) {
    SetIoError(DosErrorOfErrno(errno));
    return false;
  }
  NoteDriveBytes(*resolved.drive, -size);
  NoteEntryRemoved(resolved.parent_host, resolved.name);
  return true;
}

bool RenameFile(std::string_view from, std::string_view to) {
  ResolvedPath source;
  if (!Locate(from, false, source)) return false;
  if (source.IsRoot() || !source.entry) {
    SetIoError(kDosFileNotFound);
    return false;
  }
  ResolvedPath target;
  if (!Locate(to, true, target)) return false;
  if (source.drive != target.drive) {
    SetIoError(kDosNotSameDevice);
    return false;
  }
  if (source.drive->read_only) {
    SetIoError(kDosWriteProtected);
    return false;
  }
  const bool same_entry = source.parent_host == target.parent_host && source.name == target.name;
  if (same_entry) return true;
  if (target.IsRoot() || target.entry) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  // As on DOS, a directory can be renamed but not moved to another parent.
  if (source.entry->directory && source.parent_host != target.parent_host) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  const fs::path target_host = target.HostPath();
  HostParent from_parent;
  HostParent to_parent;
  int result = -1;
  if (OpenParentBeneath(source.drive->host_folder, source.HostPath(), from_parent) &&
      OpenParentBeneath(target.drive->host_folder, target_host, to_parent)) {
    const int from_folder = from_parent.folder.get();
    const int to_folder = to_parent.folder.get();
    const char* from_name = from_parent.name.c_str();
    const char* to_name = to_parent.name.c_str();
    result = renameat2(from_folder, from_name, to_folder, to_name, RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE: look first.
      struct stat info {};
      if (fstatat(to_folder, to_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
      } else {
        result = renameat(from_folder, from_name, to_folder, to_name);
      }
    }
  }
  if (result != 0) {
    SetIoError(errno == ENOENT ? kDosFileNotFound : kDosAccessDenied);
    return false;
  }
  NoteEntryRemoved(source.parent_host, source.name);
  NoteEntryAdded(target.parent_host, MakeDirEntry(target.name, target_host.filename().string(),
                                                  source.entry->directory));
  // Listings below a renamed directory are keyed by its old host path; a renamed symlink
  // is looked at again where it now is.
  if (source.entry->directory || !source.entry->link_target.empty()) DropDirectoryCaches();
  return true;
}

bool MakeDirectory(std::string_view path) {
  ResolvedPath resolved;
  if (!Locate(path, true, resolved)) return false;
  if (resolved.IsRoot() || resolved.entry) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  if (resolved.drive->read_only) {
    SetIoError(kDosWriteProtected);
    return false;
  }
  // A new directory needs a cluster: a full drive refuses it as DOS does.
  if (HasSimulatedSpace(*resolved.drive) && SimulatedFreeBytes(*resolved.drive) == 0) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  const fs::path host_path = resolved.HostPath();
  HostParent parent;
  if (!OpenParentBeneath(resolved.drive->host_folder, host_path, parent) ||
      mkdirat(parent.folder.get(), parent.name.c_str(), 0777) != 0) {
    SetIoError(errno == ENOENT ? kDosPathNotFound : kDosAccessDenied);
    return false;
  }
  NoteEntryAdded(resolved.parent_host,
                 MakeDirEntry(resolved.name, host_path.filename().string(), true));
  return true;
}

bool ChangeDirectory(std::string_view path) {
  WriteHeldBytes();
  DriveTable& drives = TheDrives();
  const bool names_drive = HasDrive(path);
  if (names_drive) {
    const int number = DriveOfPath(path);
    if (MappedDrive(number) == nullptr) {
      SetIoError(kDosInvalidDrive);
      return false;
    }
    if (path.size() == 2) {
      drives.current_drive = number;
      return true;
    }
  }
  if (path.empty()) {
    SetIoError(kDosPathNotFound);
    return false;
  }
  DosPath parsed;
  if (ParseDosPath(path, false, parsed) != PathStatus::kOk) {
    SetIoError(kDosPathNotFound);
    return false;
  }
  ResolvedPath resolved;
  if (!ResolveDosPath(parsed, resolved) || !resolved.IsDirectory()) {
    SetIoError(kDosPathNotFound);
    return false;
  }
  resolved.drive->current_directory = parsed.components;
  if (names_drive) drives.current_drive = parsed.drive;
  return true;
}

bool SetFileAttributes(std::string_view path, std::uint8_t attributes) {
  ResolvedPath resolved;
  if (!LocateFile(path, resolved)) return false;
  if ((attributes & (kAttrVolume | kAttrDirectory)) != 0) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  if (resolved.drive->read_only) {
    SetIoError(kDosWriteProtected);
    return false;
  }
  // Only read-only has a host form (the write permission); hidden, system and archive
  // are accepted and not kept.
  const fs::path host_path = resolved.RealPath();
  struct stat info {};
  const HostFd file(OpenRegular(*resolved.drive, host_path, O_PATH, info));
  if (!file.ok()) {
    SetIoError(DosErrorOfErrno(errno));
    return false;
  }
  mode_t mode = info.st_mode & 07777;
  if ((attributes & kAttrReadOnly) != 0) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (mode == (info.st_mode & 07777)) return true;
  if (info.st_nlink > 1) {
    // The mode belongs to the data all links share: this name gets a copy of its own.
    const HostFd copy(ReplaceLinkedFile(*resolved.drive, host_path, info, true));
    if (!copy.ok() || fchmod(copy.get(), mode) != 0) {
      SetIoError(kDosAccessDenied);
      return false;
    }
    return true;
  }
  HostParent parent;
  if (!OpenParentBeneath(resolved.drive->host_folder, host_path, parent) ||
      fchmodat(parent.folder.get(), parent.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  return true;
}

std::string CurrentDirectory() {
  const DriveTable& drives = TheDrives();
  DosPath path;
  path.drive = drives.current_drive;
  if (const DriveState* drive = MappedDrive(drives.current_drive)) {
    path.components = drive->current_directory;
  }
  return DosPathText(path);
}

int CurrentDrive() {
  return TheDrives().current_drive;
}

std::int32_t DiskFree(int drive) {
  WriteHeldBytes();
  const DriveState* state = MappedDrive(drive == 0 ? CurrentDrive() : drive);
  if (state == nullptr) return -1;
  const std::int64_t bytes = DriveFreeBytes(*state);
  return bytes < 0 ? -1 : Clamp(bytes);
}

std::int32_t DiskSize(int drive) {
  WriteHeldBytes();
  const DriveState* state = MappedDrive(drive == 0 ? CurrentDrive() : drive);
  if (state == nullptr) return -1;
  const std::int64_t bytes = DriveSizeBytes(*state);
  return bytes < 0 ? -1 : Clamp(bytes);
}

int HostDescriptorOf(FileHandle file) {
  const OpenFileState* state = FileOf(file);
  return state == nullptr ? -1 : state->fd;
}

bool IsSameHostFile(FileHandle file, std::string_view path) {
  const FileHandle other = OpenFile(path, kOpenReadOnly);
  if (other == kNoFile) {
    ClearIoError();
    return false;
  }
  struct stat file_info {};
  struct stat path_info {};
  const bool same = fstat(HostDescriptorOf(file), &file_info) == 0 &&
                    fstat(HostDescriptorOf(other), &path_info) == 0 &&
                    file_info.st_dev == path_info.st_dev && file_info.st_ino == path_info.st_ino;
  CloseFile(other);
  ClearIoError();
  return same;
}

void NoteProgramWaits() {
  WriteHeldBytes();
  NoteListingsMayBeStale();
  if (State().after_wait != nullptr) State().after_wait();
}

std::string ChildDriveMapText() {
  WriteHeldBytes();
  return DriveMapTextNow();
}

std::string HostPathOf(std::string_view dos_path) {
  WriteHeldBytes();
  DosPath path;
  if (ParseDosPath(dos_path, false, path) != PathStatus::kOk) return "";
  ResolvedPath resolved;
  if (!ResolveDosPath(path, resolved)) return "";
  return resolved.RealPath().string();
}

namespace {
FileServicesState no_owner_state;
FileServicesState* in_use = &no_owner_state;
}  // namespace

HeldBytes::~HeldBytes() {
  if (file != kNoFile) WriteToHost(fd, bytes.data(), bytes.size(), false);
}

FileServicesState& TheFileServices() {
  return *in_use;
}

FileServices::FileServices(const FileServicesOptions& options) : previous_(in_use) {
  state_.options = options;
  state_.pending_error.before_use = WriteHeldBytes;
  in_use = &state_;
  UsePendingError(&state_.pending_error);
}

FileServices::~FileServices() {
  WriteHeldBytes();
  for (OpenFileState& file : state_.open_files) {
    if (file.fd >= 0) close(file.fd);
  }
  state_.open_files.clear();
  EndAllSearches();
  ForgetDriveFolderHandles();
  DropDirectoryCaches();
  in_use = previous_;
  UsePendingError(previous_ == &no_owner_state ? nullptr : &previous_->pending_error);
}

bool FileServices::Start(const std::vector<DriveMapping>& drives, std::string_view start_directory,
                         std::string& error) {
  if (!SetUpDrives(drives, error)) return false;
  DosPath start;
  ResolvedPath resolved;
  if (!HasDrive(start_directory) ||
      ParseDosPath(start_directory, false, start) != PathStatus::kOk ||
      !ResolveDosPath(start, resolved) || !resolved.IsDirectory()) {
    error = "the start directory " + std::string(start_directory) +
            " does not exist on a drive of TELKARO_DRIVES";
    return false;
  }
  state_.drives.current_drive = start.drive;
  resolved.drive->current_directory = start.components;
  return true;
}

void ForgetHostState() {
  WriteHeldBytes();
  DropDirectoryCaches();
  MeasureDriveUsage();
}

}  // namespace telkaro
