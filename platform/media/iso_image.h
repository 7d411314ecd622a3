// A CD image read in place: the primary volume of an ISO 9660 image, its directory records
// as DOS sees them and its files' bytes at their extents. The volume descriptor and the
// record fields are read through libiso9660 (libcdio); Joliet and Rock Ridge names are not
// DOS names and are ignored.
//
// DOS sees an entry under its ISO name without the ";1" version and a trailing dot,
// upper-cased, when that is a valid 8.3 name and no device name; hidden and associated
// entries, multi-extent files and entries whose bytes would lie beyond the image are not
// seen. Nothing is ever read outside the image file: a directory whose records lie beyond
// it, or that is larger than any CD directory (16 MiB), cannot be listed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace telkaro {

struct IsoEntry {
  char dos[13] = {};  // the DOS name, NUL-terminated
  std::uint8_t dos_length = 0;
  bool directory = false;
  std::uint64_t start = 0;    // byte offset of the data in the image
  std::uint32_t size = 0;     // bytes
  std::int64_t modified = 0;  // recording time, seconds since 1970 UTC

  std::string_view DosName() const { return {dos, dos_length}; }
};

class IsoImage {
 public:
  ~IsoImage();
  IsoImage(const IsoImage&) = delete;
  IsoImage& operator=(const IsoImage&) = delete;

  // Opens the image file at `path`; nullptr with `fault` (not naming the path) when it is
  // no ISO 9660 image that can be read.
  static std::unique_ptr<IsoImage> Open(const std::string& path, std::string& fault);

  const IsoEntry& Root() const { return root_; }
  // The entries of `directory`, sorted by DOS name, one for each name ("." and ".." are
  // not entries). False when its records cannot be read.
  bool List(const IsoEntry& directory, std::vector<IsoEntry>& entries) const;
  // Reads up to `count` bytes of `file` from `offset`; the bytes read (0 at its end), -1
  // when the host read failed.
  long Read(const IsoEntry& file, std::uint64_t offset, void* buffer, std::size_t count) const;
  // The bytes of the volume (its blocks of 2048).
  std::uint64_t ContentBytes() const { return content_bytes_; }
  // The image file as it was opened (device, inode, modification time).
  const struct stat& FileStatus() const { return status_; }
  int Descriptor() const { return fd_; }

 private:
  IsoImage() = default;
  int fd_ = -1;
  void* iso_ = nullptr;  // iso9660_t
  struct stat status_ {};
  std::uint64_t content_bytes_ = 0;
  IsoEntry root_;
};

// The DOS name of an ISO 9660 file identifier ("README.TXT;1" gives README.TXT); 0 when
// it has none (then `dos` is undefined).
std::size_t DosNameOfIsoName(std::string_view iso_name, char (&dos)[13]);

}  // namespace telkaro
