// Listings of host directories as DOS sees them, read once and kept in memory.
//
// Each listing holds the entries of one host directory that DOS can see: regular files
// and directories whose host name is a valid 8.3 name in code page 437 (compared ignoring
// case) and not a device name, sorted by the upper-case 8.3 name so that a name is found by binary
// search and find-first/next deliver a stable order. A host symlink is visible only when its target
// lies inside the drive's folder; the listing then keeps the real path it points to, and
// every host operation goes there instead of through the link (host_tree.h). Folders are
// read through handles opened beneath the drive's folder. The program's own creates, renames,
// deletes and mkdirs update the listings; DropDirectoryCaches forgets them all.
//
// Entries are stored compactly (the DOS name inline, the host name only where it differs),
// and the listings kept are bounded in their total entries: beyond the bound the least
// recently used that nobody holds are dropped and read again when next needed. ListingOf
// hands out the listing as the cache holds it (shared), so a caller may keep it as long
// as it needs.
//
// Changes made from outside (a person swapping a diskette's files, copying a file while a
// question waits, a child program) are seen once the program has waited: the time between
// two waits (a key wait, a delay, a clock read, a child program) is one stretch, and within
// it a folder is read, its stamp with it, at most once: the first lookup in it after a wait
// reads it again, and every later one in the stretch takes the listing as read, kept right
// by the program's own changes. So a folder changed from outside is seen at the first
// lookup after the program next waits for anything, and a tree search reads each folder
// once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telkaro {

struct DirEntry {
  std::string dos_name;   // upper-case 8.3 name, code page 437
  std::string host_name;  // the host file name (UTF-8)
  bool directory = false;
  // For a host symlink: the real path it points to, relative to the drive's folder ("."
  // for the folder itself); empty for anything else.
  std::string link_target;
};

DirEntry MakeDirEntry(std::string dos_name, std::string host_name, bool directory);

// One entry as a listing stores it.
enum : std::uint8_t {
  kStoredDirectory = 1,
  kStoredHostInPool = 2,  // the host name differs from the DOS name
  kStoredExact = 4,       // the host name is the DOS name in UTF-8 (preferred among equals)
  kStoredLink = 8,        // a symlink: in the pool, the host name is followed by its target
};
struct StoredEntry {
  char dos[13] = {};  // the DOS name, NUL-terminated
  std::uint8_t dos_length = 0;
  std::uint8_t flags = 0;     // kStoredDirectory, kStoredHostInPool, kStoredExact
  std::uint32_t host_at = 0;  // with kStoredHostInPool: where the host name starts in the pool

  std::string_view DosName() const { return {dos, dos_length}; }
  bool IsDirectory() const { return (flags & kStoredDirectory) != 0; }
};

// What a listing was read from: the folder's identity and modification time (all zero
// when it could not be opened).
struct FolderStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
};

struct DirListing {
  std::vector<StoredEntry> entries;  // sorted by DOS name, unique
  std::string host_names;            // the pool: NUL-terminated host names
  FolderStamp stamp;
  std::uint64_t wait_count = 0;  // the program's waits when it was read
  bool dropped = false;          // no longer kept (a held listing may outlive that)
  std::uint64_t version = 0;     // another value after every change of the entries
  // The host name of an entry (NUL-terminated).
  const char* HostName(const StoredEntry& entry) const {
    return (entry.flags & kStoredHostInPool) != 0 ? host_names.data() + entry.host_at : entry.dos;
  }
  // The target of a symlink entry (NUL-terminated; "" for other entries).
  const char* LinkTarget(const StoredEntry& entry) const {
    if ((entry.flags & kStoredLink) == 0) return "";
    const char* host = HostName(entry);
    return host + std::char_traits<char>::length(host) + 1;
  }
  DirEntry Entry(const StoredEntry& entry) const {
    return DirEntry{std::string(entry.DosName()), HostName(entry), entry.IsDirectory(),
                    LinkTarget(entry)};
  }
};

// The most entries kept in all listings together (about 20 bytes each, more where host
// names differ from the DOS names); tests set a smaller bound
// (FileServicesOptions::cached_entry_bound).
constexpr std::size_t kMaxCachedEntries = std::size_t{1} << 18;

// A listing as the cache holds it. One held beyond later calls (a directory search that
// goes on in it) is never dropped for the bound (the searches holding one are few), so it
// stays the one ListingOf answers until the program waits or the caches are dropped; read
// again, it is read again in place.
using HeldListing = std::shared_ptr<const DirListing>;
// The listing of `host_dir`, read on first use and again on the first use after a wait
// (above); `drive_root` bounds symlink targets.
HeldListing ListingOf(const std::filesystem::path& host_dir,
                      const std::filesystem::path& drive_root);
// True while `listing` is what ListingOf of its folder answers.
bool IsCurrentListing(const DirListing& listing);

// Where a symlink entry's target (relative to the drive's folder, "." for the folder
// itself) lies on the host.
std::filesystem::path LinkTargetPath(const std::filesystem::path& drive_root,
                                     std::string_view link_target);
// The real host path of `entry` in the folder `host_dir` of the drive at `drive_root`:
// the folder and the host name, or where the symlink points.
std::filesystem::path RealPathOf(const std::filesystem::path& drive_root,
                                 const std::filesystem::path& host_dir, const DirEntry& entry);
// RealPathOf for an entry of the listing of `host_dir`: `host_dir` becomes the real path.
void StepToRealPath(const std::filesystem::path& drive_root, std::filesystem::path& host_dir,
                    const DirListing& listing, const StoredEntry& entry);
std::optional<DirEntry> FindEntry(const DirListing& listing, std::string_view dos_name);
// The same without a copy: the stored entry, or nullptr (good while the listing is).
const StoredEntry* FindStoredEntry(const DirListing& listing, std::string_view dos_name);
// Index of the first entry whose name is greater than `dos_name`.
std::size_t FirstEntryAfter(const DirListing& listing, std::string_view dos_name);

// Updates a cached listing after the program's own change in `host_dir` (a listing not read
// yet is left to be read later).
void NoteEntryAdded(const std::filesystem::path& host_dir, const DirEntry& entry);
void NoteEntryRemoved(const std::filesystem::path& host_dir, std::string_view dos_name);
void DropDirectoryCaches();
// The program waited (a delay, a key wait, a clock read): the folders may have been
// changed from outside meanwhile.
void NoteListingsMayBeStale();

}  // namespace telkaro
