// The drive map as the host names it: TELKARO_DRIVES text ("A=DIR,ro;C=DIR,size=40M")
// parsed into one record per drive, and written back for programs started on the same
// drives. Both the installer and the host tools read the map through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telkaro {

struct DriveMapping {
  char letter = 'C';
  std::string host_folder;               // the folder, or the first medium of a set
  std::vector<std::string> other_media;  // the further media of a set (DIR1+DIR2+...)
  bool read_only = false;
  std::optional<std::int64_t> size;  // simulated total size in bytes
  std::optional<std::int64_t> free;  // simulated free space in bytes at start
  // Without simulated space: the total size the drive reports when its folder's file system
  // cannot tell it (a preview's overlay, whose own figures are those of the room it has for
  // the run's writes). Not part of the map's text.
  std::optional<std::int64_t> reported_size;
};

// An example map for the messages about a missing or unusable one.
inline constexpr const char* kDriveMapExample =
    "TELKARO_DRIVES=\"A=$HOME/pc/a,ro;C=$HOME/pc/c,size=40M;D=$HOME/pc/ramdisk,size=1M\"";

// Who wrote a map: the user, whose folders may be relative to the folder the installer was
// started in, or the installer, which hands its programs absolute folders only (a program
// runs elsewhere: a relative folder there is refused, never taken from where it runs).
enum class DriveMapFrom { kUser, kInstaller };

// Parses a TELKARO_DRIVES text. On error returns false and a message naming the fault.
// `X=DIR1+DIR2` is a set of media, unless the option `whole` says that the text is one
// folder (or the whole text names a folder and not every member does).
bool ParseDriveMap(std::string_view text, std::vector<DriveMapping>& drives, std::string& error,
                   DriveMapFrom from = DriveMapFrom::kUser);

// The TELKARO_DRIVES text of a parsed map; a single folder whose name holds a "+" gets the
// option `whole`, so that the text means that folder to every reader.
std::string DriveMapText(const std::vector<DriveMapping>& drives);

// Whether the environment's TELKARO_DRIVES names anything (not unset, empty or blank).
bool DrivesInEnvironment();

// The drives from the environment's TELKARO_DRIVES, every folder made absolute (programs
// started on the map run in other folders) and checked to exist; `map_text` is the map
// with absolute folders. False with a message for standard error when the variable is
// unset, malformed or names a missing folder.
bool DrivesFromEnvironment(std::vector<DriveMapping>& drives, std::string& map_text,
                           std::string& error, DriveMapFrom from = DriveMapFrom::kUser);

}  // namespace telkaro
