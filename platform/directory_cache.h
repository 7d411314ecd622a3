// Listings of host directories as DOS sees them, read once and kept in memory.
//
// Each listing holds the entries of one host directory that DOS can see: regular files
// and directories whose host name is a valid 8.3 name in code page 437 (compared ignoring
// case) and not a device name, sorted by the upper-case 8.3 name so that a name is found by binary
// search and find-first/next deliver a stable order. A host symlink is visible only when its target
// lies inside the drive's folder. The program's own creates, renames, deletes and mkdirs
// update the listings; DropDirectoryCaches forgets them all (after a child program ran).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telkaro {

struct DirEntry {
  std::string dos_name;   // upper-case 8.3 name, code page 437
  std::string host_name;  // the host file name (UTF-8)
  bool directory = false;
  std::string fcb_name;  // dos_name in the 11-character form find masks compare
};

DirEntry MakeDirEntry(std::string dos_name, std::string host_name, bool directory);

struct DirListing {
  std::vector<DirEntry> entries;  // sorted by dos_name, unique
};

// The listing of `host_dir`, read on first use; `drive_root` bounds symlink targets.
const DirListing& ListingOf(const std::filesystem::path& host_dir,
                            const std::filesystem::path& drive_root);
std::optional<DirEntry> FindEntry(const DirListing& listing, std::string_view dos_name);
// Index of the first entry whose name is greater than `dos_name`.
std::size_t FirstEntryAfter(const DirListing& listing, std::string_view dos_name);

// Updates a cached listing (a listing not read yet is left to be read later).
void NoteEntryAdded(const std::filesystem::path& host_dir, const DirEntry& entry);
void NoteEntryRemoved(const std::filesystem::path& host_dir, std::string_view dos_name);
void DropDirectoryCaches();

}  // namespace telkaro
