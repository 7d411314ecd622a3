// Reading an ISO 9660 image in place (see iso_image.h).
#include "platform/media/iso_image.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "platform/names/dos_names.h"

namespace telkaro {

namespace {

constexpr std::uint64_t kBlock = ISO_BLOCKSIZE;
constexpr std::uint32_t kMaxDirectoryBytes = 16 * 1024 * 1024;
// Where a directory record's file identifier starts (its length byte is the one before).
constexpr std::size_t kNameAt = 33;

// libcdio reports what it finds wrong on standard error by default; a hostile image would
// scribble over the DOS screen. The caller reports faults itself.
void QuietLog(cdio_log_level_t, const char*) {}

std::uint32_t Both32(const iso9660_dir_t& record, std::size_t at) {
  // The little-endian half of a both-endian field, read a byte at a time: the records are
  // packed, so the field has no alignment. A mismatch is the image's fault and every use
  // of the value is bounded by the image's size anyway.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record) + at;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t ExtentOf(const iso9660_dir_t& record) {
  return Both32(record, offsetof(iso9660_dir_t, extent));
}

std::uint32_t SizeOf(const iso9660_dir_t& record) {
  return Both32(record, offsetof(iso9660_dir_t, size));
}

std::int64_t RecordingTime(const iso9660_dtime_t& time) {
  std::tm fields{};
  fields.tm_year = time.dt_year;
  fields.tm_mon = std::clamp<int>(time.dt_month, 1, 12) - 1;
  fields.tm_mday = std::clamp<int>(time.dt_day, 1, 31);
  fields.tm_hour = std::min<int>(time.dt_hour, 23);
  fields.tm_min = std::min<int>(time.dt_minute, 59);
  fields.tm_sec = std::min<int>(time.dt_second, 59);
  // The offset from UTC in 15-minute steps; out of its range (-48..52) it is taken as 0.
  const int offset = time.dt_gmtoff >= -48 && time.dt_gmtoff <= 52 ? time.dt_gmtoff : 0;
  return static_cast<std::int64_t>(timegm(&fields)) - offset * 15 * 60;
}

// An entry for a directory record of `length` bytes at `record` (already checked to hold
// its name); false when DOS does not see it.
bool EntryOf(const iso9660_dir_t& record, std::uint64_t image_bytes, IsoEntry& entry) {
  const std::uint8_t flags = record.file_flags;
  if ((flags & (ISO_EXISTENCE | ISO_ASSOCIATED | ISO_MULTIEXTENT)) != 0) return false;
  const auto name_length = static_cast<std::size_t>(record.filename.len);
  const std::string_view name(&record.filename.str[1], name_length);
  if (DosNameOfIsoName(name, entry.dos) == 0) return false;
  entry.dos_length = static_cast<std::uint8_t>(std::strlen(entry.dos));
  entry.directory = (flags & ISO_DIRECTORY) != 0;
  entry.start = (std::uint64_t{ExtentOf(record)} + record.xa_length) * kBlock;
  entry.size = SizeOf(record);
  entry.modified = RecordingTime(record.recording_time);
  if (entry.start > image_bytes || entry.size > image_bytes - entry.start) return false;
  return !entry.directory || entry.size <= kMaxDirectoryBytes;
}

}  // namespace

std::size_t DosNameOfIsoName(std::string_view iso_name, char (&dos)[13]) {
  if (const std::size_t version = iso_name.find(';'); version != std::string_view::npos) {
    iso_name = iso_name.substr(0, version);
  }
  if (iso_name.ends_with('.')) iso_name.remove_suffix(1);
  // ISO names are ASCII d-characters; anything else (a Joliet or foreign name) is no DOS name.
  for (const char c : iso_name) {
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return 0;
  }
  bool as_written = false;
  return VisibleDosName(iso_name, dos, as_written);
}

IsoImage::~IsoImage() {
  if (iso_ != nullptr) iso9660_close(static_cast<iso9660_t*>(iso_));
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<IsoImage> IsoImage::Open(const std::string& path, std::string& fault) {
  cdio_log_set_handler(QuietLog);
  std::unique_ptr<IsoImage> image(new IsoImage);
  image->fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (image->fd_ < 0 || fstat(image->fd_, &image->status_) != 0) {
    fault = std::string("cannot be read: ") + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(image->status_.st_mode)) {
    fault = "is no image file";
    return nullptr;
  }
  const auto file_bytes = static_cast<std::uint64_t>(image->status_.st_size);
  // The library reads the file we hold open, not whatever the path names later.
  const std::string held = "/proc/self/fd/" + std::to_string(image->fd_);
  iso9660_t* iso = iso9660_open(access(held.c_str(), R_OK) == 0 ? held.c_str() : path.c_str());
  image->iso_ = iso;
  iso9660_pvd_t pvd{};
  if (iso == nullptr || !iso9660_ifs_read_pvd(iso, &pvd)) {
    fault = "is no ISO 9660 image that can be read (no primary volume descriptor)";
    return nullptr;
  }
  const int block = iso9660_get_pvd_block_size(&pvd);
  const int blocks = iso9660_get_pvd_space_size(&pvd);
  if (block != static_cast<int>(kBlock) || blocks <= 0) {
    fault = "has a volume descriptor that names no volume of 2048-byte blocks";
    return nullptr;
  }
  image->content_bytes_ = static_cast<std::uint64_t>(blocks) * kBlock;
  if (image->content_bytes_ > file_bytes) {
    fault = "is cut short: its volume has " + std::to_string(image->content_bytes_) +
            " bytes, the file " + std::to_string(file_bytes);
    return nullptr;
  }
  const iso9660_dir_t& root = pvd.root_directory_record;
  IsoEntry& entry = image->root_;
  entry.directory = true;
  entry.start = (std::uint64_t{ExtentOf(root)} + root.xa_length) * kBlock;
  entry.size = SizeOf(root);
  entry.modified = RecordingTime(root.recording_time);
  if ((root.file_flags & ISO_DIRECTORY) == 0 || entry.start > file_bytes ||
      entry.size > file_bytes - entry.start || entry.size > kMaxDirectoryBytes) {
    fault = "has a root directory that lies beyond the image";
    return nullptr;
  }
  return image;
}

bool IsoImage::List(const IsoEntry& directory, std::vector<IsoEntry>& entries) const {
  entries.clear();
  if (!directory.directory || directory.start % kBlock != 0) return false;
  const std::uint64_t blocks = (directory.size + kBlock - 1) / kBlock;
  std::vector<unsigned char> bytes(blocks * kBlock);
  if (blocks > 0 &&
      iso9660_iso_seek_read(static_cast<iso9660_t*>(iso_), bytes.data(),
                            static_cast<lsn_t>(directory.start / kBlock),
                            static_cast<long>(blocks)) != static_cast<long>(blocks * kBlock)) {
    return false;
  }
  const auto image_bytes = static_cast<std::uint64_t>(status_.st_size);
  // Records never cross a block; a length byte of 0 ends a block's records.
  for (std::uint64_t at = 0; at < directory.size;) {
    const std::uint64_t block_end =
        std::min<std::uint64_t>((at / kBlock + 1) * kBlock, directory.size);
    const auto* record = reinterpret_cast<const iso9660_dir_t*>(bytes.data() + at);
    const std::size_t length = at + kNameAt <= block_end ? iso9660_get_dir_len(record) : 0;
    if (length == 0) {
      at = block_end;
      continue;
    }
    if (length < kNameAt || at + length > block_end ||
        kNameAt + static_cast<std::size_t>(record->filename.len) > length) {
      return false;  // a record that overlaps its block or its own name
    }
    IsoEntry entry;
    const std::string_view name(&record->filename.str[1], record->filename.len);
    if (name != std::string_view("\0", 1) && name != std::string_view("\1", 1) &&
        EntryOf(*record, image_bytes, entry)) {
      entries.push_back(entry);
    }
    at += length;
  }
  std::sort(entries.begin(), entries.end(),
            [](const IsoEntry& a, const IsoEntry& b) { return a.DosName() < b.DosName(); });
  // Two records of one name (a file in several versions): DOS sees the first.
  entries.erase(
      std::unique(entries.begin(), entries.end(),
                  [](const IsoEntry& a, const IsoEntry& b) { return a.DosName() == b.DosName(); }),
      entries.end());
  return true;
}

long IsoImage::Read(const IsoEntry& file, std::uint64_t offset, void* buffer,
                    std::size_t count) const {
  if (offset >= file.size) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size - offset));
  for (;;) {
    const ssize_t got = pread(fd_, buffer, count, static_cast<off_t>(file.start + offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace telkaro
