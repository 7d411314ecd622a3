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
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

constexpr FileHandle kFirstHandle = 5;
constexpr std::size_t kMaxOpenFiles = 250;
constexpr std::int64_t kDosMaxCount = std::numeric_limits<std::int32_t>::max();

struct OpenFileState {
  int fd = -1;
  int drive = 0;
  bool readable = false;
  bool writable = false;
};

std::vector<OpenFileState> open_files;
std::uint8_t default_open_mode = kOpenReadWrite;

OpenFileState* FileOf(FileHandle handle) {
  const std::size_t index = static_cast<std::size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || index >= open_files.size() || open_files[index].fd < 0) {
    SetIoError(kDosInvalidHandle);
    return nullptr;
  }
  return &open_files[index];
}

FileHandle AddOpenFile(int fd, int drive, bool readable, bool writable) {
  std::size_t index = 0;
  while (index < open_files.size() && open_files[index].fd >= 0) ++index;
  if (index == open_files.size()) open_files.emplace_back();
  open_files[index] = OpenFileState{fd, drive, readable, writable};
  return static_cast<FileHandle>(index) + kFirstHandle;
}

std::size_t OpenFileCount() {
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

bool HostFileWritable(const fs::path& host_path) {
  struct stat info {};
  if (stat(host_path.c_str(), &info) != 0) return false;
  return (info.st_mode & S_IWUSR) != 0;
}

// Parses and resolves `text`; on failure records the error and returns false.
// `creating` selects the code for a refused last name (3 instead of 2).
bool Locate(std::string_view text, bool creating, ResolvedPath& resolved) {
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

}  // namespace

void SetDefaultOpenMode(std::uint8_t mode) {
  default_open_mode = mode;
}
std::uint8_t DefaultOpenMode() {
  return default_open_mode;
}

FileHandle OpenFile(std::string_view path) {
  return OpenFile(path, default_open_mode);
}

FileHandle OpenFile(std::string_view path, std::uint8_t mode) {
  const int access = mode & 0x07;
  if (access > 2) {
    SetIoError(kDosInvalidAccess);
    return kNoFile;
  }
  ResolvedPath resolved;
  if (!LocateFile(path, resolved)) return kNoFile;
  const fs::path host_path = resolved.HostPath();
  const bool writing = access != 0;
  if (writing && (resolved.drive->read_only || !HostFileWritable(host_path))) {
    SetIoError(kDosAccessDenied);
    return kNoFile;
  }
  if (OpenFileCount() >= kMaxOpenFiles) {
    SetIoError(kDosTooManyOpenFiles);
    return kNoFile;
  }
  const int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  const int fd = open(host_path.c_str(), flags | O_CLOEXEC);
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
  const fs::path host_path = resolved.HostPath();
  int fd = -1;
  if (resolved.entry) {
    if (!HostFileWritable(host_path)) {
      SetIoError(kDosAccessDenied);
      return kNoFile;
    }
    struct stat info {};
    const std::int64_t old_size =
        stat(host_path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
    fd = open(host_path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) NoteDriveBytes(*resolved.drive, -old_size);
  } else {
    // O_EXCL: never follow or reuse a host entry that DOS cannot see.
    fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  struct stat info {};
  const off_t position = lseek(state->fd, 0, SEEK_CUR);
  if (drive == nullptr || position < 0 || fstat(state->fd, &info) != 0) {
    SetIoError(kDosWriteFault);
    return 0;
  }
  const std::int64_t old_size = info.st_size;
  std::size_t allowed = count;
  if (HasSimulatedSpace(*drive)) {
    // What fits: the bytes up to the current end plus the free space.
    const std::int64_t room = SimulatedFreeBytes(*drive) + old_size - position;
    if (room <= 0) {
      allowed = 0;
    } else if (static_cast<std::uint64_t>(room) < count) {
      allowed = static_cast<std::size_t>(room);
    }
  }
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < allowed) {
    const ssize_t put = write(state->fd, bytes + done, allowed - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      // A full host disk gives a short count, as on DOS; anything else is a fault.
      if (errno != ENOSPC && errno != EDQUOT) SetIoError(kDosWriteFault);
      break;
    }
    if (put == 0) break;
    done += static_cast<std::size_t>(put);
  }
  const std::int64_t new_end =
      static_cast<std::int64_t>(position) + static_cast<std::int64_t>(done);
  if (new_end > old_size) NoteDriveBytes(*drive, new_end - old_size);
  return done;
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
  std::size_t allowed = copied.read;
  if (HasSimulatedSpace(*drive)) {
    const std::int64_t room = SimulatedFreeBytes(*drive) + out_info.st_size - out_position;
    allowed = room <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(room, allowed));
  }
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
      if (errno != ENOSPC && errno != EDQUOT) SetIoError(kDosWriteFault);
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
  const fs::path host_path = resolved.HostPath();
  if (!HostFileWritable(host_path)) {
    SetIoError(kDosAccessDenied);
    return false;
  }
  struct stat info {};
  const bool is_link = lstat(host_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  const std::int64_t size = is_link ? 0 : static_cast<std::int64_t>(info.st_size);
  if (unlink(host_path.c_str()) != 0) {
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
  const fs::path source_host = source.HostPath();
  const fs::path target_host = target.HostPath();
  int result =
      renameat2(AT_FDCWD, source_host.c_str(), AT_FDCWD, target_host.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {
    struct stat info {};
    if (lstat(target_host.c_str(), &info) == 0) {
      errno = EEXIST;
    } else {
      result = rename(source_host.c_str(), target_host.c_str());
    }
  }
  if (result != 0) {
    SetIoError(errno == ENOENT ? kDosFileNotFound : kDosAccessDenied);
    return false;
  }
  NoteEntryRemoved(source.parent_host, source.name);
  NoteEntryAdded(target.parent_host, MakeDirEntry(target.name, target_host.filename().string(),
                                                  source.entry->directory));
  // Listings below a renamed directory are keyed by its old host path.
  if (source.entry->directory) DropDirectoryCaches();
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
  if (mkdir(host_path.c_str(), 0777) != 0) {
    SetIoError(errno == ENOENT ? kDosPathNotFound : kDosAccessDenied);
    return false;
  }
  NoteEntryAdded(resolved.parent_host,
                 MakeDirEntry(resolved.name, host_path.filename().string(), true));
  return true;
}

bool ChangeDirectory(std::string_view path) {
  DriveTable& drives = TheDrives();
  const bool names_drive = path.size() >= 2 && path[1] == ':';
  if (names_drive) {
    const char letter =
        static_cast<char>(path[0] >= 'a' && path[0] <= 'z' ? path[0] - 32 : path[0]);
    const int number = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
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
  const fs::path host_path = resolved.HostPath();
  struct stat info {};
  if (stat(host_path.c_str(), &info) != 0) {
    SetIoError(DosErrorOfErrno(errno));
    return false;
  }
  mode_t mode = info.st_mode & 07777;
  if ((attributes & kAttrReadOnly) != 0) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (chmod(host_path.c_str(), mode) != 0) {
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
  const DriveState* state = MappedDrive(drive == 0 ? CurrentDrive() : drive);
  if (state == nullptr) return -1;
  const std::int64_t bytes = DriveFreeBytes(*state);
  return bytes < 0 ? -1 : Clamp(bytes);
}

std::int32_t DiskSize(int drive) {
  const DriveState* state = MappedDrive(drive == 0 ? CurrentDrive() : drive);
  if (state == nullptr) return -1;
  const std::int64_t bytes = DriveSizeBytes(*state);
  return bytes < 0 ? -1 : Clamp(bytes);
}

std::string HostPathOf(std::string_view dos_path) {
  DosPath path;
  if (ParseDosPath(dos_path, false, path) != PathStatus::kOk) return "";
  ResolvedPath resolved;
  if (!ResolveDosPath(path, resolved)) return "";
  return resolved.HostPath().string();
}

bool StartFileServices(const std::vector<DriveMapping>& drives, std::string_view start_directory,
                       std::string& error) {
  StopFileServices();
  DropDirectoryCaches();
  ClearIoError();
  default_open_mode = kOpenReadWrite;
  if (!SetUpDrives(drives, error)) return false;
  DosPath start;
  ResolvedPath resolved;
  if (start_directory.size() < 2 || start_directory[1] != ':' ||
      ParseDosPath(start_directory, false, start) != PathStatus::kOk ||
      !ResolveDosPath(start, resolved) || !resolved.IsDirectory()) {
    error = "the start directory " + std::string(start_directory) +
            " does not exist on a drive of TELKARO_DRIVES";
    return false;
  }
  TheDrives().current_drive = start.drive;
  resolved.drive->current_directory = start.components;
  return true;
}

void StopFileServices() {
  for (OpenFileState& file : open_files) {
    if (file.fd >= 0) close(file.fd);
  }
  open_files.clear();
  EndAllSearches();
}

void ForgetHostState() {
  DropDirectoryCaches();
  MeasureDriveUsage();
}

}  // namespace telkaro
