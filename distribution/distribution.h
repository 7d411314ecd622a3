// The distribution builder: from a folder of files it writes the installation medium of
// QUVIX v3.25 as the installer expects it:
//
//   QVX325_1.IDX .. QVX325_4.IDX  the archive parts: each a ZIP archive of a share of the
//                                 files, scrambled in 8192-byte blocks (ScrambleBlock);
//                                 part 1 brings PKUNZIP.EXE
//   INSTALL.BAT                   starts the installer with "BATCH" and its parameter
//   FILE_ID.DIZ, DATEIEN.TXT      the short description and the list of files
//   B_INST.BAT                    starts INSTALL.BAT (as from an unpacked download)
//   TELKARO.EXE                   a stand-in: the installer is the host program telkaro
//   QUVIX325.ZIP / QVX_LITE.ZIP   on request: the full archive of all the above
//
// Laid out as diskettes instead, OUT holds the folders DISK1 .. DISK4: the first with
// INSTALL.BAT, TELKARO.EXE, the other files of the medium and QVX325_1.IDX, then one
// part each (the installer asks for the diskette of each part it does not find). The
// same diskettes may be written as diskette images, and a medium as a CD image.
//
// The source folder holds files with valid 8.3 names (PKUNZIP.EXE among them); a
// subfolder whose name ends in ".ZIP" becomes a ZIP archive of that name holding the
// subfolder's files (the inner archives of the distribution). Nothing else is allowed in
// it. The files are spread over the parts by size, the largest first, each into the part
// that is smallest so far.
#pragma once

#include <filesystem>
#include <string>

namespace telkaro::tools {

struct DistributionRequest {
  std::filesystem::path source;
  std::filesystem::path out;  // created when missing; the files above are replaced
  std::string full_archive;   // "" = none, else "QUVIX325.ZIP" or "QVX_LITE.ZIP"
  bool diskettes = false;     // OUT/DISK1 .. OUT/DISK4 (no full archive)
};

// Returns "" on success, else a message saying what is wrong.
std::string BuildDistribution(const DistributionRequest& request);

// The diskettes of a --diskettes layout in `folders` (DISK1 .. DISK4) as 1.44 MB FAT12
// diskette images OUT/DISK1.IMG .. DISK4.IMG, made with mtools (mformat, mcopy; file
// times kept). "" or a message.
std::string WriteDisketteImages(const std::filesystem::path& folders,
                                const std::filesystem::path& out);
// An ISO 9660 image of `folder` with ISO level 1 (8.3) names only, made with xorriso.
std::string WriteCdImage(const std::filesystem::path& folder, const std::filesystem::path& iso);

// Scrambles a whole file in 8192-byte blocks (the inverse of the installer's descrambling
// copy). Returns "" on success, else a message.
std::string ScrambleFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace telkaro::tools
