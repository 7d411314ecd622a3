// The drives of the simulated PC: which host folder each letter maps to, whether it is
// write-protected, its simulated size and free space, and its current directory.
//
// Simulated free space: the bytes of the folder are measured when the drives are set up;
// the program's own writes, truncations and deletes keep the count up to date, and a
// writable drive is measured again after a child program ran. Free space is then
//   free=N given:  N - (bytes now - bytes at start)
//   size=N alone:  N - bytes now
// Without either option, size and free space come from the host file system.
//
// A write-protected drive's bytes cannot change through the program or its children: with
// free=N it is never measured (its free space is N), with size=N alone once per medium,
// when that medium is first in, and a child is handed the figure as free= so that it does
// not measure again. (Changes made from outside to a write-protected drive's files do not
// move its simulated free space.)
//
// A drive may hold a set of media (host folders, like a stack of diskettes): one of them
// is in, and its folder is the drive's host folder. Each medium keeps its own bytes from
// when it was first in, so a medium put in again reports what it reported before.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro {

// The largest `size=` or `free=` a drive map may give. The space accounting adds and
// subtracts folder byte counts to these values; far below the 64-bit limit it cannot
// overflow (DOS itself sees at most 2 GB).
constexpr std::int64_t kMaxSimulatedBytes = std::int64_t{1} << 50;  // 1048576G

struct DriveState {
  bool mapped = false;
  std::filesystem::path host_folder;         // canonical, absolute: the medium that is in
  std::vector<std::filesystem::path> media;  // a set of media (empty: one folder)
  // Per medium, with simulated space: its bytes when first in (nullopt: not in yet).
  std::vector<std::optional<std::int64_t>> media_used_at_start;
  std::size_t medium = 0;  // index of the medium in
  bool read_only = false;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> free_at_start;
  std::optional<std::int64_t> reported_size;  // see DriveMapping
  std::int64_t used_at_start = 0;  // folder bytes when first measured (0: never measured)
  std::int64_t used = 0;           // folder bytes now, as far as the program knows
  std::vector<std::string> current_directory;  // upper-case DOS names below the root
};

struct DriveTable {
  std::array<DriveState, 26> drives;
  int current_drive = 3;  // 1 = A:
};

DriveTable& TheDrives();
// The mapped drive with number 1..26, or nullptr.
DriveState* MappedDrive(int drive_number);

// Replaces the drive table. Fails with a message when a folder does not exist or its real
// path cannot be written into the drive map handed to child programs.
bool SetUpDrives(const std::vector<DriveMapping>& mappings, std::string& error);
// The message for drive `letter`'s real folder path when the drive map handed to child
// programs cannot carry it unchanged, "" when it can.
std::string UnmappableFolderError(char letter, const std::filesystem::path& folder);
// Measures the folder bytes of every writable drive with a simulated size or free space
// (after a child program ran: a write-protected one cannot have changed).
void MeasureDriveUsage();

// The free space a drive of a drive map starts with when it has simulated space, by the
// rule of the drive table (its folder's regular files counted, symlinks not followed);
// nullopt when its free space comes from the host. What another program on the same
// drives (DOSBox) must be told.
std::optional<std::int64_t> SimulatedFreeAtStart(const DriveMapping& mapping);

// The free space and size a writable drive of a drive map starts with, as the drive table
// reports them: simulated by the rule above, else the host file system's; nullopt when the
// host cannot tell them.
struct DriveSpace {
  std::int64_t free = 0;
  std::int64_t size = 0;
};
std::optional<DriveSpace> DriveSpaceAtStart(const DriveMapping& mapping);

bool HasSimulatedSpace(const DriveState& drive);
// Simulated free bytes left, never negative nor more than the size (or the largest
// simulated count); only for drives with simulated space.
std::int64_t SimulatedFreeBytes(const DriveState& drive);
// `blocks` of `block_size` bytes, as a host file system reports them, in bytes: at most the
// largest 64-bit count (a file system of 8 EiB reports more).
std::int64_t HostBytes(std::uint64_t blocks, std::uint64_t block_size);
// Reported values in bytes, before clamping.
std::int64_t DriveFreeBytes(const DriveState& drive);
std::int64_t DriveSizeBytes(const DriveState& drive);
// The drive map of the table as it is now, in TELKARO_DRIVES form: absolute folders, and for
// a drive with `free=` or a write-protected one with `size=` the free space left now (what
// ChildDriveMapText hands a child).
std::string DriveMapTextNow();
// A medium put in: the drive letter, the medium's number (1-based) of how many, its folder.
struct MediumChange {
  char letter = 'A';
  std::size_t number = 1;
  std::size_t count = 1;
  std::filesystem::path folder;
};
// Puts the next medium of every drive with a set in (after the last, the first again).
std::vector<MediumChange> InsertNextMedia();
// The medium in each drive that has a set.
std::vector<MediumChange> MediaInDrives();
// What the platform shows of them: "A: medium 2 of 4 (FOLDER); ...".
std::string MediaNote(const std::vector<MediumChange>& media);

// Records bytes the program added (positive) or removed (negative) on the drive.
void NoteDriveBytes(DriveState& drive, std::int64_t delta);

// The DOS form ("C:\BOX") of a host folder that lies on one of the mapped folders (the
// innermost when they nest); false when it lies on none or a part of it is not a DOS name.
bool DosFormOfHostFolder(const std::vector<DriveMapping>& mappings,
                         const std::filesystem::path& folder, std::string& dos_path);

}  // namespace telkaro
