// Opening host paths beneath a drive's folder (see host_tree.h).
#include "platform/files/host_tree.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <unordered_map>

#include "platform/files/file_services.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

// What the kernel taught once: openat2 is missing (a fact of the host, kept for the process).
bool openat2_missing = false;

bool WalkForTests() {
  return TheFileServices().options.component_walk;
}

// openat2, tried again where the kernel asks for it (a rename elsewhere on the host can make
// it); -1 and errno on failure, ENOSYS noted as a kernel without it.
int Openat2(int folder, const char* path, const open_how& how) {
  for (int tries = 0;; ++tries) {
    const long fd = syscall(SYS_openat2, folder, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if ((errno == EAGAIN || errno == EINTR) && tries < 8) continue;
    if (errno == ENOSYS) openat2_missing = true;
    return -1;
  }
}

// The part of `path` below `folder` ("" for the folder itself); false when it lies elsewhere.
bool RelativePart(std::string_view folder, std::string_view path, std::string_view& relative) {
  if (!path.starts_with(folder)) return false;
  path.remove_prefix(folder.size());
  if (!path.empty() && !folder.ends_with('/')) {
    if (path.front() != '/') return false;
    path.remove_prefix(1);
  }
  relative = path;
  return true;
}

// True when a component of the relative path is "..": refused in both modes, so that the
// answer (EXDEV) does not depend on whether openat2 is there.
bool HasDotDotPart(std::string_view relative) {
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    if (relative.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// One component at a time from `root`, no symlink followed, nothing but plain names.
int WalkOpen(int root, std::string_view relative, int flags, mode_t mode) {
  HostFd held;
  int folder = root;
  for (;;) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    if (name == "..") {
      errno = EXDEV;
      return -1;
    }
    if (slash == std::string_view::npos) {
      const char* last = name.empty() || name == "." ? "." : name.c_str();
      const int fd = openat(folder, last, flags | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 || (flags & O_PATH) == 0) return fd;
      // O_PATH | O_NOFOLLOW opens a symlink itself: refuse it as openat2 does.
      struct stat info {};
      if (fstat(fd, &info) != 0 || S_ISLNK(info.st_mode)) {
        close(fd);
        errno = ELOOP;
        return -1;
      }
      return fd;
    }
    relative.remove_prefix(slash + 1);
    if (name.empty() || name == ".") continue;
    const int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    held = HostFd(next);
    folder = next;
  }
}

// Opens a drive folder (its absolute real path, as the drive table holds it) with no
// symlink followed on the way: a medium swapped for a symlink after the drives were set up
// is refused (ELOOP) however late it is first opened.
int OpenDriveFolder(const fs::path& folder) {
  const std::string& path = folder.native();
  if (path.empty() || path.front() != '/') {
    errno = EINVAL;
    return -1;
  }
  if (!openat2_missing && !WalkForTests()) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = Openat2(AT_FDCWD, path.c_str(), how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
  }
  const HostFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.ok()) return -1;
  return WalkOpen(root.get(), std::string_view(path).substr(1), O_PATH | O_DIRECTORY, 0);
}

}  // namespace

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0) close(fd_);
}

int HostFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int DriveFolderHandle(const fs::path& drive_folder) {
  FileServicesState& files = TheFileServices();
  const std::uint64_t waits = files.listing_cache.wait_count;
  const auto found = files.folder_handles.find(drive_folder.native());
  if (found != files.folder_handles.end()) {
    DriveFolderHandleState& handle = found->second;
    if (handle.checked_at_wait == waits) return handle.fd;
    // After a wait the path may name another folder (the old one renamed, a new one made in
    // its place): the drive is then the new folder, and without one it has none.
    HostFd now(OpenDriveFolder(drive_folder));
    struct stat held {};
    struct stat named {};
    if (!now.ok() || fstat(handle.fd, &held) != 0 || fstat(now.get(), &named) != 0) {
      const int reason = errno;
      close(handle.fd);
      files.folder_handles.erase(found);
      errno = reason;
      return -1;
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      close(handle.fd);
      handle.fd = now.Release();
    }
    handle.checked_at_wait = waits;
    return handle.fd;
  }
  const int fd = OpenDriveFolder(drive_folder);
  if (fd >= 0)
    files.folder_handles.emplace(drive_folder.native(), DriveFolderHandleState{fd, waits});
  return fd;
}

int OpenBeneath(const fs::path& drive_folder, const fs::path& host_path, int flags, mode_t mode) {
  std::string_view relative;
  if (!RelativePart(drive_folder.native(), host_path.native(), relative) ||
      HasDotDotPart(relative)) {
    errno = EXDEV;
    return -1;
  }
  const int root = DriveFolderHandle(drive_folder);
  if (root < 0) return -1;
  if ((flags & (O_CREAT | O_TMPFILE)) == 0) mode = 0;
  if (!openat2_missing && !WalkForTests()) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    const int fd = Openat2(root, path.c_str(), how);
    // A seccomp filter may refuse the call itself; the walk gives the real answer.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
  }
  return WalkOpen(root, relative, flags, mode);
}

bool OpenParentBeneath(const fs::path& drive_folder, const fs::path& host_path,
                       HostParent& parent) {
  parent = HostParent{};
  if (host_path == drive_folder || !host_path.has_filename()) {
    errno = EINVAL;
    return false;
  }
  parent.folder = HostFd(OpenBeneath(drive_folder, host_path.parent_path(), O_PATH | O_DIRECTORY));
  parent.name = host_path.filename().string();
  return parent.folder.ok();
}

bool IsFolderWithoutSymlinks(const fs::path& path) {
  if (openat2_missing || WalkForTests()) return false;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = Openat2(AT_FDCWD, path.c_str(), how);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool StatOnDrive(const fs::path& drive_folder, const fs::path& host_path, struct stat& info) {
  std::string_view relative;
  const int root = RelativePart(drive_folder.native(), host_path.native(), relative)
                       ? DriveFolderHandle(drive_folder)
                       : -1;
  // `relative` ends where the path's own text ends: it is NUL-terminated.
  if (root >= 0) {
    return fstatat(root, relative.empty() ? "" : relative.data(), &info,
                   AT_SYMLINK_NOFOLLOW | (relative.empty() ? AT_EMPTY_PATH : 0)) == 0;
  }
  return lstat(host_path.c_str(), &info) == 0;
}

void ForgetDriveFolderHandles() {
  auto& folder_handles = TheFileServices().folder_handles;
  for (const auto& [folder, handle] : folder_handles) close(handle.fd);
  folder_handles.clear();
}

int CreateFreshFile(int folder, const std::string& stem, int flags, mode_t mode,
                    std::string& name) {
  static std::mt19937_64 names(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(names()));
    name = stem + suffix;
    const int fd =
        openat(folder, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace telkaro
