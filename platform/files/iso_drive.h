// Drives whose medium is a CD image (iso_image.h), read in place. Internal to
// platform/files/.
//
// A medium that is an ISO 9660 image stands in the drive table under the image file's
// path, and a folder on it under that path with the folder's DOS names appended
// ("/home/u/cd.iso/DOS/UTIL"): the listing cache, the path resolution and the searches work
// on those paths as on any other, and only what would ask the host about a path below the
// image asks the image instead (the listing of a folder, the status of an entry, the bytes
// of a file). Nothing below such a path is ever opened on the host.
//
// A listing of a folder on an image is stamped with the image file's time and an identity
// of the folder (its place in the image), so a search that enters a folder twice through a
// directory loop sees that, and an image replaced on the host (another identity or time)
// is read again the next time a listing is checked or read, as a folder changed from
// outside is.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/directory_cache.h"
#include "platform/media/iso_image.h"

namespace telkaro {

// One image file of the drive table and what has been read of it.
struct IsoVolume {
  std::unique_ptr<IsoImage> image;  // null while the file at the path is no readable image
  struct stat status {};            // of the file when it was last opened (or tried)
  // The entries of the folders read so far, by their path below the image ("" the root,
  // "DOS/UTIL"), and how many entries they hold together.
  std::unordered_map<std::string, std::vector<IsoEntry>> folders;
  std::size_t entries = 0;
};

struct IsoVolumes {
  std::map<std::string, IsoVolume> by_path;  // by the image file's path
};

// Registers the image file `path` (absolute, canonical) as a medium; false with `fault`
// when it is no ISO 9660 image that can be read.
bool AddIsoVolume(const std::string& path, std::string& fault);
// True when `drive_root` (a drive's host folder) is a registered image.
bool IsIsoMedium(const std::filesystem::path& drive_root);

// The listing of the folder `host_dir` on the image `drive_root`, as ReadListing gives a
// host folder's: empty with a zero stamp when it is missing or cannot be read.
DirListing ReadIsoListing(const std::filesystem::path& drive_root,
                          const std::filesystem::path& host_dir);
// The status of `host_path` on the image: a regular file (mode 0444) or folder (0555)
// with its recorded size and time; false (errno ENOENT) when it is missing.
bool IsoStatus(const std::filesystem::path& drive_root, const std::filesystem::path& host_path,
               struct stat& info);
// A descriptor (an anonymous memory file, read-only at offset 0) holding the bytes of the
// file `host_path` on the image, for the open-file table; -1 with errno when it is missing
// or the image cannot be read.
int OpenIsoFile(const std::filesystem::path& drive_root, const std::filesystem::path& host_path);

}  // namespace telkaro
