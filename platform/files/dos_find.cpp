// Directory searches (find-first/next) over the cached listings.
//
// A search remembers its directory, its mask in the 11-character form and the last name
// it delivered; the next call continues after that name in the current listing, so files
// created or deleted during a search (a delete by mask) never confuse it. "." and ".."
// come first in subdirectories. Errors as DOS: 3 when the directory part is missing or
// not a DOS name, 2 when a name without wildcards (or a refused name) matches nothing,
// 18 when a mask with wildcards matches nothing or a search has no more entries, and
// when the name is empty (a mask ending in a backslash).
// Searches that are never run to their end are dropped, oldest first, beyond a limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_services.h"
#include "platform/files/host_tree.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSearches = 128;

FileServicesState& State() {
  return TheFileServices();
}

std::uint32_t PackedDosTime(std::time_t modified) {
  // Files of one folder often share their time: the last conversion is kept.
  static std::time_t last_modified = 0;
  static std::uint32_t last_packed = 0;
  static bool converted = false;
  if (converted && modified == last_modified) return last_packed;
  std::tm local{};
  localtime_r(&modified, &local);
  std::uint32_t packed = (1U << 5 | 1U) << 16;  // 1.1.1980 0:00
  if (local.tm_year >= 80) {
    const auto date = static_cast<std::uint32_t>((local.tm_year - 80) << 9 |
                                                 (local.tm_mon + 1) << 5 | local.tm_mday);
    const auto time =
        static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    packed = date << 16 | time;
  }
  last_modified = modified;
  last_packed = packed;
  converted = true;
  return packed;
}

// Fills `found` from the host entry; false when it vanished or the mask excludes it.
// `folder_fd` and `name` name the host entry (`folder_fd` alone when `name` is empty).
// On a CD image (`iso_path` not null) the entry is `iso_path` there instead.
bool Describe(const DriveState& drive, int folder_fd, const char* name, std::string_view dos_name,
              bool directory, std::uint8_t wanted, FindData& found,
              const fs::path* iso_path = nullptr) {
  if (directory && (wanted & kAttrDirectory) == 0) return false;
  if ((wanted & kFindNamesOnly) != 0) {
    found.name = dos_name;
    found.attributes = directory ? kAttrDirectory : kAttrArchive;
    found.size = 0;
    found.packed_time = 0;
    return true;
  }
  struct stat info {};
  if (iso_path != nullptr
          ? !IsoStatus(drive.host_folder, *iso_path, info)
          : (*name == '\0' ? fstat(folder_fd, &info)
                           : fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW)) != 0) {
    return false;
  }
  std::uint8_t attributes = kAttrDirectory;
  if (!directory) {
    attributes = kAttrArchive;
    if (drive.read_only || (info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  }
  found.name = dos_name;
  found.attributes = attributes;
  found.size = directory ? 0
               : info.st_size > std::numeric_limits<std::int32_t>::max()
                   ? std::numeric_limits<std::int32_t>::max()
                   : static_cast<std::int32_t>(info.st_size);
  found.packed_time = PackedDosTime(info.st_mtime);
  return true;
}

// A handle (O_PATH) on where a symlink entry points, opened beneath the drive's folder.
int OpenLinkTarget(const DriveState& drive, std::string_view link_target) {
  return OpenBeneath(drive.host_folder, LinkTargetPath(drive.host_folder, link_target), O_PATH);
}

// Delivers the next entry of `search`; false at its end. It goes on in the listing that
// resolving the find-first checked (read again only when the program has waited since).
bool Advance(Search& search, FindData& found) {
  DriveState* drive = MappedDrive(search.drive);
  if (drive == nullptr) return false;
  const fs::path& folder = search.folder;
  while (search.phase != SearchPhase::kEntries) {
    const bool dot = search.phase == SearchPhase::kDot;
    search.phase = dot ? SearchPhase::kDotDot : SearchPhase::kEntries;
    const std::string name = dot ? "." : "..";
    if (!search.subdirectory || !FcbMatches(search.fcb_mask, FcbForm(name))) continue;
    const fs::path iso_path = dot ? folder : folder.parent_path();
    if (Describe(*drive, search.folder_fd, dot ? "" : "..", name, true, search.attributes, found,
                 search.on_image ? &iso_path : nullptr)) {
      return true;
    }
  }
  if (search.listing == nullptr || !IsCurrentListing(*search.listing)) {
    search.listing = ListingOf(folder, drive->host_folder);
  }
  const DirListing& listing = *search.listing;
  // Continue after the last name delivered: at the next index while the listing is the
  // same at that place, else where the name would be.
  std::size_t i = search.next_index;
  if (listing.version != search.listing_version &&
      (i == 0 || i > listing.entries.size() ||
       listing.entries[i - 1].DosName() != search.LastName())) {
    i = FirstEntryAfter(listing, search.LastName());
  }
  for (; i < listing.entries.size(); ++i) {
    const StoredEntry& entry = listing.entries[i];
    if (!search.any_name && !FcbMatches(search.fcb_mask, FcbForm(entry.DosName()))) continue;
    bool described = false;
    if (search.on_image) {
      const fs::path iso_path = folder / listing.HostName(entry);
      described = Describe(*drive, -1, "", entry.DosName(), entry.IsDirectory(), search.attributes,
                           found, &iso_path);
    } else if ((entry.flags & kStoredLink) != 0 && (search.attributes & kFindNamesOnly) == 0) {
      // A symlink is described by what it points to, opened beneath the drive's folder.
      const HostFd target(OpenLinkTarget(*drive, listing.LinkTarget(entry)));
      described = target.ok() && Describe(*drive, target.get(), "", entry.DosName(),
                                          entry.IsDirectory(), search.attributes, found);
    } else {
      described = Describe(*drive, search.folder_fd, listing.HostName(entry), entry.DosName(),
                           entry.IsDirectory(), search.attributes, found);
    }
    if (described) {
      std::memcpy(search.last_name.data(), entry.dos, sizeof entry.dos);
      search.last_length = entry.dos_length;
      search.next_index = i + 1;
      search.listing_version = listing.version;
      return true;
    }
  }
  return false;
}

// True when the last component of `mask` is empty ("", "C:", "C:\DOS\"): DOS searches
// such a directory for an empty name, which no entry has.
bool HasEmptyName(std::string_view mask) {
  return HasEmptyLastPart(mask);
}

}  // namespace

