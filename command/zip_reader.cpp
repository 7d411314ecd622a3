// Reading ZIP archives (see zip_reader.h).
#include "command/zip_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace telkaro::tools {
namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kInputBlock = 256 * 1024;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

std::uint16_t Little16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
std::uint32_t Little32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Reads exactly `size` bytes at `offset`; false when the file has fewer or cannot be read.
bool ReadAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Reads exactly `size` bytes at `offset` of the archive, from its kept tail where they lie
// inside it.
bool ReadArchive(const ZipArchive& archive, std::uint64_t offset, unsigned char* out,
                 std::size_t size) {
  if (size == 0) return true;  // (an empty directory has no buffer to copy into)
  if (offset >= archive.tail_at && size <= archive.tail.size() &&
      offset - archive.tail_at <= archive.tail.size() - size) {
    std::memcpy(out, archive.tail.data() + (offset - archive.tail_at), size);
    return true;
  }
  return ReadAt(archive.fd, offset, out, size);
}

bool Refuse(std::string& error, const char* message) {
  error = message;
  return false;
}

}  // namespace

ZipArchive::~ZipArchive() {
  if (fd >= 0) close(fd);
}

bool OpenZipArchive(int fd, ZipArchive& archive, std::string& error) {
  if (archive.fd >= 0) close(archive.fd);
  archive.fd = fd;
  archive.entries.clear();
  archive.tail.clear();
  archive.tail_at = 0;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Refuse(error, "Not a zip archive");
  archive.file_size = static_cast<std::uint64_t>(info.st_size);
  if (archive.file_size < kEndRecordSize) return Refuse(error, "Not a zip archive");

  // The end record is in the last 22 bytes plus at most a comment's length: the last
  // signature whose comment ends inside the file counts.
  const std::uint64_t tail_size =
      std::min<std::uint64_t>(archive.file_size, kEndRecordSize + kMaxCommentSize);
  const std::uint64_t tail_at = archive.file_size - tail_size;
  std::vector<unsigned char>& tail = archive.tail;
  tail.resize(tail_size);
  if (!ReadAt(fd, tail_at, tail.data(), tail.size())) {
    tail.clear();
    return Refuse(error, "Read error");
  }
  archive.tail_at = tail_at;
  std::size_t end_at = tail.size();
  for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    if (Little32(&tail[at]) == kEndSignature &&
        at + kEndRecordSize + Little16(&tail[at + 20]) <= tail.size()) {
      end_at = at;
      break;
    }
  }
  if (end_at == tail.size()) return Refuse(error, "Not a zip archive");
  const unsigned char* end = &tail[end_at];
  const std::uint16_t disk = Little16(end + 4);
  const std::uint16_t directory_disk = Little16(end + 6);
  const std::uint16_t disk_entries = Little16(end + 8);
  const std::uint16_t entry_count = Little16(end + 10);
  const std::uint32_t directory_size = Little32(end + 12);
  const std::uint32_t directory_at = Little32(end + 16);
  const bool zip64_locator = end_at >= 20 && Little32(&tail[end_at - 20]) == kZip64LocatorSignature;
  if (zip64_locator || entry_count == 0xFFFF || directory_size == 0xFFFFFFFF ||
      directory_at == 0xFFFFFFFF) {
    return Refuse(error, "ZIP64 archives are not supported");
  }
  if (disk != 0 || directory_disk != 0 || disk_entries != entry_count) {
    return Refuse(error, "Multi-disk zip archives not supported");
  }
  const std::uint64_t end_offset = tail_at + end_at;
  if (static_cast<std::uint64_t>(directory_at) + directory_size > end_offset) {
    return Refuse(error, "Zip archive inconsistent");
  }

  // The directory ends before the end record: in a small archive it is in the tail.
  std::vector<unsigned char> directory(directory_size);
  if (!ReadArchive(archive, directory_at, directory.data(), directory.size())) {
    return Refuse(error, "Read error");
  }
  archive.entries.reserve(entry_count);
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < entry_count; ++i) {
    if (directory.size() - at < kDirectoryEntrySize) {
      return Refuse(error, "Zip archive inconsistent");
    }
    const unsigned char* record = &directory[at];
    if (Little32(record) != kDirectorySignature) return Refuse(error, "Zip archive inconsistent");
    const std::size_t name_length = Little16(record + 28);
    const std::size_t record_size =
        kDirectoryEntrySize + name_length + Little16(record + 30) + Little16(record + 32);
    if (directory.size() - at < record_size) return Refuse(error, "Zip archive inconsistent");
    ZipEntry entry;
    entry.flags = Little16(record + 8);
    entry.method = Little16(record + 10);
    entry.crc = Little32(record + 16);
    entry.compressed_size = Little32(record + 20);
    entry.size = Little32(record + 24);
    entry.local_offset = Little32(record + 42);
    if (entry.compressed_size == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
        entry.local_offset == 0xFFFFFFFF) {
      return Refuse(error, "ZIP64 archives are not supported");
    }
    if (Little16(record + 34) != 0) return Refuse(error, "Multi-disk zip archives not supported");
    entry.name.assign(reinterpret_cast<const char*>(record + kDirectoryEntrySize), name_length);
    archive.entries.push_back(std::move(entry));
    at += record_size;
  }
  // Only a whole archive is kept: of a larger one the tail would hold little of the data for
  // the memory it keeps.
  if (archive.tail_at != 0) {
    archive.tail = std::vector<unsigned char>();
    archive.tail_at = 0;
  }
  return true;
}

