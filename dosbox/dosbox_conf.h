// The drives of a DOSBox configuration: the `mount` lines of its [autoexec] section read as
// DOSBox reads them, giving the same drive records as a TELKARO_DRIVES text.
//
//   mount X DIR                 a drive on the host folder DIR
//   -t cdrom                    write-protected, no free space
//   -t floppy                   write-protected when the host folder is
//   -freesize N                 free space N MBytes (KBytes for a floppy), as DOSBox
//                               0.74-3 computes it (whole clusters of 127 sectors)
//   -size B,S,T,F               B bytes a sector, S sectors a cluster, T clusters in all,
//                               F free (dosbox_geometry.h)
//   -label L, -ioctl, ...       accepted, no effect on the drive
//   imgmount X IMG... -t floppy a drive with a set of diskette images (write-protected)
//   imgmount X IMG... -t iso    a drive with CD images (-t cdrom alike; write-protected,
//                               no free space); -t hdd, the default, is refused
//
// Folders: "~" and "~/..." are the HOME folder, "~user" that user's home (from the
// system's account file, /etc/passwd), and a relative folder lies below `current_folder`
// (DOSBox resolves them against the folder it was started in), each as DOSBox does it:
// the folder as written first, "~" only when that does not exist. A folder in double quotes may
// hold spaces.
//
// Other commands of the section (ECHO, CLS, C:, ...) are ignored. Lines that make drives
// telkaro cannot map (imgmount of a hard-disk image, mount -u, an unknown option or type, a missing
// folder, a letter mounted twice, Z:) and settings of another section that landed in [autoexec] are
// all named in one message; then no drives are given.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro {

// `text` is the whole configuration file. On failure `error` names every line that cannot
// be mapped, one a line ("line 12: imgmount d disk.img: ..."), or says there is no mount.
bool DrivesFromDosboxConf(std::string_view text, const std::filesystem::path& current_folder,
                          const std::string& home, std::vector<DriveMapping>& drives,
                          std::string& error);

// The lines of the sections named `section` (lower case: "autoexec", "serial") with their
// line numbers, as DOSBox reads them: trimmed, comments and empty lines left out.
std::vector<std::pair<int, std::string>> DosboxConfSectionLines(std::string_view text,
                                                                std::string_view section);

}  // namespace telkaro