Search& Search::operator=(Search&& other) noexcept {
  std::swap(drive, other.drive);
  std::swap(subdirectory, other.subdirectory);
  std::swap(folder, other.folder);
  std::swap(folder_fd, other.folder_fd);
  std::swap(on_image, other.on_image);
  std::swap(listing, other.listing);
  std::swap(fcb_mask, other.fcb_mask);
  std::swap(attributes, other.attributes);
  std::swap(phase, other.phase);
  std::swap(any_name, other.any_name);
  std::swap(last_name, other.last_name);
  std::swap(last_length, other.last_length);
  std::swap(next_index, other.next_index);
  std::swap(listing_version, other.listing_version);
  return *this;
}

Search::~Search() {
  if (folder_fd >= 0) close(folder_fd);
}

bool FindFirst(std::string_view mask, std::uint8_t attributes, FindData& found) {
  WriteHeldBytes();  // sizes and times as written
  FindClose(found);
  DosPath path;
  switch (ParseDosPath(mask, true, path)) {
    case PathStatus::kOk:
      break;
    case PathStatus::kBadName:
      // A bad last directory of a mask ending in a backslash is a bad path.
      SetIoError(HasEmptyName(mask) ? kDosPathNotFound : kDosFileNotFound);
      return false;
    case PathStatus::kBadDrive:
    case PathStatus::kBadDirectory:
      SetIoError(kDosPathNotFound);
      return false;
  }
  ResolvedPath resolved;
  if (!ResolveDosPath(path, resolved)) {
    SetIoError(kDosPathNotFound);
    return false;
  }
  if (resolved.IsRoot()) {
    SetIoError(kDosNoMoreFiles);
    return false;
  }
  if (HasEmptyName(mask)) {
    // The directory itself is not an entry of itself: no more files when it exists.
    const bool directory = !path.last_is_mask && resolved.entry && resolved.entry->directory;
    SetIoError(directory ? kDosNoMoreFiles : kDosPathNotFound);
    return false;
  }
  if (!path.last_is_mask) {
    // One name: at most one entry, no search state needed. Names only are answered from
    // the listing just checked, as a search with a mask answers them; otherwise the entry
    // is opened beneath the drive's folder for its status.
    const bool names_only = (attributes & kFindNamesOnly) != 0;
    const bool on_image = IsIsoMedium(resolved.drive->host_folder);
    const fs::path iso_path = on_image ? resolved.RealPath() : fs::path();
    const HostFd entry(resolved.entry && !names_only && !on_image
                           ? OpenBeneath(resolved.drive->host_folder, resolved.RealPath(), O_PATH)
                           : -1);
    if (resolved.entry && (names_only || on_image || entry.ok()) &&
        Describe(*resolved.drive, entry.get(), "", resolved.entry->dos_name,
                 resolved.entry->directory, attributes, found, on_image ? &iso_path : nullptr)) {
      return true;
    }
    SetIoError(kDosFileNotFound);
    return false;
  }
  Search search;
  search.drive = path.drive;
  search.subdirectory = path.components.size() > 1;
  search.folder = std::move(resolved.parent_host);
  // Resolving checked the folder's listing: the search goes on in it as read.
  search.listing = ListingOf(search.folder, resolved.drive->host_folder);
  // A names-only search never asks the host for an entry's status, so it needs no handle;
  // nor does one on a CD image, which the image answers.
  search.on_image = IsIsoMedium(resolved.drive->host_folder);
  if ((attributes & kFindNamesOnly) == 0 && !search.on_image) {
    search.folder_fd =
        OpenBeneath(resolved.drive->host_folder, search.folder, O_PATH | O_DIRECTORY);
  }
  if (search.folder_fd < 0 && (attributes & kFindNamesOnly) == 0 && !search.on_image) {
    SetIoError(kDosPathNotFound);
    return false;
  }
  search.fcb_mask = FcbForm(path.components.back());
  search.any_name = search.fcb_mask == "???????????";
  search.attributes = attributes;
  search.phase = SearchPhase::kDot;
  if (!Advance(search, found)) {
    SetIoError(kDosNoMoreFiles);
    return false;
  }
  FileServicesState& state = State();
  if (state.searches.size() >= kMaxSearches) state.searches.erase(state.searches.begin());
  found.search_id = state.next_search_id++;
  state.searches.emplace(found.search_id, std::move(search));
  return true;
}