ZipMemberReader::~ZipMemberReader() {
  if (inflating_) inflateEnd(&stream_);
}

long ZipMemberReader::Fail(std::string message) {
  error_ = std::move(message);
  return -1;
}

bool ZipMemberReader::Refused(std::string message) {
  error_ = std::move(message);
  entry_ = nullptr;
  return false;
}

bool ZipMemberReader::Start(const ZipArchive& archive, std::size_t index) {
  if (inflating_) inflateEnd(&stream_);
  inflating_ = false;
  stream_ended_ = false;
  stream_ = z_stream{};
  error_.clear();
  crc_ = 0;
  archive_ = &archive;
  entry_ = index < archive.entries.size() ? &archive.entries[index] : nullptr;
  if (entry_ == nullptr) return Refused("No such file");
  const ZipEntry& entry = *entry_;
  if ((entry.flags & 1) != 0) return Refused("Encryption method not supported");
  if (entry.method != 0 && entry.method != 8) {
    return Refused("Compression method not supported");
  }
  unsigned char header[kLocalHeaderSize];
  if (static_cast<std::uint64_t>(entry.local_offset) + kLocalHeaderSize > archive.file_size ||
      !ReadArchive(archive, entry.local_offset, header, sizeof header) ||
      Little32(header) != kLocalSignature) {
    return Refused("Zip archive inconsistent");
  }
  data_at_ = static_cast<std::uint64_t>(entry.local_offset) + kLocalHeaderSize +
             Little16(header + 26) + Little16(header + 28);
  if (data_at_ + entry.compressed_size > archive.file_size) {
    return Refused("Zip archive inconsistent");
  }
  data_left_ = entry.compressed_size;
  out_left_ = entry.size;
  if (entry.method == 0) {
    if (entry.compressed_size != entry.size) return Refused("Zip archive inconsistent");
    return true;
  }
  if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return Refused("Malloc failure");
  inflating_ = true;
  return true;
}

// Gives the inflater the next block of compressed data, if any is left: the rest of the
// member at once where it lies in the archive's tail.
bool ZipMemberReader::Refill() {
  if (data_left_ == 0) return false;
  const ZipArchive& archive = *archive_;
  if (data_at_ >= archive.tail_at && data_left_ <= archive.tail.size() &&
      data_at_ - archive.tail_at <= archive.tail.size() - data_left_) {
    // zlib does not write through next_in.
    stream_.next_in =
        const_cast<unsigned char*>(archive.tail.data() + (data_at_ - archive.tail_at));
    stream_.avail_in = static_cast<uInt>(data_left_);
    data_at_ += data_left_;
    data_left_ = 0;
    return true;
  }
  // As large as the compressed data, up to a block: small members cost no large buffer.
  const std::size_t input_size =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(entry_->compressed_size, 1, kInputBlock));
  if (input_size > input_size_) {
    input_.reset(new unsigned char[input_size]);
    input_size_ = input_size;
  }
  const std::size_t size =
      static_cast<std::size_t>(std::min<std::uint64_t>(input_size_, data_left_));
  if (!ReadAt(archive_->fd, data_at_, input_.get(), size)) return false;
  data_at_ += size;
  data_left_ -= size;
  stream_.next_in = input_.get();
  stream_.avail_in = static_cast<uInt>(size);
  return true;
}

long ZipMemberReader::Read(unsigned char* out, std::size_t capacity) {
  if (entry_ == nullptr || !error_.empty()) return -1;
  if (out_left_ == 0) {
    // The size is reached: the compressed data must end here too.
    while (inflating_ && !stream_ended_) {
      unsigned char extra = 0;
      stream_.next_out = &extra;
      stream_.avail_out = 1;
      const bool more_input = stream_.avail_in > 0 || Refill();
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (stream_.avail_out == 0) return Fail("Zip archive inconsistent");
      if (result == Z_STREAM_END)
        stream_ended_ = true;
      else if (result == Z_BUF_ERROR && !more_input)
        return Fail("Premature end of file");
      else if (result != Z_OK && result != Z_BUF_ERROR)
        return Fail("Zlib error: data error");
    }
    if (crc_ != entry_->crc) return Fail("CRC error");
    return 0;
  }
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>({capacity, out_left_, 1U << 30}));
  std::size_t produced = 0;
  if (!inflating_) {
    if (!ReadArchive(*archive_, data_at_, out, want)) return Fail("Premature end of file");
    data_at_ += want;
    data_left_ -= want;
    produced = want;
  } else {
    if (stream_ended_) return Fail("Premature end of file");
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(want);
    while (stream_.avail_out == want) {
      const bool more_input = stream_.avail_in > 0 || Refill();
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        stream_ended_ = true;
        break;
      }
      if (result == Z_BUF_ERROR && !more_input) return Fail("Premature end of file");
      if (result != Z_OK && result != Z_BUF_ERROR) return Fail("Zlib error: data error");
    }
    produced = want - stream_.avail_out;
    if (produced == 0) return Fail("Premature end of file");
  }
  crc_ = static_cast<std::uint32_t>(crc32(crc_, out, static_cast<uInt>(produced)));
  out_left_ -= produced;
  return static_cast<long>(produced);
}

}  // namespace telkaro::tools
