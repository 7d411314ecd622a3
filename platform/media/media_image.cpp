// Telling a drive's medium apart by what it is (see media_image.h).
#include "platform/media/media_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace telkaro {

namespace {

constexpr std::size_t kIsoIdAt = 32769;  // sector 16, after the descriptor type byte

unsigned Word(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t Long(std::string_view bytes, std::size_t at) {
  return Word(bytes, at) | static_cast<std::uint32_t>(Word(bytes, at + 2)) << 16;
}

bool IsPowerOfTwo(unsigned value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// A FAT12/FAT16 boot sector: a jump, then a BIOS parameter block whose fields are sane.
// False with `fault` for one that names more sectors than the file holds; false without a
// fault for bytes that are no boot sector at all.
bool IsFatBootSector(std::string_view head, std::uint64_t size, std::string& fault) {
  if (head.size() < 512) return false;
  const auto jump = static_cast<unsigned char>(head[0]);
  if (jump != 0xEB && jump != 0xE9) return false;
  const unsigned sector_bytes = Word(head, 11);
  const unsigned cluster_sectors = static_cast<unsigned char>(head[13]);
  const unsigned reserved = Word(head, 14);
  const unsigned fats = static_cast<unsigned char>(head[16]);
  const unsigned root_entries = Word(head, 17);
  const auto media = static_cast<unsigned char>(head[21]);
  const unsigned fat_sectors = Word(head, 22);
  std::uint64_t sectors = Word(head, 19);
  if (sectors == 0) sectors = Long(head, 32);
  if (sector_bytes < 512 || sector_bytes > 4096 || !IsPowerOfTwo(sector_bytes) ||
      !IsPowerOfTwo(cluster_sectors) || cluster_sectors > 128 || reserved == 0 || fats == 0 ||
      fats > 2 || root_entries == 0 || fat_sectors == 0 || media < 0xF0 || sectors == 0) {
    return false;  // FAT32 has no root entries and no 16-bit FAT size: not a diskette
  }
  const std::uint64_t root_sectors = (root_entries * 32ULL + sector_bytes - 1) / sector_bytes;
  const std::uint64_t meta = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
  if (meta >= sectors || (sectors - meta) / cluster_sectors >= 65525) return false;
  if (sectors * sector_bytes > size) {
    fault = "is cut short: its boot sector names " + std::to_string(sectors * sector_bytes) +
            " bytes, the file holds " + std::to_string(size);
    return false;
  }
  return true;
}

}  // namespace

MediumKind ImageKindOf(std::string_view head, std::uint64_t size, std::string& fault) {
  fault.clear();
  if (head.size() >= kIsoIdAt + 5 && head.substr(kIsoIdAt, 5) == "CD001") {
    return MediumKind::kIsoImage;
  }
  if (IsFatBootSector(head, size, fault)) {
    if (size > kMaxDisketteImageBytes) {
      fault = "is a FAT image of " + std::to_string(size) +
              " bytes, more than a diskette holds (2.88 MB): a hard-disk image cannot be a "
              "medium; mount a folder for a drive the BBS is installed on";
      return MediumKind::kRefused;
    }
    return MediumKind::kDisketteImage;
  }
  if (fault.empty()) {
    fault = size < 512 ? "is no FAT diskette or ISO 9660 image (" + std::to_string(size) +
                             " bytes, too short for either)"
                       : "is no FAT diskette or ISO 9660 image (neither a FAT boot sector "
                         "nor \"CD001\" at byte 32769)";
  }
  return MediumKind::kRefused;
}

MediumKind MediumKindOfPath(const std::string& path, std::string& fault) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    fault = fd < 0 && errno == ENOENT ? "does not exist"
                                      : std::string("cannot be read: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return MediumKind::kRefused;
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    return MediumKind::kFolder;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    fault = "is neither a folder nor an image file";
    return MediumKind::kRefused;
  }
  std::string head(std::min<std::uint64_t>(kImageHeadBytes, info.st_size), '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t part = pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) break;
    got += static_cast<std::size_t>(part);
  }
  close(fd);
  head.resize(got);
  return ImageKindOf(head, static_cast<std::uint64_t>(info.st_size), fault);
}

}  // namespace telkaro
