// Reading ZIP archives: the central directory, then each member's bytes, stored or
// deflated (zlib), checked against the CRC-32 and the size the directory gives.
//
// The command interpreter reads the self-extracting parts and the archives inside them
// with this reader instead of a general ZIP library, so that starting it loads no more
// than the C library (the library brought a cryptography library along, whose loading was
// most of every child program's start). It reads what ZIP writers produce for such
// archives: one disk, no encryption, methods 0 (stored) and 8 (deflated), sizes and
// offsets of 32 bits. Anything else is refused with a message, never guessed at; every
// offset and size is checked against the file before it is used, so a damaged or hostile
// archive ends in an error, not in a read outside it or an unbounded write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace telkaro::tools {

struct ZipEntry {
  std::string name;  // as stored (raw bytes, not converted)
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::uint32_t local_offset = 0;
};

// An archive open for reading; it owns the descriptor.
struct ZipArchive {
  int fd = -1;
  std::uint64_t file_size = 0;
  std::vector<ZipEntry> entries;  // in the order of the central directory
  // The whole file when it is no larger than what is read for the end record (64 KiB and
  // the record): reads are then served from here, not from the file again.
  std::vector<unsigned char> tail;
  std::uint64_t tail_at = 0;

  ZipArchive() = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();
};

// Reads the central directory of the file open on `fd` (the archive takes the descriptor,
// also on failure); false with `error` set when it is no archive this reader can read.
bool OpenZipArchive(int fd, ZipArchive& archive, std::string& error);

// The data of one member, read in parts.
class ZipMemberReader {
 public:
  ZipMemberReader() = default;
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;
  ~ZipMemberReader();

  // Starts on entry `index`; false with error() set (an encrypted member, an unknown
  // method, a local header that is not there).
  bool Start(const ZipArchive& archive, std::size_t index);
  // Up to `capacity` bytes of the member (capacity > 0); 0 at its end, once its size and
  // CRC-32 matched; -1 with error() set when the data is damaged.
  long Read(unsigned char* out, std::size_t capacity);
  const std::string& error() const { return error_; }

 private:
  long Fail(std::string message);
  bool Refused(std::string message);
  bool Refill();

  const ZipArchive* archive_ = nullptr;
  const ZipEntry* entry_ = nullptr;
  std::uint64_t data_at_ = 0;    // next compressed byte in the file
  std::uint64_t data_left_ = 0;  // compressed bytes not read yet
  std::uint64_t out_left_ = 0;   // bytes of the member not delivered yet
  std::uint32_t crc_ = 0;
  bool inflating_ = false;  // stream_ is initialised
  bool stream_ended_ = false;
  z_stream stream_{};
  // Compressed data not in the archive's tail goes through here; not cleared: every byte
  // is read into first.
  std::unique_ptr<unsigned char[]> input_;
  std::size_t input_size_ = 0;
  std::string error_;
};

}  // namespace telkaro::tools
