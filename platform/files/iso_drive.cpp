// CD images as drives (see iso_drive.h).
#include "platform/files/iso_drive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files/file_services.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

// Beyond this many kept entries the folders read are forgotten and read again when needed.
constexpr std::size_t kMaxKeptEntries = std::size_t{1} << 16;

IsoVolumes& Volumes() {
  return TheFileServices().iso_volumes;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The volume of `drive_root`, opened again when the file at its path is another one or was
// changed since (a CD image replaced on the host); nullptr when it is no registered image.
IsoVolume* CurrentVolume(const fs::path& drive_root) {
  const auto found = Volumes().by_path.find(drive_root.native());
  if (found == Volumes().by_path.end()) return nullptr;
  IsoVolume& volume = found->second;
  struct stat now {};
  if (stat(drive_root.c_str(), &now) != 0) now = {};
  if (!SameFile(now, volume.status)) {
    std::string fault;
    volume.image = S_ISREG(now.st_mode) ? IsoImage::Open(drive_root.native(), fault) : nullptr;
    volume.status = volume.image != nullptr ? volume.image->FileStatus() : now;
    volume.folders.clear();
    volume.entries = 0;
  }
  return &volume;
}

// The part of `host_path` below `drive_root` ("" for the root itself); false when it lies
// elsewhere.
bool PartBelow(const fs::path& drive_root, const fs::path& host_path, std::string& part) {
  const std::string& root = drive_root.native();
  const std::string& path = host_path.native();
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) {
    part.clear();
    return true;
  }
  if (path[root.size()] != '/') return false;
  part = path.substr(root.size() + 1);
  while (!part.empty() && part.back() == '/') part.pop_back();
  return true;
}

const IsoEntry* FindIn(const std::vector<IsoEntry>& entries, std::string_view name) {
  const auto at = std::lower_bound(
      entries.begin(), entries.end(), name,
      [](const IsoEntry& entry, std::string_view sought) { return entry.DosName() < sought; });
  return at != entries.end() && at->DosName() == name ? &*at : nullptr;
}

// The entries of the folder `part` of `volume` (its listing read on first use, the folders
// on the way too), or nullptr when it is missing or cannot be read. `self` is set to the
// folder's own entry.
const std::vector<IsoEntry>* FolderEntries(IsoVolume& volume, const std::string& part,
                                           IsoEntry* self = nullptr) {
  if (volume.image == nullptr) return nullptr;
  if (volume.entries > kMaxKeptEntries) {
    volume.folders.clear();
    volume.entries = 0;
  }
  IsoEntry folder = volume.image->Root();
  std::string walked;
  const std::vector<IsoEntry>* entries = nullptr;
  std::size_t start = 0;
  for (;;) {
    auto found = volume.folders.find(walked);
    if (found == volume.folders.end()) {
      std::vector<IsoEntry> listed;
      if (!volume.image->List(folder, listed)) return nullptr;
      volume.entries += listed.size();
      found = volume.folders.emplace(walked, std::move(listed)).first;
    }
    entries = &found->second;
    if (start >= part.size()) break;
    std::size_t end = part.find('/', start);
    if (end == std::string::npos) end = part.size();
    const IsoEntry* next = FindIn(*entries, std::string_view(part).substr(start, end - start));
    if (next == nullptr || !next->directory) return nullptr;
    folder = *next;
    walked = part.substr(0, end);
    start = end + 1;
  }
  if (self != nullptr) *self = folder;
  return entries;
}

FolderStamp StampOf(const IsoVolume& volume, const IsoEntry& folder) {
  // A device number never has its top bit set: these identities meet no host folder's.
  return FolderStamp{static_cast<std::uint64_t>(volume.status.st_dev) | (std::uint64_t{1} << 63),
                     static_cast<std::uint64_t>(volume.status.st_ino) << 24 ^ folder.start,
                     static_cast<std::int64_t>(volume.status.st_mtim.tv_sec) * 1000000000 +
                         volume.status.st_mtim.tv_nsec};
}

}  // namespace

