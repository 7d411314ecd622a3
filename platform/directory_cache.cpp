// Per-directory listings of the host folders in DOS form.
#include "platform/directory_cache.h"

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

// The DOS view of one host directory entry, if DOS can see it.
std::optional<DirEntry> DosEntryOf(const fs::directory_entry& host_entry,
                                   const fs::path& drive_root) {
  const std::string host_name = host_entry.path().filename().string();
  const std::string name = Cp437(host_name);
  if (!IsValidDosName(name) || Utf8OfCp437(name) != host_name) return std::nullopt;
  std::error_code error;
  fs::file_status status = host_entry.symlink_status(error);
  if (error) return std::nullopt;
  if (fs::is_symlink(status)) {
    const fs::path target = fs::canonical(host_entry.path(), error);
    if (error || !IsWithin(target, drive_root)) return std::nullopt;
    status = fs::status(target, error);
    if (error) return std::nullopt;
  }
  if (!fs::is_regular_file(status) && !fs::is_directory(status)) return std::nullopt;
  return MakeDirEntry(UpcaseDosName(name), host_name, fs::is_directory(status));
}

DirListing ReadListing(const fs::path& host_dir, const fs::path& drive_root) {
  DirListing listing;
  std::error_code error;
  for (fs::directory_iterator it(host_dir, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    if (auto entry = DosEntryOf(*it, drive_root)) listing.entries.push_back(std::move(*entry));
  }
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
  return std::lower_bound(
      entries.begin(), entries.end(), dos_name,
      [](const DirEntry& entry, std::string_view name) { return entry.dos_name < name; });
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
