// What the DOS file services of the simulated PC hold, as one record: the drives, the open
// files, the held write bytes, the pending error, the searches, the listing cache and the
// handles on the drive folders. Internal to platform/files/ (and the PC that owns it).
//
// The DOS-style free functions (dos_files.h, dos_error.h, …) reach the record in use as they
// would reach statics. A FileServices owns one: made, it is the record in use, and every
// service starts from nothing (no drives, no open files, no searches, no pending error); gone,
// its held bytes are written, its files closed and its searches ended, and the record in use
// before it is back. Without an owner the services use a record of their own that holds no
// drives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/directory_cache.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/drive_map.h"
#include "platform/files/drive_mapping.h"
#include "platform/files/iso_drive.h"

namespace telkaro {

// How the file services run; the defaults are the real run's, tests change them.
struct FileServicesOptions {
  bool component_walk = false;  // open paths component by component, as if openat2 were missing
  std::size_t cached_entry_bound = kMaxCachedEntries;  // the most listing entries kept
};

// One open DOS handle (dos_files.cpp).
struct OpenFileState {
  int fd = -1;  // -1: the handle is free
  int drive = 0;
  bool readable = false;
  bool writable = false;
};

// The bytes WriteAllOrFault holds back, all of one file, to be written at its host position
// (dos_files.cpp).
struct HeldBytes {
  FileHandle file = kNoFile;  // kNoFile: none held
  int fd = -1;
  int drive = 0;
  // Where the drive's space is simulated: where the held bytes go (the host position of
  // `fd`), the file's size without them and how many bytes fit from `position` on; 0, 0
  // and no bound elsewhere.
  std::int64_t position = 0;
  std::int64_t size = 0;
  std::size_t room = 0;
  std::string bytes;

  HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  // A process that ends without its owner's end still leaves them in the file.
  ~HeldBytes();
};

enum class SearchPhase { kDot, kDotDot, kEntries };

// One find-first/next search that goes on (dos_find.cpp).
struct Search {
  int drive = 0;
  bool subdirectory = false;     // the searched directory is not a root
  std::filesystem::path folder;  // its host folder
  int folder_fd = -1;            // open on it: entries are looked at relative to it
  bool on_image = false;         // the folder lies on a CD image, which describes the entries
  HeldListing listing;           // the listing it goes on in
  std::string fcb_mask;
  bool any_name = false;  // the mask matches every name
  std::uint8_t attributes = 0;
  SearchPhase phase = SearchPhase::kEntries;
  // The last name delivered, kept inline: a find-next copies no string of its own.
  std::array<char, sizeof StoredEntry::dos> last_name{};
  std::uint8_t last_length = 0;
  std::size_t next_index = 0;         // the index after last_name's when it was delivered
  std::uint64_t listing_version = 0;  // the listing's version then

  Search() = default;
  Search(Search&& other) noexcept { *this = std::move(other); }
  Search& operator=(Search&& other) noexcept;
  ~Search();
  std::string_view LastName() const { return {last_name.data(), last_length}; }
};

// An open DirectoryLookup: its directory's drive, host folder and a handle on it
// (dos_find.cpp).
struct LookupFolder {
  int drive = 0;
  std::filesystem::path folder;
  int folder_fd = -1;     // -1 on a CD image
  bool on_image = false;  // the folder lies on a CD image, which describes the entries
  HeldListing listing;
};

// The listings by host folder, with the order of their last use (most recent first) for
// dropping the least recently used beyond the bound (directory_cache.cpp). The order holds
// the listings' keys (which stay where they are in the map).
struct CachedListing {
  std::shared_ptr<DirListing> listing;
  std::list<const std::string*>::iterator use;
};
struct ListingCache {
  std::unordered_map<std::string, CachedListing> listings;
  std::list<const std::string*> use_order;
  std::size_t entries = 0;         // entries in all listings kept
  std::uint64_t wait_count = 0;    // the program's waits so far
  std::uint64_t last_version = 0;  // the version given to the last changed listing
};

// A handle on a drive folder (host_tree.cpp), and the program's waits when its path was last
// found to name the folder the handle is on.
struct DriveFolderHandleState {
  int fd = -1;
  std::uint64_t checked_at_wait = 0;
};

struct FileServicesState {
  FileServicesOptions options;
  DriveTable drives;                                // drive_map.cpp
  std::vector<OpenFileState> open_files;            // by handle - 5 (dos_files.cpp)
  std::uint8_t default_open_mode = kOpenReadWrite;  // OpenFile without a mode
  HeldBytes held;                                   // WriteAllOrFault's bytes not yet written
  PendingError pending_error;                       // dos_error.cpp
  std::map<int, Search> searches;                   // by FindData::search_id (dos_find.cpp)
  int next_search_id = 1;
  std::map<int, LookupFolder> lookups;  // by DirectoryLookup::id (dos_find.cpp)
  int next_lookup_id = 1;
  ListingCache listing_cache;  // directory_cache.cpp
  IsoVolumes iso_volumes;      // the CD images among the media (iso_drive.cpp)
  // Called after the program waited, once the listings may be stale: the host start's look
  // at the diskette images it unpacked (host/media_images.h); none in tests and tools.
  void (*after_wait)() = nullptr;
  std::unordered_map<std::string, DriveFolderHandleState>
      folder_handles;             // drive folder -> O_PATH handle (host_tree.cpp)
  std::uint64_t drive_walks = 0;  // folders walked to count a drive's bytes (drive_map.cpp)
  // Host folders read into listings, each with its stamp (directory_cache.cpp).
  std::uint64_t folder_stamps_read = 0;
};

// The record in use.
FileServicesState& TheFileServices();

// Owns the file services' record for its life (see above). Not copied nor moved: the
// services point at it.
class FileServices {
 public:
  explicit FileServices(const FileServicesOptions& options = {});
  ~FileServices();
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  // Drives up, current drive and directory set from `start_directory` (DOS form). False with
  // a message when a folder is missing or the start directory does not exist.
  bool Start(const std::vector<DriveMapping>& drives, std::string_view start_directory,
             std::string& error);

 private:
  FileServicesState state_;
  FileServicesState* previous_;
};

// Forgets what the program knew of the host folders (listings, measured bytes): after a
// child program ran, or after a test changed the folders behind the program's back.
void ForgetHostState();
// Hands held bytes (see WriteAllOrFault) to the host now; nothing when none are held. The
// services call it where every one of them passes (dos_files.cpp); nothing outside the file
// services needs to.
void WriteHeldBytes();
// Ends every directory search (dos_find.cpp).
void EndAllSearches();

}  // namespace telkaro
