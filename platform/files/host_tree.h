// Host file operations that cannot leave a drive's folder, however the tree changes.
//
// Host paths of the DOS services are built from a drive's folder and the host names of its
// listings, with the symlinks DOS may see already replaced by the real paths they point to
// (directory_cache.h). Every operation opens such a path from a handle on the drive's
// folder with openat2 and RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS:
// the kernel refuses a path that would end outside the folder or meets a symlink, so a
// symlink swapped in after a folder was listed is never followed. Names are then changed
// relative to a handle on their parent opened that way (unlinkat, renameat2, mkdirat,
// fchmodat). Where openat2 is missing (an old kernel, a seccomp filter), the path is
// walked one component at a time with O_NOFOLLOW, to the same effect.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace telkaro {

// An owned host file descriptor (-1 when none), closed when it goes.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept : fd_(other.Release()) {}
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd();
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

// The handle (O_PATH) on a drive's folder every path below it is opened from: taken when
// the drives are set up (a further medium of a set when it is first used) and kept; -1 when
// the folder cannot be opened. The folder's path is opened with no symlink followed on the
// way, as every path below it is; after the program waited it is opened again on the next
// use, and when it names another folder (the old one moved away, a new one in its place)
// the handle is on that one.
int DriveFolderHandle(const std::filesystem::path& drive_folder);

// Opens `host_path`, which lies below (or is) the drive folder `drive_folder` (both as the
// drive table holds them), with open(2) flags and mode; O_CLOEXEC is always added. On
// failure -1 and errno (ELOOP for a symlink met, EXDEV for a path not below the folder or
// with a ".." part, in either mode).
int OpenBeneath(const std::filesystem::path& drive_folder, const std::filesystem::path& host_path,
                int flags, mode_t mode = 0);

// A handle on the folder that holds `host_path` (O_PATH), and the last name of that path:
// for the *at calls that change a name.
struct HostParent {
  HostFd folder;
  std::string name;
};
bool OpenParentBeneath(const std::filesystem::path& drive_folder,
                       const std::filesystem::path& host_path, HostParent& parent);

// True when the absolute `path` names a folder reached through no symlink (openat2 with
// RESOLVE_NO_SYMLINKS proves it); false otherwise, and where openat2 is missing.
bool IsFolderWithoutSymlinks(const std::filesystem::path& path);

// The status of `host_path` (the drive folder `drive_folder` or below it), a symlink in its
// place not followed, looked up from the drive folder's handle (the walk starts there, not
// at the host's root); by the whole path where there is no handle. False and errno on failure.
bool StatOnDrive(const std::filesystem::path& drive_folder, const std::filesystem::path& host_path,
                 struct stat& info);

// Creates a file of a fresh name `stem` + "." + 16 hexadecimal digits in the folder
// `folder` (a handle, or AT_FDCWD for a `stem` that is a path), exclusively and with no
// symlink followed, so no file already there is written through or reused; for a temporary
// file that is then renamed into place. `flags` are added to O_CREAT | O_EXCL | O_NOFOLLOW |
// O_CLOEXEC. Returns the descriptor and sets `name`, or -1 and errno.
int CreateFreshFile(int folder, const std::string& stem, int flags, mode_t mode, std::string& name);

// Closes the cached handles on the drive folders (when the drives are set up anew). With the
// option FileServicesOptions::component_walk, paths are walked component by component as if
// openat2 were missing (drive folders then get their real paths the slower way too).
void ForgetDriveFolderHandles();

}  // namespace telkaro
