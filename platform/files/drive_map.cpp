// The drive table of the simulated PC and its space accounting.
#include "platform/files/drive_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/files/file_services.h"
#include "platform/files/host_tree.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

// Adds the sizes of the regular files below the folder open on `folder` (which it closes) to
// `total`, depth first in the order the folder lists them: symlinks are not followed and
// subfolders that may not be read are skipped. False when an error ended the walk, with
// what was counted until then added.
bool AddFolderBytes(int folder, std::int64_t& total) {
  const HostFd held(folder);
  constexpr std::size_t kBlock = 32 * 1024;
  const std::unique_ptr<char[]> block(new char[kBlock]);  // not cleared: read into first
  for (;;) {
    const ssize_t got = getdents64(folder, block.get(), kBlock);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      struct stat info {};
      if (type == DT_UNKNOWN) {
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
      }
      if (type == DT_REG) {
        if (fstatat(folder, entry->d_name, &info, 0) == 0) total += info.st_size;
      } else if (type == DT_DIR) {
        const int sub =
            openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0 && errno == EACCES) continue;
        if (sub < 0 || !AddFolderBytes(sub, total)) return false;
      }
    }
  }
}

// The bytes of the regular files below `folder`, as far as they can be read (a listing per
// folder and a status per file, no status per folder). Counted in the file services' record.
std::int64_t FolderBytes(const fs::path& folder) {
  ++TheFileServices().drive_walks;
  std::int64_t total = 0;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) AddFolderBytes(fd, total);
  return total;
}

// Whether the drive's bytes are counted at all: a write-protected drive with free=N always
// has N free, whatever its folder holds.
bool IsMeasured(const DriveState& drive) {
  return HasSimulatedSpace(drive) && !(drive.read_only && drive.free_at_start);
}

// Puts the drive's medium `drive.medium` in as to its bytes: measured when it is first in;
// a write-protected one keeps that figure, a writable one is measured again.
void CountMediumBytes(DriveState& drive) {
  if (!IsMeasured(drive)) return;
  std::optional<std::int64_t>& at_start = drive.media_used_at_start[drive.medium];
  if (!at_start || !drive.read_only) drive.used = FolderBytes(drive.host_folder);
  if (!at_start) at_start = drive.used;
  if (drive.read_only) drive.used = *at_start;
  drive.used_at_start = *at_start;
}

// True when `path` is absolute with no empty, "." or ".." part and no trailing separator:
// then it is its own real path if no part of it is a symlink.
bool IsNormalAbsolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() == 1) return true;
  std::size_t at = 1;
  for (;;) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    at = end + 1;
  }
}

// What fs::canonical gives, in one call where it can: a path in normal form that reaches a
// folder through no symlink is its own real path, and `is_folder` is set; any other path
// goes the way of fs::canonical (a readlink per part, each walking the path from the root
// again).
fs::path RealFolderPath(const fs::path& path, std::error_code& fs_error, bool& is_folder) {
  is_folder = IsNormalAbsolute(path.native()) && IsFolderWithoutSymlinks(path);
  if (is_folder) {
    fs_error.clear();
    return path;
  }
  return fs::canonical(path, fs_error);
}

// True when `inner` equals `outer` or lies below it (both canonical).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// Why a real folder path cannot be written into a TELKARO_DRIVES text unchanged ("" when
// it can): the map separates drives with ';' and options with ',' and trims blanks.
std::string FaultOfMapFolder(const std::string& folder) {
  if (const std::size_t at = folder.find_first_of(";,"); at != std::string::npos) {
    return std::string("holds '") + folder[at] + "'";
  }
  if (!folder.empty() && std::isspace(static_cast<unsigned char>(folder.back()))) {
    return "ends in a blank";
  }
  return "";
}

}  // namespace

std::string UnmappableFolderError(char letter, const fs::path& folder) {
  const std::string fault = FaultOfMapFolder(folder.string());
  if (fault.empty()) return "";
  return "TELKARO_DRIVES: the folder of drive " + std::string(1, letter) + ": is " +
         folder.string() + ", whose name " + fault +
         ": child programs get the drives in that form and would see other ones. Rename the "
         "folder or map another one";
}

DriveTable& TheDrives() {
  return TheFileServices().drives;
}

DriveState* MappedDrive(int drive_number) {
  if (drive_number < 1 || drive_number > 26) return nullptr;
  DriveState& drive = TheDrives().drives[drive_number - 1];
  return drive.mapped ? &drive : nullptr;
}

