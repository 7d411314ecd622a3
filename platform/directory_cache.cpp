// Per-directory listings of the host folders in DOS form.
#include "platform/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <system_error>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host_tree.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

// The listings by host folder, with the order of their last use (most recent first) for
// dropping the least recently used beyond kMaxCachedEntries.
struct CachedListing {
  DirListing listing;
  std::list<std::string>::iterator use;
};
std::unordered_map<std::string, CachedListing> listings;
std::list<std::string> use_order;
std::size_t cached_entries = 0;
std::size_t entry_bound = kMaxCachedEntries;
std::uint64_t wait_count = 0;

FolderStamp StampOf(const struct stat& info) {
  return FolderStamp{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Only the folder's status is read (nothing in it), and a symlink in its place is not
// followed: it counts as a change.
FolderStamp StampOfFolder(const fs::path& host_dir) {
  struct stat info {};
  if (lstat(host_dir.c_str(), &info) != 0) return FolderStamp{};
  return StampOf(info);
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// Adds an entry to `listing` (unsorted); the pool takes the host name where it differs.
// `exact`: the host name is the DOS name in UTF-8.
// `link_target`: for a symlink, the real path it points to (kept after the host name).
void Store(DirListing& listing, std::string_view dos_name, std::string_view host_name,
           bool directory, bool exact, std::string_view link_target = {}) {
  StoredEntry entry;
  const std::size_t length = std::min(dos_name.size(), sizeof entry.dos - 1);
  std::memcpy(entry.dos, dos_name.data(), length);
  entry.dos_length = static_cast<std::uint8_t>(length);
  entry.flags = directory ? kStoredDirectory : 0;
  if (host_name != dos_name || !link_target.empty()) {
    entry.flags |= kStoredHostInPool;
    entry.host_at = static_cast<std::uint32_t>(listing.host_names.size());
    listing.host_names.append(host_name).push_back('\0');
  }
  if (!link_target.empty()) {
    entry.flags |= kStoredLink;
    listing.host_names.append(link_target).push_back('\0');
  }
  if (exact) entry.flags |= kStoredExact;
  listing.entries.push_back(entry);
}

// The DOS view of one host directory entry, if DOS can see it. The entry type comes from
// the directory read where the file system gives it, so a listing costs no stat per file.
void StoreDosEntry(DIR* directory, const dirent& host_entry, const fs::path& host_dir,
                   const fs::path& drive_root, DirListing& listing) {
  const std::string_view host_name = host_entry.d_name;
  // Printable ASCII is the same in code page 437 and UTF-8: no conversion needed.
  const bool ascii =
      std::all_of(host_name.begin(), host_name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  const std::string name = ascii ? std::string(host_name) : Cp437(host_name);
  if (!IsValidDosName(name) || IsDosDeviceName(name) ||
      (!ascii && Utf8OfCp437(name) != host_name)) {
    return;
  }
  unsigned char type = host_entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (fstatat(dirfd(directory), host_entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    type = S_ISREG(info.st_mode)   ? DT_REG
           : S_ISDIR(info.st_mode) ? DT_DIR
           : S_ISLNK(info.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
  }
  std::string link_target;
  if (type == DT_LNK) {
    // Visible only when the target lies inside the drive's folder. Where it points is
    // only noted here; what is there is opened later beneath the drive's folder with no
    // symlink followed.
    std::error_code error;
    const fs::path target = fs::canonical(host_dir / host_name, error);
    if (error || !IsWithin(target, drive_root)) return;
    const fs::file_status status = fs::status(target, error);
    if (error) return;
    type = fs::is_regular_file(status) ? DT_REG : fs::is_directory(status) ? DT_DIR : DT_UNKNOWN;
    link_target = target.lexically_relative(drive_root).string();
  }
  if (type != DT_REG && type != DT_DIR) return;
  const std::string dos_name = UpcasedGerman(name);
  Store(listing, dos_name, host_name, type == DT_DIR,
        ascii ? host_name == dos_name : host_name == Utf8OfCp437(dos_name), link_target);
}

DirListing ReadListing(const fs::path& host_dir, const fs::path& drive_root) {
  DirListing listing;
  listing.wait_count = wait_count;
  const int fd = OpenBeneath(drive_root, host_dir, O_RDONLY | O_DIRECTORY);
  DIR* directory = fd < 0 ? nullptr : fdopendir(fd);
  if (directory == nullptr) {
    if (fd >= 0) close(fd);
    return listing;
  }
  // Stamped before reading: a change made while the folder is read shows next time.
  struct stat info {};
  if (fstat(dirfd(directory), &info) == 0) listing.stamp = StampOf(info);
  while (const dirent* host_entry = readdir(directory)) {
    StoreDosEntry(directory, *host_entry, host_dir, drive_root, listing);
  }
  closedir(directory);
  // Host names that differ only in case share one DOS name: keep the one written in
  // upper case, else the first in host order, so the choice is stable.
  std::sort(listing.entries.begin(), listing.entries.end(),
            [&listing](const StoredEntry& a, const StoredEntry& b) {
              if (a.DosName() != b.DosName()) return a.DosName() < b.DosName();
              const bool a_exact = (a.flags & kStoredExact) != 0;
              const bool b_exact = (b.flags & kStoredExact) != 0;
              if (a_exact != b_exact) return a_exact;
              return std::strcmp(listing.HostName(a), listing.HostName(b)) < 0;
            });
  listing.entries.erase(std::unique(listing.entries.begin(), listing.entries.end(),
                                    [](const StoredEntry& a, const StoredEntry& b) {
                                      return a.DosName() == b.DosName();
                                    }),
                        listing.entries.end());
  listing.entries.shrink_to_fit();
  return listing;
}

template <typename Entries>
auto LowerBound(Entries& entries, std::string_view dos_name) {
  return std::lower_bound(
      entries.begin(), entries.end(), dos_name,
      [](const StoredEntry& entry, std::string_view name) { return entry.DosName() < name; });
}

// Drops the least recently used listings, other than `keep`, while over the bound.
void DropOverBound(const std::string& keep) {
  while (cached_entries > entry_bound && !use_order.empty() && use_order.back() != keep) {
    const auto found = listings.find(use_order.back());
    cached_entries -= found->second.listing.entries.size();
    listings.erase(found);
    use_order.pop_back();
  }
}

}  // namespace

DirEntry MakeDirEntry(std::string dos_name, std::string host_name, bool directory) {
  return DirEntry{std::move(dos_name), std::move(host_name), directory, {}};
}

fs::path RealPathOf(const fs::path& drive_root, const fs::path& host_dir, const DirEntry& entry) {
  if (entry.link_target.empty()) return host_dir / entry.host_name;
  if (entry.link_target == ".") return drive_root;
  return drive_root / entry.link_target;
}

const DirListing& ListingOf(const fs::path& host_dir, const fs::path& drive_root, ListingUse use) {
  const std::string& key = host_dir.native();
  auto found = listings.find(key);
  if (found != listings.end()) {
    use_order.splice(use_order.begin(), use_order, found->second.use);
    DirListing& listing = found->second.listing;
    const bool stale = listing.wait_count != wait_count ||
                       (use == ListingUse::kChecked && StampOfFolder(host_dir) != listing.stamp);
    if (stale) {
      cached_entries -= listing.entries.size();
      listing = ReadListing(host_dir, drive_root);
      cached_entries += listing.entries.size();
      DropOverBound(key);
    }
    return listing;
  }
  use_order.push_front(key);
  found = listings.emplace(key, CachedListing{ReadListing(host_dir, drive_root), use_order.begin()})
              .first;
  cached_entries += found->second.listing.entries.size();
  DropOverBound(key);
  return found->second.listing;
}

std::optional<DirEntry> FindEntry(const DirListing& listing, std::string_view dos_name) {
  const auto it = LowerBound(listing.entries, dos_name);
  if (it == listing.entries.end() || it->DosName() != dos_name) return std::nullopt;
  return listing.Entry(*it);
}

std::size_t FirstEntryAfter(const DirListing& listing, std::string_view dos_name) {
  const auto it = std::upper_bound(
      listing.entries.begin(), listing.entries.end(), dos_name,
      [](std::string_view name, const StoredEntry& entry) { return name < entry.DosName(); });
  return static_cast<std::size_t>(it - listing.entries.begin());
}

// The program's own change moved the folder's modification time: the listing, updated
// by the caller, stays current.
void RestampAfterOwnChange(const fs::path& host_dir, DirListing& listing) {
  if (listing.stamp != FolderStamp{}) listing.stamp = StampOfFolder(host_dir);
}

void NoteEntryAdded(const fs::path& host_dir, const DirEntry& entry) {
  const auto found = listings.find(host_dir.native());
  if (found == listings.end()) return;
  DirListing& listing = found->second.listing;
  RestampAfterOwnChange(host_dir, listing);
  auto& entries = listing.entries;
  const bool existing = [&] {
    const auto it = LowerBound(entries, entry.dos_name);
    return it != entries.end() && it->DosName() == entry.dos_name;
  }();
  if (existing) {
    entries.erase(LowerBound(entries, entry.dos_name));
  } else {
    ++cached_entries;
  }
  Store(listing, entry.dos_name, entry.host_name, entry.directory,
        entry.host_name == Utf8OfCp437(entry.dos_name), entry.link_target);
  // Store appended it: move it into its place.
  const StoredEntry stored = entries.back();
  entries.pop_back();
  entries.insert(LowerBound(entries, entry.dos_name), stored);
}

void NoteEntryRemoved(const fs::path& host_dir, std::string_view dos_name) {
  const auto found = listings.find(host_dir.native());
  if (found == listings.end()) return;
  RestampAfterOwnChange(host_dir, found->second.listing);
  auto& entries = found->second.listing.entries;
  const auto it = LowerBound(entries, dos_name);
  if (it != entries.end() && it->DosName() == dos_name) {
    entries.erase(it);
    --cached_entries;
  }
}

void SetCachedEntryBound(std::size_t entries) {
  entry_bound = entries;
}

void DropDirectoryCaches() {
  listings.clear();
  use_order.clear();
  cached_entries = 0;
}

void NoteListingsMayBeStale() {
  ++wait_count;
}

}  // namespace telkaro