bool FindNext(FindData& found) {
  WriteHeldBytes();  // sizes and times as written
  const auto it = State().searches.find(found.search_id);
  if (it == State().searches.end() || !Advance(it->second, found)) {
    FindClose(found);
    SetIoError(kDosNoMoreFiles);
    return false;
  }
  return true;
}

void FindClose(FindData& found) {
  if (found.search_id >= 0) State().searches.erase(found.search_id);
  found.search_id = -1;
}

void OpenDirectoryLookup(std::string_view directory, DirectoryLookup& lookup) {
  CloseDirectoryLookup(lookup);
  lookup.directory = std::string(directory);
  // The directory as FindFirst of DIR\NAME would resolve it: any failure leaves every
  // lookup to FindFirst, which then reports it.
  DosPath path;
  if (ParseDosPath(lookup.directory + "\\*", true, path) != PathStatus::kOk) return;
  path.components.pop_back();
  DriveState* drive = MappedDrive(path.drive);
  LookupFolder folder;
  if (drive == nullptr || !HostFolderOf(*drive, path.components, folder.folder)) return;
  folder.drive = path.drive;
  folder.on_image = IsIsoMedium(drive->host_folder);
  if (!folder.on_image) {
    folder.folder_fd = OpenBeneath(drive->host_folder, folder.folder, O_PATH | O_DIRECTORY);
    if (folder.folder_fd < 0) return;
  }
  // Checked once; the names as listed.
  folder.listing = ListingOf(folder.folder, drive->host_folder);
  lookup.id = State().next_lookup_id++;
  State().lookups.emplace(lookup.id, std::move(folder));
}

bool FindInDirectory(DirectoryLookup& lookup, std::string_view name, std::uint8_t attributes,
                     FindData& found) {
  WriteHeldBytes();  // sizes and times as written
  const auto it = State().lookups.find(lookup.id);
  DriveState* drive = it == State().lookups.end() ? nullptr : MappedDrive(it->second.drive);
  // Masks, paths, refused and device names take the general way.
  if (drive == nullptr || !IsValidDosName(name) || IsDosDeviceName(name)) {
    const bool hit = FindFirst(lookup.directory + "\\" + std::string(name), attributes, found);
    FindClose(found);
    return hit;
  }
  FindClose(found);
  const std::string dos_name = UpcasedGerman(name);
  LookupFolder& folder = it->second;
  if (!IsCurrentListing(*folder.listing)) {
    folder.listing = ListingOf(folder.folder, drive->host_folder);
  }
  const DirListing& listing = *folder.listing;
  const StoredEntry* entry = FindStoredEntry(listing, dos_name);
  // A symlink is described by what it points to, opened beneath the drive's folder.
  const bool linked =
      entry != nullptr && (entry->flags & kStoredLink) != 0 && (attributes & kFindNamesOnly) == 0;
  const HostFd target(linked ? OpenLinkTarget(*drive, listing.LinkTarget(*entry)) : -1);
  const fs::path iso_path =
      folder.on_image && entry != nullptr ? folder.folder / listing.HostName(*entry) : fs::path();
  if (entry != nullptr && (!linked || target.ok()) &&
      Describe(*drive, linked ? target.get() : folder.folder_fd,
               linked ? "" : listing.HostName(*entry), entry->DosName(), entry->IsDirectory(),
               attributes, found, folder.on_image ? &iso_path : nullptr)) {
    return true;
  }
  SetIoError(kDosFileNotFound);
  return false;
}

void CloseDirectoryLookup(DirectoryLookup& lookup) {
  const auto it = State().lookups.find(lookup.id);
  if (it != State().lookups.end()) {
    if (it->second.folder_fd >= 0) close(it->second.folder_fd);
    State().lookups.erase(it);
  }
  lookup.id = -1;
}

void EndAllSearches() {
  FileServicesState& state = State();
  state.searches.clear();
  for (auto& [id, folder] : state.lookups) {
    if (folder.folder_fd >= 0) close(folder.folder_fd);
  }
  state.lookups.clear();
}

bool SearchedFolder(const FindData& found, FolderIdentity& identity) {
  const auto it = State().searches.find(found.search_id);
  if (it == State().searches.end() || it->second.listing == nullptr) return false;
  const FolderStamp& stamp = it->second.listing->stamp;
  if (stamp == FolderStamp{}) return false;
  identity = {stamp.device, stamp.inode};
  return true;
}

}  // namespace telkaro