bool SetUpDrives(const std::vector<DriveMapping>& mappings, std::string& error) {
  DriveTable table;
  TheFileServices().iso_volumes = {};
  for (const DriveMapping& mapping : mappings) {
    DriveState& drive = table.drives[mapping.letter - 'A'];
    std::vector<std::string> folders{mapping.host_folder};
    folders.insert(folders.end(), mapping.other_media.begin(), mapping.other_media.end());
    bool images = false;
    for (const std::string& given : folders) {
      std::error_code fs_error;
      bool is_folder = false;
      const fs::path folder = RealFolderPath(given, fs_error, is_folder);
      // A regular file is a CD image, read in place (a diskette image reaches the file
      // services as the folder it was unpacked into).
      if (!fs_error && !is_folder && fs::is_regular_file(folder)) {
        std::string fault;
        if (!AddIsoVolume(folder.string(), fault)) {
          error = "TELKARO_DRIVES: the image of drive " + std::string(1, mapping.letter) + ": " +
                  given + " " + fault;
          return false;
        }
        if (drive.media.empty() && !mapping.size) {
          drive.size = static_cast<std::int64_t>(
              TheFileServices().iso_volumes.by_path.at(folder.string()).image->ContentBytes());
        }
        images = true;
      } else if (fs_error || !(is_folder || fs::is_directory(folder))) {
        error = "TELKARO_DRIVES: the folder of drive " + std::string(1, mapping.letter) +
                ": does not exist: " + given;
        return false;
      }
      if (const std::string fault = UnmappableFolderError(mapping.letter, folder); !fault.empty()) {
        error = fault;
        return false;
      }
      drive.media.push_back(folder);
    }
    drive.host_folder = drive.media.front();
    if (drive.media.size() == 1) drive.media.clear();
    drive.mapped = true;
    drive.read_only = mapping.read_only || images;
    if (mapping.size || !images) drive.size = mapping.size;
    // A CD has no free space.
    drive.free_at_start = images && !mapping.free ? std::optional<std::int64_t>(0) : mapping.free;
    drive.reported_size = mapping.reported_size;
  }
  // Every host path below a drive is opened from a handle on its folder, taken now.
  ForgetDriveFolderHandles();
  for (const DriveState& drive : table.drives) {
    if (drive.mapped && !IsIsoMedium(drive.host_folder) &&
        DriveFolderHandle(drive.host_folder) < 0) {
      error =
          "TELKARO_DRIVES: the folder of a drive cannot be opened: " + drive.host_folder.string();
      return false;
    }
  }
  TheDrives() = std::move(table);
  for (DriveState& drive : TheDrives().drives) {
    if (!drive.mapped) continue;
    drive.media_used_at_start.resize(std::max<std::size_t>(drive.media.size(), 1));
    CountMediumBytes(drive);
  }
  return true;
}

std::vector<MediumChange> InsertNextMedia() {
  for (DriveState& drive : TheDrives().drives) {
    if (!drive.mapped || drive.media.empty()) continue;
    drive.medium = (drive.medium + 1) % drive.media.size();
    drive.host_folder = drive.media[drive.medium];
    CountMediumBytes(drive);
  }
  return MediaInDrives();
}

std::vector<MediumChange> MediaInDrives() {
  std::vector<MediumChange> media;
  for (std::size_t i = 0; i < TheDrives().drives.size(); ++i) {
    const DriveState& drive = TheDrives().drives[i];
    if (!drive.mapped || drive.media.empty()) continue;
    media.push_back(MediumChange{static_cast<char>('A' + i), drive.medium + 1, drive.media.size(),
                                 drive.host_folder});
  }
  return media;
}

std::string MediaNote(const std::vector<MediumChange>& media) {
  std::string note;
  for (const MediumChange& medium : media) {
    if (!note.empty()) note += "; ";
    note += std::string(1, medium.letter) + ": medium " + std::to_string(medium.number) + " of " +
            std::to_string(medium.count) + " (" + medium.folder.string() + ")";
  }
  return note;
}

void MeasureDriveUsage() {
  for (DriveState& drive : TheDrives().drives) {
    if (drive.mapped && !drive.read_only && IsMeasured(drive)) {
      drive.used = FolderBytes(drive.host_folder);
    }
  }
}

std::optional<std::int64_t> SimulatedFreeAtStart(const DriveMapping& mapping) {
  DriveState drive;
  drive.size = mapping.size;
  drive.free_at_start = mapping.free;
  if (!HasSimulatedSpace(drive)) return std::nullopt;
  // With free=N the bytes at start cancel out.
  if (!drive.free_at_start) drive.used_at_start = drive.used = FolderBytes(mapping.host_folder);
  return SimulatedFreeBytes(drive);
}