bool AddIsoVolume(const std::string& path, std::string& fault) {
  IsoVolume volume;
  volume.image = IsoImage::Open(path, fault);
  if (volume.image == nullptr) return false;
  volume.status = volume.image->FileStatus();
  Volumes().by_path.insert_or_assign(path, std::move(volume));
  return true;
}

bool IsIsoMedium(const fs::path& drive_root) {
  return Volumes().by_path.contains(drive_root.native());
}

DirListing ReadIsoListing(const fs::path& drive_root, const fs::path& host_dir) {
  DirListing listing;
  IsoVolume* volume = CurrentVolume(drive_root);
  std::string part;
  IsoEntry self;
  const std::vector<IsoEntry>* entries = volume != nullptr && PartBelow(drive_root, host_dir, part)
                                             ? FolderEntries(*volume, part, &self)
                                             : nullptr;
  if (entries == nullptr) return listing;
  listing.stamp = StampOf(*volume, self);
  listing.entries.reserve(entries->size());
  for (const IsoEntry& entry : *entries) {
    StoredEntry& stored = listing.entries.emplace_back();
    std::memcpy(stored.dos, entry.dos, sizeof stored.dos);
    stored.dos_length = entry.dos_length;
    // The host name is the DOS name: it is what the folder's path below the image names.
    stored.flags =
        static_cast<std::uint8_t>((entry.directory ? kStoredDirectory : 0) | kStoredExact);
  }
  return listing;
}

bool IsoStatus(const fs::path& drive_root, const fs::path& host_path, struct stat& info) {
  IsoVolume* volume = CurrentVolume(drive_root);
  std::string part;
  errno = ENOENT;
  if (volume == nullptr || volume->image == nullptr || !PartBelow(drive_root, host_path, part)) {
    return false;
  }
  IsoEntry entry = volume->image->Root();
  if (!part.empty()) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash);
    const std::vector<IsoEntry>* entries = FolderEntries(*volume, folder);
    const IsoEntry* found = entries == nullptr
                                ? nullptr
                                : FindIn(*entries, slash == std::string::npos
                                                       ? std::string_view(part)
                                                       : std::string_view(part).substr(slash + 1));
    if (found == nullptr) return false;
    entry = *found;
  }
  info = {};
  info.st_mode = entry.directory ? S_IFDIR | 0555 : S_IFREG | 0444;
  info.st_nlink = 1;
  info.st_size = entry.directory ? 0 : static_cast<off_t>(entry.size);
  info.st_mtime = static_cast<time_t>(entry.modified);
  return true;
}

int OpenIsoFile(const fs::path& drive_root, const fs::path& host_path) {
  IsoVolume* volume = CurrentVolume(drive_root);
  std::string part;
  const std::size_t slash = host_path.native().rfind('/');
  errno = ENOENT;
  if (volume == nullptr || volume->image == nullptr || slash == std::string::npos ||
      !PartBelow(drive_root, host_path.parent_path(), part)) {
    return -1;
  }
  const std::vector<IsoEntry>* entries = FolderEntries(*volume, part);
  const IsoEntry* file =
      entries == nullptr ? nullptr : FindIn(*entries, host_path.filename().native());
  if (file == nullptr) return -1;
  if (file->directory) {
    errno = EACCES;
    return -1;
  }
  // The file's bytes in memory: every reader of an open file (positions, sizes, the kernel
  // copy, the ZIP reader on the descriptor) works on them as on a host file.
  const int fd = memfd_create("telkaro-cd-file", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  char buffer[1 << 16];
  std::uint64_t done = 0;
  while (done < file->size) {
    const long got = volume->image->Read(*file, done, buffer, sizeof buffer);
    if (got <= 0 || write(fd, buffer, static_cast<std::size_t>(got)) != got) {
      close(fd);
      errno = EIO;  // the image was cut or replaced under the read
      return -1;
    }
    done += static_cast<std::uint64_t>(got);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace telkaro
