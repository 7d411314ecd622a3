// What a medium of a drive is: a host folder, or an image file told apart by its content
// (an ISO 9660 CD image, a FAT12/FAT16 diskette image). A drive map names both alike, so
// a member that is a regular file is an image and anything else in a file is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

enum class MediumKind {
  kFolder,
  kIsoImage,       // "CD001" in the volume descriptor at byte 32769
  kDisketteImage,  // a FAT12/FAT16 boot sector, the whole file at most 2.88 MB
  kRefused,        // a file that is neither (the fault says why)
};

// The largest diskette image: 2.88 MB (5760 sectors of 512 bytes).
constexpr std::uint64_t kMaxDisketteImageBytes = 2949120;
// How much of a file ImageKindOf looks at: through the ISO volume descriptor's identifier.
constexpr std::size_t kImageHeadBytes = 32774;

// The kind of an image file from its first bytes (`head`: min(size, kImageHeadBytes) of
// them) and its size; for kRefused `fault` says why ("is no FAT diskette or ISO 9660
// image", "is cut short: ...").
MediumKind ImageKindOf(std::string_view head, std::uint64_t size, std::string& fault);

// The kind of a drive map member: a folder, or an image file read for its head. kRefused
// with `fault` (not naming the path) when it is missing, another kind of file or cannot be
// read.
MediumKind MediumKindOfPath(const std::string& path, std::string& fault);

}  // namespace telkaro
