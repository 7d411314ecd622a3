// DOS paths made canonical and resolved to host paths.
//
// A path is first made canonical on its own: the drive (given or current), the
// components from the root with "." dropped and ".." going up (at the root it stays
// there), every name upper-cased; a device name (CON, NUL, …) is refused as any component. Only
// then is it looked up, component by component, in the directory listings of the drive's host
// folder, so a resolved path can never lie outside that folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/directory_cache.h"
#include "platform/files/drive_map.h"

namespace telkaro {

enum class PathStatus {
  kOk,
  kBadDrive,      // no drive letter A-Z, or the drive is not mapped
  kBadDirectory,  // a directory component is not a valid DOS name
  kBadName,       // the last component is not a valid name (or mask)
};

struct DosPath {
  int drive = 0;                        // 1 = A:
  std::vector<std::string> components;  // upper case, from the root; empty = the root
  bool last_is_mask = false;            // last component holds * or ?
};

// `allow_mask` admits * and ? in the last component (find masks only).
PathStatus ParseDosPath(std::string_view text, bool allow_mask, DosPath& path);
// "C:\BOX\MENUES" form of a canonical path.
std::string DosPathText(const DosPath& path);

struct ResolvedPath {
  DriveState* drive = nullptr;
  std::filesystem::path parent_host;  // host folder that holds the last component
  std::string name;                   // last component ("" for the root)
  std::optional<DirEntry> entry;      // the existing entry, if any
  // Host path of the entry (its name in `parent_host`), or of the new upper-case name when
  // it does not exist.
  std::filesystem::path HostPath() const;
  // The host path of what the entry stands for: HostPath, or where a symlink points.
  std::filesystem::path RealPath() const;
  bool IsRoot() const { return name.empty(); }
  bool IsDirectory() const { return IsRoot() || (entry && entry->directory); }
};

// Resolves the directories of `path`; false (DOS error 3) when one is missing.
bool ResolveDosPath(const DosPath& path, ResolvedPath& resolved);
// The host folder of a directory given as DOS components, symlinks replaced by the real
// paths they point to; false when one is missing.
bool HostFolderOf(DriveState& drive, const std::vector<std::string>& components,
                  std::filesystem::path& folder);

}  // namespace telkaro
