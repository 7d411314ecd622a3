// Per-directory listings of the host folders in DOS form.
#include "platform/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

std::unordered_map<std::string, DirListing> listings;

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The DOS view of one host directory entry, if DOS can see it. The entry type comes from
// the directory read where the file system gives it, so a listing costs no stat per file.
std::optional<DirEntry> DosEntryOf(DIR* directory, const dirent& host_entry,
                                   const fs::path& host_dir, const fs::path& drive_root) {
  const std::string host_name = host_entry.d_name;
  const std::string name = Cp437(host_name);
  if (!IsValidDosName(name) || IsDosDeviceName(name) || Utf8OfCp437(name) != host_name) {
    return std::nullopt;
  }
  unsigned char type = host_entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (fstatat(dirfd(directory), host_entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    type = S_ISREG(info.st_mode)   ? DT_REG
           : S_ISDIR(info.st_mode) ? DT_DIR
           : S_ISLNK(info.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
  }
  if (type == DT_LNK) {
    // Visible only when the target lies inside the drive's folder.
    std::error_code error;
    const fs::path target = fs::canonical(host_dir / host_name, error);
    if (error || !IsWithin(target, drive_root)) return std::nullopt;
    const fs::file_status status = fs::status(target, error);
    if (error) return std::nullopt;
    type = fs::is_regular_file(status) ? DT_REG : fs::is_directory(status) ? DT_DIR : DT_UNKNOWN;
  }
  if (type != DT_REG && type != DT_DIR) return std::nullopt;
  return MakeDirEntry(UpcaseDosName(name), host_name, type == DT_DIR);
}

DirListing ReadListing(const fs::path& host_dir, const fs::path& drive_root) {
  DirListing listing;
  DIR* directory = opendir(host_dir.c_str());
  if (directory == nullptr) return listing;
  while (const dirent* host_entry = readdir(directory)) {
    if (auto entry = DosEntryOf(directory, *host_entry, host_dir, drive_root)) {
      listing.entries.push_back(std::move(*entry));
    }
  }
  closedir(directory);
  // Host names that differ only in case share one DOS name: keep the one written in
  // upper case, else the first in host order, so the choice is stable.
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const DirEntry& a, const DirEntry& b) {
              if (a.dos_name != b.dos_name) return a.dos_name < b.dos_name;
              const bool a_exact = a.host_name == Utf8OfCp437(a.dos_name);
              const bool b_exact = b.host_name == Utf8OfCp437(b.dos_name);
              if (a_exact != b_exact) return a_exact;
              return a.host_name < b.host_name;
            });
  listing.entries.erase(
      std::unique(listing.entries.begin(), listing.entries.end(),
                  [](const DirEntry& a, const DirEntry& b) { return a.dos_name == b.dos_name; }),
      listing.entries.end());
  return listing;
}

template <typename Entries>
auto LowerBound(Entries& entries, std::string_view dos_name) {
  return std::lower_bound(entries.begin(), entries.end(), dos_name,
                          [](const DirEntry& entry, std::string_view name) {
                            return std::string_view(entry.dos_name) < name;
                          });
}

}  // namespace

DirEntry MakeDirEntry(std::string dos_name, std::string host_name, bool directory) {
  std::string fcb_name = FcbForm(dos_name);
  return DirEntry{std::move(dos_name), std::move(host_name), directory, std::move(fcb_name)};
}

const DirListing& ListingOf(const fs::path& host_dir, const fs::path& drive_root) {
  const std::string key = host_dir.string();
  auto found = listings.find(key);
  if (found == listings.end()) {
    found = listings.emplace(key, ReadListing(host_dir, drive_root)).first;
  }
  return found->second;
}

std::optional<DirEntry> FindEntry(const DirListing& listing, std::string_view dos_name) {
  const auto it = LowerBound(listing.entries, dos_name);
  if (it == listing.entries.end() || it->dos_name != dos_name) return std::nullopt;
  return *it;
}

std::size_t FirstEntryAfter(const DirListing& listing, std::string_view dos_name) {
  const auto it = std::upper_bound(
      listing.entries.begin(), listing.entries.end(), dos_name,
      [](std::string_view name, const DirEntry& entry) { return name < entry.dos_name; });
  return static_cast<std::size_t>(it - listing.entries.begin());
}

void NoteEntryAdded(const fs::path& host_dir, const DirEntry& entry) {
  const auto found = listings.find(host_dir.string());
  if (found == listings.end()) return;
  auto& entries = found->second.entries;
  const auto it = LowerBound(entries, entry.dos_name);
  if (it != entries.end() && it->dos_name == entry.dos_name) {
    *it = entry;
  } else {
    entries.insert(it, entry);
  }
}

void NoteEntryRemoved(const fs::path& host_dir, std::string_view dos_name) {
  const auto found = listings.find(host_dir.string());
  if (found == listings.end()) return;
  auto& entries = found->second.entries;
  const auto it = LowerBound(entries, dos_name);
  if (it != entries.end() && it->dos_name == dos_name) entries.erase(it);
}

void DropDirectoryCaches() {
  listings.clear();
}

}  // namespace telkaro
