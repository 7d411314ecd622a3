// DOS path canonicalisation and resolution against the host folders.
#include "platform/files/dos_path.h"

#include <span>

#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"

namespace telkaro {

namespace fs = std::filesystem;

PathStatus ParseDosPath(std::string_view text, bool allow_mask, DosPath& path) {
  path = DosPath{};
  std::string_view rest = text;
  if (HasDrive(rest)) {
    path.drive = DriveNumber(rest[0]);
    if (path.drive == 0) return PathStatus::kBadDrive;
    rest.remove_prefix(2);
  } else {
    path.drive = TheDrives().current_drive;
  }
  DriveState* drive = MappedDrive(path.drive);
  if (drive == nullptr) return PathStatus::kBadDrive;
  if (rest.empty() || rest.front() != '\\') path.components = drive->current_directory;

  const std::vector<std::string_view> parts = DosPathComponents(rest);
  path.components.reserve(path.components.size() + parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    if (FoldDotComponent(part, path.components)) continue;
    if (!last) {
      if (!IsValidDosName(part)) return PathStatus::kBadDirectory;
    } else if (allow_mask ? !IsValidDosMask(part) : !IsValidDosName(part)) {
      return PathStatus::kBadName;
    }
    if (!HasWildcards(part) && IsDosDeviceName(part)) {
      return last ? PathStatus::kBadName : PathStatus::kBadDirectory;
    }
    path.components.push_back(UpcasedGerman(part));
    if (last) path.last_is_mask = HasWildcards(part);
  }
  return PathStatus::kOk;
}

std::string DosPathText(const DosPath& path) {
  std::string text(1, DriveLetter(path.drive));
  text += ":";
  for (const std::string& component : path.components) text += "\\" + component;
  if (path.components.empty()) text += "\\";
  return text;
}

fs::path ResolvedPath::HostPath() const {
  if (IsRoot()) return parent_host;
  if (entry) return parent_host / entry->host_name;
  return parent_host / Utf8OfCp437(name);
}

fs::path ResolvedPath::RealPath() const {
  if (IsRoot() || !entry) return HostPath();
  return RealPathOf(drive->host_folder, parent_host, *entry);
}

namespace {

// The host folder of `components`, through the listings on the way.
bool FolderOfComponents(DriveState& drive, std::span<const std::string> components,
                        fs::path& folder) {
  folder = drive.host_folder;
  for (const std::string& component : components) {
    const HeldListing listing = ListingOf(folder, drive.host_folder);
    const StoredEntry* entry = FindStoredEntry(*listing, component);
    if (entry == nullptr || !entry->IsDirectory()) return false;
    StepToRealPath(drive.host_folder, folder, *listing, *entry);
  }
  return true;
}

}  // namespace

bool HostFolderOf(DriveState& drive, const std::vector<std::string>& components, fs::path& folder) {
  return FolderOfComponents(drive, components, folder);
}

bool ResolveDosPath(const DosPath& path, ResolvedPath& resolved) {
  resolved = ResolvedPath{};
  resolved.drive = MappedDrive(path.drive);
  if (resolved.drive == nullptr) return false;
  if (path.components.empty()) {
    resolved.parent_host = resolved.drive->host_folder;
    return true;
  }
  const std::span<const std::string> parents(path.components.data(), path.components.size() - 1);
  DriveState& drive = *resolved.drive;
  if (!FolderOfComponents(drive, parents, resolved.parent_host)) return false;
  // A folder listed on the way that cannot be read (it went since the stretch began): the
  // path is not there.
  const HeldListing parent = ListingOf(resolved.parent_host, drive.host_folder);
  if (parent->stamp == FolderStamp{} && !parents.empty()) return false;
  resolved.name = path.components.back();
  if (!path.last_is_mask) resolved.entry = FindEntry(*parent, resolved.name);
  return true;
}

}  // namespace telkaro
