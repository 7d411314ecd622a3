// Per-directory listings of the host folders in DOS form.
#include "platform/files/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/files/file_services.h"
#include "platform/files/host_tree.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

ListingCache& Cache() {
  return TheFileServices().listing_cache;
}

FolderStamp StampOf(const struct stat& info) {
  return FolderStamp{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// Completes `entry` (its DOS name set); the pool takes the host name where it differs.
// `exact`: the host name is the DOS name in UTF-8.
// `link_target`: for a symlink, the real path it points to (kept after the host name).
void Complete(std::string& pool, StoredEntry& entry, std::string_view host_name, bool directory,
              bool exact, std::string_view link_target = {}) {
  entry.flags = directory ? kStoredDirectory : 0;
  if (!exact || host_name.size() != entry.dos_length || !link_target.empty()) {
    entry.flags |= kStoredHostInPool;
    entry.host_at = static_cast<std::uint32_t>(pool.size());
    pool.append(host_name).push_back('\0');
  }
  if (!link_target.empty()) {
    entry.flags |= kStoredLink;
    pool.append(link_target).push_back('\0');
  }
  if (exact) entry.flags |= kStoredExact;
}

// The DOS view of one host directory entry, if DOS can see it, appended to `entries`
// (unsorted). The entry type comes from the directory read where the file system gives
// it, so a listing costs no stat per file.
void StoreDosEntry(int folder_fd, const char* entry_name, unsigned char type,
                   const fs::path& host_dir, const fs::path& drive_root, DirListing& listing,
                   std::vector<StoredEntry>& entries) {
  // Built in place, and taken back unless DOS can see it.
  StoredEntry& entry = entries.emplace_back();
  struct TakeBack {
    std::vector<StoredEntry>& entries;
    bool keep = false;
    ~TakeBack() {
      if (!keep) entries.pop_back();
    }
  } take_back{entries};
  // Printable ASCII is the same in code page 437 and UTF-8: no conversion needed. The
  // host name is the DOS name in UTF-8 (exact) when upper-casing left it as it is.
  bool exact = false;
  std::size_t dos_length = VisibleAsciiDosName(entry_name, entry.dos, exact);
  const bool ascii = dos_length != kNotPrintableAscii;
  if (!ascii) {
    const std::string converted = Cp437(entry_name);
    dos_length = VisibleDosName(converted, entry.dos, exact);
    if (dos_length != 0 && Utf8OfCp437(converted) != entry_name) return;
  }
  if (dos_length == 0) return;
  entry.dos_length = static_cast<std::uint8_t>(dos_length);
  const std::string_view host_name = ascii ? std::string_view(entry_name, dos_length) : entry_name;
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (fstatat(folder_fd, entry_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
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
  Complete(listing.host_names, entry, host_name, type == DT_DIR, exact, link_target);
  take_back.keep = true;
}

// The sort key of an entry read: the zero-padded DOS name's bytes 0-7 and 8-11 as
// big-endian numbers (so that comparing them compares the names as unsigned bytes, a
// prefix first), then 1 when the host name is not exact, then the entry's index in the
// order read.
struct OrderKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint64_t NameLow() const { return low >> 32; }
  bool Inexact() const { return ((low >> 31) & 1) != 0; }
  std::size_t Index() const { return static_cast<std::size_t>(low & 0x7FFFFFFF); }
  friend bool operator<(const OrderKey& a, const OrderKey& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }
};

OrderKey KeyOf(const StoredEntry& entry, std::size_t index) {
  static_assert(sizeof entry.dos == 13);
  std::uint64_t high;
  std::uint32_t low;
  std::memcpy(&high, entry.dos, sizeof high);
  std::memcpy(&low, entry.dos + 8, sizeof low);
  return OrderKey{__builtin_bswap64(high),
                  std::uint64_t{__builtin_bswap32(low)} << 32 |
                      std::uint64_t{(entry.flags & kStoredExact) == 0} << 31 | index};
}

// The folder's entries are read straight into one buffer kept for all listings (the
// directory stream of the C library would add two system calls per folder).
DirListing ReadListing(const fs::path& host_dir, const fs::path& drive_root) {
  DirListing listing =
      IsIsoMedium(drive_root) ? ReadIsoListing(drive_root, host_dir) : DirListing{};
  listing.wait_count = Cache().wait_count;
  listing.version = ++Cache().last_version;
  if (IsIsoMedium(drive_root)) return listing;
  const HostFd folder(OpenBeneath(drive_root, host_dir, O_RDONLY | O_DIRECTORY));
  if (!folder.ok()) return listing;
  // Stamped before reading: a change made while the folder is read shows next time.
  struct stat info {};
  ++TheFileServices().folder_stamps_read;
  if (fstat(folder.get(), &info) == 0) listing.stamp = StampOf(info);
  // Not zeroed: a page of it is touched only when an entry is read into it.
  constexpr std::size_t kBufferSize = std::size_t{128} << 10;
  static const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  // The entries as read and their sort keys, kept from folder to folder (up to a size).
  static std::vector<StoredEntry> read;
  static std::vector<OrderKey> keys;
  read.clear();
  for (;;) {
    const ssize_t bytes = getdents64(folder.get(), buffer.get(), kBufferSize);
    if (bytes <= 0) break;
    for (ssize_t at = 0; at < bytes;) {
      const auto* host_entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
      at += host_entry->d_reclen;
      const char* name = host_entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      StoreDosEntry(folder.get(), name, host_entry->d_type, host_dir, drive_root, listing, read);
    }
  }
  // Sorted by DOS name. Host names that differ only in case share one DOS name: keep the
  // one written in upper case, else the least host name, so the choice is stable.
  keys.resize(read.size());
  for (std::size_t i = 0; i < read.size(); ++i) keys[i] = KeyOf(read[i], i);
  std::sort(keys.begin(), keys.end());
  const auto same_name = [](const OrderKey& a, const OrderKey& b) {
    return a.high == b.high && a.NameLow() == b.NameLow();
  };
  std::size_t names = keys.empty() ? 0 : 1;
  for (std::size_t i = 1; i < keys.size(); ++i) names += same_name(keys[i - 1], keys[i]) ? 0 : 1;
  listing.entries.reserve(names);
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t best = keys[i].Index();
    std::size_t next = i + 1;
    for (; next < keys.size() && same_name(keys[i], keys[next]); ++next) {
      if (keys[next].Inexact() == keys[i].Inexact() &&
          std::strcmp(listing.HostName(read[keys[next].Index()]), listing.HostName(read[best])) <
              0) {
        best = keys[next].Index();
      }
    }
    listing.entries.push_back(read[best]);
    i = next;
  }
  // A huge folder's room is not kept for the next ones.
  if (read.capacity() > (std::size_t{1} << 16)) {
    read = {};
    keys = {};
  }
  return listing;
}

template <typename Entries>
auto LowerBound(Entries& entries, std::string_view dos_name) {
  return std::lower_bound(
      entries.begin(), entries.end(), dos_name,
      [](const StoredEntry& entry, std::string_view name) { return entry.DosName() < name; });
}

// Drops the least recently used listings, other than `keep` and those a search holds,
// while over the bound.
void DropOverBound(const std::string* keep) {
  ListingCache& cache = Cache();
  const std::size_t bound = TheFileServices().options.cached_entry_bound;
  for (auto it = cache.use_order.end(); cache.entries > bound && it != cache.use_order.begin();) {
    --it;
    if (*it == keep) continue;
    const auto found = cache.listings.find(**it);
    if (found->second.listing.use_count() > 1) continue;
    cache.entries -= found->second.listing->entries.size();
    found->second.listing->dropped = true;
    cache.listings.erase(found);
    it = cache.use_order.erase(it);
  }
}

// The kept listing of `host_dir`, read on first use and again on the first use after a wait.
const std::shared_ptr<DirListing>& CachedListingOf(const fs::path& host_dir,
                                                   const fs::path& drive_root) {
  ListingCache& cache = Cache();
  const std::string& key = host_dir.native();
  auto found = cache.listings.find(key);
  if (found != cache.listings.end()) {
    cache.use_order.splice(cache.use_order.begin(), cache.use_order, found->second.use);
    DirListing& listing = *found->second.listing;
    if (listing.wait_count != cache.wait_count) {
      // Read again in place: a search holding the listing goes on in the new one.
      cache.entries -= listing.entries.size();
      listing = ReadListing(host_dir, drive_root);
      cache.entries += listing.entries.size();
      DropOverBound(&found->first);
    }
    return found->second.listing;
  }
  found = cache.listings
              .emplace(key,
                       CachedListing{
                           std::make_shared<DirListing>(ReadListing(host_dir, drive_root)), {}})
              .first;
  cache.use_order.push_front(&found->first);
  found->second.use = cache.use_order.begin();
  cache.entries += found->second.listing->entries.size();
  DropOverBound(&found->first);
  return found->second.listing;
}

}  // namespace

DirEntry MakeDirEntry(std::string dos_name, std::string host_name, bool directory) {
  return DirEntry{std::move(dos_name), std::move(host_name), directory, {}};
}

fs::path LinkTargetPath(const fs::path& drive_root, std::string_view link_target) {
  return link_target == "." ? drive_root : drive_root / link_target;
}

fs::path RealPathOf(const fs::path& drive_root, const fs::path& host_dir, const DirEntry& entry) {
  if (entry.link_target.empty()) return host_dir / entry.host_name;
  return LinkTargetPath(drive_root, entry.link_target);
}

void StepToRealPath(const fs::path& drive_root, fs::path& host_dir, const DirListing& listing,
                    const StoredEntry& entry) {
  if ((entry.flags & kStoredLink) == 0) {
    host_dir /= listing.HostName(entry);
    return;
  }
  host_dir = LinkTargetPath(drive_root, listing.LinkTarget(entry));
}

HeldListing ListingOf(const fs::path& host_dir, const fs::path& drive_root) {
  return CachedListingOf(host_dir, drive_root);
}

bool IsCurrentListing(const DirListing& listing) {
  return !listing.dropped && listing.wait_count == Cache().wait_count;
}

const StoredEntry* FindStoredEntry(const DirListing& listing, std::string_view dos_name) {
  const auto it = LowerBound(listing.entries, dos_name);
  if (it == listing.entries.end() || it->DosName() != dos_name) return nullptr;
  return &*it;
}

std::optional<DirEntry> FindEntry(const DirListing& listing, std::string_view dos_name) {
  const StoredEntry* entry = FindStoredEntry(listing, dos_name);
  if (entry == nullptr) return std::nullopt;
  return listing.Entry(*entry);
}

std::size_t FirstEntryAfter(const DirListing& listing, std::string_view dos_name) {
  const auto it = std::upper_bound(
      listing.entries.begin(), listing.entries.end(), dos_name,
      [](std::string_view name, const StoredEntry& entry) { return name < entry.DosName(); });
  return static_cast<std::size_t>(it - listing.entries.begin());
}

// The program's own change moves the folder's modification time; the listing, updated
// here, stays the one this stretch between waits uses.
void NoteEntryAdded(const fs::path& host_dir, const DirEntry& entry) {
  const auto found = Cache().listings.find(host_dir.native());
  if (found == Cache().listings.end()) return;
  DirListing& listing = *found->second.listing;
  listing.version = ++Cache().last_version;
  auto& entries = listing.entries;
  const bool existing = [&] {
    const auto it = LowerBound(entries, entry.dos_name);
    return it != entries.end() && it->DosName() == entry.dos_name;
  }();
  if (existing) {
    entries.erase(LowerBound(entries, entry.dos_name));
  } else {
    ++Cache().entries;
  }
  StoredEntry stored;
  const std::size_t length = std::min(entry.dos_name.size(), sizeof stored.dos - 1);
  std::memcpy(stored.dos, entry.dos_name.data(), length);
  stored.dos_length = static_cast<std::uint8_t>(length);
  Complete(listing.host_names, stored, entry.host_name, entry.directory,
           entry.host_name == Utf8OfCp437(entry.dos_name), entry.link_target);
  entries.insert(LowerBound(entries, entry.dos_name), stored);
}

void NoteEntryRemoved(const fs::path& host_dir, std::string_view dos_name) {
  const auto found = Cache().listings.find(host_dir.native());
  if (found == Cache().listings.end()) return;
  found->second.listing->version = ++Cache().last_version;
  auto& entries = found->second.listing->entries;
  const auto it = LowerBound(entries, dos_name);
  if (it != entries.end() && it->DosName() == dos_name) {
    entries.erase(it);
    --Cache().entries;
  }
}

void DropDirectoryCaches() {
  for (auto& [folder, cached] : Cache().listings) cached.listing->dropped = true;
  Cache().listings.clear();
  Cache().use_order.clear();
  Cache().entries = 0;
}

void NoteListingsMayBeStale() {
  ++Cache().wait_count;
}

}  // namespace telkaro
