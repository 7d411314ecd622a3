// Parsing and writing the TELKARO_DRIVES drive map (see drive_mapping.h).
#include "platform/files/drive_mapping.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/files/drive_map.h"
#include "platform/names/dos_path_text.h"

namespace telkaro {

namespace {

std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// A byte count with an optional K, M or G suffix (units of 1024).
bool ParseByteCount(std::string_view text, std::int64_t& bytes) {
  if (text.empty()) return false;
  std::int64_t unit = 1;
  switch (std::toupper(static_cast<unsigned char>(text.back()))) {
    case 'K':
      unit = 1024;
      break;
    case 'M':
      unit = 1024 * 1024;
      break;
    case 'G':
      unit = 1024 * 1024 * 1024;
      break;
    default:
      break;
  }
  if (unit != 1) text.remove_suffix(1);
  if (text.empty()) return false;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    if (value > (std::numeric_limits<std::int64_t>::max() / unit - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  bytes = value * unit;
  return true;
}

bool DriveSpaceFits(const DriveMapping& drive, const std::string& where, std::string& error) {
  for (const auto& [name, value] : {std::pair{"size", drive.size}, std::pair{"free", drive.free}}) {
    if (value && *value > kMaxSimulatedBytes) {
      error = where + ": " + name + "=" + std::to_string(*value) +
              " is more than a simulated drive can hold (at most " +
              std::to_string(kMaxSimulatedBytes) + " bytes, 1048576G)";
      return false;
    }
  }
  if (drive.size && drive.free && *drive.free > *drive.size) {
    error = where + ": free=" + std::to_string(*drive.free) +
            " is more than size=" + std::to_string(*drive.size);
    return false;
  }
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Folders whose names hold a "+" were mapped before drives had sets of media: when the
// whole text names an existing folder and not every member does, it stays one folder. In a
// map the installer handed down a relative member names no folder.
bool IsFolderNamedWithPlus(std::string_view whole, const std::vector<std::string_view>& media,
                           DriveMapFrom from) {
  std::error_code fs_error;
  if (!std::filesystem::is_directory(std::string(whole), fs_error)) return false;
  return !std::all_of(media.begin(), media.end(), [&](std::string_view medium) {
    return !medium.empty() && (from == DriveMapFrom::kUser || medium.front() == '/') &&
           std::filesystem::is_directory(std::string(medium), fs_error);
  });
}

}  // namespace

bool ParseDriveMap(std::string_view text, std::vector<DriveMapping>& drives, std::string& error,
                   DriveMapFrom from) {
  drives.clear();
  bool seen[26] = {};
  int number = 0;
  for (const std::string_view raw_entry : Split(text, ';')) {
    ++number;
    const std::string_view entry = Trimmed(raw_entry);
    if (entry.empty()) continue;  // a trailing or doubled ';'
    const std::string where = "entry " + std::to_string(number) + " \"" + std::string(entry) + "\"";
    const std::vector<std::string_view> items = Split(entry, ',');
    const std::string_view head = Trimmed(items[0]);
    if (head.size() < 3 || head[1] != '=' || DriveNumber(head[0]) == 0) {
      error = where + " is not of the form X=HOSTDIR";
      return false;
    }
    DriveMapping drive;
    drive.letter = DriveLetter(DriveNumber(head[0]));
    if (seen[drive.letter - 'A']) {
      error = where + " maps drive " + std::string(1, drive.letter) + ": a second time";
      return false;
    }
    seen[drive.letter - 'A'] = true;
    bool whole = false;
    for (std::size_t i = 1; i < items.size(); ++i) {
      const std::string_view option = Trimmed(items[i]);
      std::int64_t bytes = 0;
      if (option == "ro") {
        drive.read_only = true;
      } else if (option == "whole") {
        whole = true;
      } else if (option.starts_with("size=") && ParseByteCount(option.substr(5), bytes)) {
        drive.size = bytes;
      } else if (option.starts_with("free=") && ParseByteCount(option.substr(5), bytes)) {
        drive.free = bytes;
      } else {
        error = where + " has an unknown option \"" + std::string(option) +
                "\" (known: ro, whole, size=N, free=N with N in bytes or with K, M, G)";
        return false;
      }
    }
    // A set of media: folders joined by "+", the first one in; `whole`: one folder.
    std::vector<std::string_view> media = {head.substr(2)};
    if (!whole) media = Split(head.substr(2), '+');
    if (media.size() > 1 && IsFolderNamedWithPlus(head.substr(2), media, from)) {
      media = {head.substr(2)};
    }
    for (std::size_t i = 0; i < media.size(); ++i) {
      if (media[i].empty()) {
        error = where + " has an empty medium (number " + std::to_string(i + 1) +
                ") in its set of media; write X=DIR1+DIR2+...";
        return false;
      }
      if (from == DriveMapFrom::kInstaller && media[i].front() != '/') {
        error = where + " names a relative folder (" + std::string(media[i]) +
                "); the installer hands its programs absolute folders only";
        return false;
      }
      if (i == 0) {
        drive.host_folder = std::string(media[i]);
      } else {
        drive.other_media.emplace_back(media[i]);
      }
    }
    if (!DriveSpaceFits(drive, where, error)) return false;
    drives.push_back(std::move(drive));
  }
  if (drives.empty()) {
    error = "it names no drive";
    return false;
  }
  return true;
}

std::string DriveMapText(const std::vector<DriveMapping>& drives) {
  std::string text;
  for (const DriveMapping& drive : drives) {
    if (!text.empty()) text += ';';
    text += std::string(1, drive.letter) + "=" + drive.host_folder;
    for (const std::string& medium : drive.other_media) text += "+" + medium;
    // A folder whose name holds a "+" is said to be one, so that no reader splits it.
    if (drive.other_media.empty() && drive.host_folder.find('+') != std::string::npos) {
      text += ",whole";
    }
    if (drive.read_only) text += ",ro";
    if (drive.size) text += ",size=" + std::to_string(*drive.size);
    if (drive.free) text += ",free=" + std::to_string(*drive.free);
  }
  return text;
}

bool DrivesInEnvironment() {
  return !Trimmed(EnvironmentText("TELKARO_DRIVES")).empty();
}

bool DrivesFromEnvironment(std::vector<DriveMapping>& drives, std::string& map_text,
                           std::string& error, DriveMapFrom from) {
  map_text = EnvironmentText("TELKARO_DRIVES");
  if (Trimmed(map_text).empty()) {
    error =
        "telkaro: TELKARO_DRIVES is not set. It names the drives of the simulated PC, "
        "for example:\n  " +
        std::string(kDriveMapExample);
    return false;
  }
  std::string fault;
  if (!ParseDriveMap(map_text, drives, fault, from)) {
    error = "telkaro: TELKARO_DRIVES is malformed: " + fault + ". Example:\n  " +
            std::string(kDriveMapExample);
    return false;
  }
  // Child programs run in other folders: they get the map with absolute folders.
  bool rewritten = false;
  for (DriveMapping& drive : drives) {
    const std::size_t count = 1 + drive.other_media.size();
    for (std::size_t i = 0; i < count; ++i) {
      std::string& folder = i == 0 ? drive.host_folder : drive.other_media[i - 1];
      std::error_code fs_error;
      if (std::filesystem::path(folder).is_relative()) {
        folder = std::filesystem::absolute(folder, fs_error).string();
        rewritten = true;
      }
      // A regular file is an image; what kind, the host start finds out (media_image.h).
      if (!std::filesystem::is_directory(folder, fs_error) &&
          !std::filesystem::is_regular_file(folder, fs_error)) {
        const std::string which =
            count == 1 ? std::string()
                       : " (medium " + std::to_string(i + 1) + " of " + std::to_string(count) + ")";
        error = "telkaro: TELKARO_DRIVES names a folder that does not exist for drive " +
                std::string(1, drive.letter) + ":" + which + ": " + folder +
                ". Create it or change the map, for example:\n  " + std::string(kDriveMapExample);
        return false;
      }
    }
  }
  if (rewritten) map_text = DriveMapText(drives);
  return true;
}

}  // namespace telkaro