std::optional<DriveSpace> DriveSpaceAtStart(const DriveMapping& mapping) {
  DriveState drive;
  drive.host_folder = mapping.host_folder;
  drive.size = mapping.size;
  drive.free_at_start = mapping.free;
  drive.reported_size = mapping.reported_size;
  if (HasSimulatedSpace(drive) && !drive.free_at_start) {
    drive.used_at_start = drive.used = FolderBytes(mapping.host_folder);
  }
  const std::int64_t free = DriveFreeBytes(drive);
  const std::int64_t size = DriveSizeBytes(drive);
  if (free < 0 || size < 0) return std::nullopt;
  return DriveSpace{free, size};
}

bool HasSimulatedSpace(const DriveState& drive) {
  return drive.size.has_value() || drive.free_at_start.has_value();
}

std::int64_t SimulatedFreeBytes(const DriveState& drive) {
  std::int64_t free = 0;
  if (drive.free_at_start) {
    free = *drive.free_at_start - (drive.used - drive.used_at_start);
  } else if (drive.size) {
    free = *drive.size - drive.used;
  }
  return std::clamp<std::int64_t>(free, 0, drive.size.value_or(kMaxSimulatedBytes));
}

std::int64_t HostBytes(std::uint64_t blocks, std::uint64_t block_size) {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
  if (block_size != 0 && blocks > kLimit / block_size)
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * block_size);
}

std::int64_t DriveFreeBytes(const DriveState& drive) {
  if (HasSimulatedSpace(drive)) return SimulatedFreeBytes(drive);
  struct statvfs info {};
  if (statvfs(drive.host_folder.c_str(), &info) != 0) return -1;
  return HostBytes(info.f_bavail, info.f_frsize);
}

std::int64_t DriveSizeBytes(const DriveState& drive) {
  if (drive.size) return *drive.size;
  if (drive.reported_size) return *drive.reported_size;
  struct statvfs info {};
  if (statvfs(drive.host_folder.c_str(), &info) != 0) return -1;
  return HostBytes(info.f_blocks, info.f_frsize);
}

void NoteDriveBytes(DriveState& drive, std::int64_t delta) {
  drive.used += delta;
}

bool DosFormOfHostFolder(const std::vector<DriveMapping>& mappings, const fs::path& folder,
                         std::string& dos_path) {
  std::error_code fs_error;
  bool is_folder = false;
  const fs::path canonical = RealFolderPath(folder, fs_error, is_folder);
  if (fs_error) return false;
  const DriveMapping* best = nullptr;
  fs::path best_folder;
  std::ptrdiff_t best_depth = -1;
  for (const DriveMapping& mapping : mappings) {
    const fs::path mapped = RealFolderPath(mapping.host_folder, fs_error, is_folder);
    if (fs_error || !IsWithin(canonical, mapped)) continue;
    const std::ptrdiff_t depth = std::distance(mapped.begin(), mapped.end());
    if (depth > best_depth) {
      best = &mapping;
      best_folder = mapped;
      best_depth = depth;
    }
  }
  if (best == nullptr) return false;
  std::string result{best->letter, ':'};
  bool any = false;
  for (const fs::path& part : canonical.lexically_relative(best_folder)) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    const std::string name = Cp437(text);
    if (!IsValidDosName(name) || IsDosDeviceName(name) || Utf8OfCp437(name) != text) return false;
    result.push_back('\\');
    result.append(UpcasedGerman(name));
    any = true;
  }
  if (!any) result.push_back('\\');
  dos_path = result;
  return true;
}

std::string DriveMapTextNow() {
  std::vector<DriveMapping> now;
  const DriveTable& table = TheDrives();
  for (std::size_t i = 0; i < table.drives.size(); ++i) {
    const DriveState& drive = table.drives[i];
    if (!drive.mapped) continue;
    DriveMapping mapping;
    mapping.letter = static_cast<char>('A' + i);
    mapping.host_folder = drive.host_folder.string();
    mapping.read_only = drive.read_only;
    mapping.size = drive.size;
    // A write-protected drive's child gets its free space as measured here, not to measure
    // it again.
    if (drive.free_at_start || (drive.read_only && drive.size)) {
      mapping.free = SimulatedFreeBytes(drive);
    }
    now.push_back(std::move(mapping));
  }
  return DriveMapText(now);
}

}  // namespace telkaro
