// Fuzz target: telling an image apart by content, and the CD image reader, on arbitrary
// bytes.
//
// The input is an image file: its first byte chooses the form, odd for the rest of the
// input as the whole file (a diskette image), even for the rest placed at byte 32768 of a
// file that is zero before it (an ISO 9660 image from its volume descriptor on, so that
// short inputs reach the directory records). Its kind is found; when libiso9660 opens it as an ISO
// 9660 image its directory tree is walked (a few levels deep, as a path can go) and every file
// read: listings are sorted with unique valid DOS names, no entry's bytes lie beyond the image, a
// read never delivers more than the file's size, and nothing is read outside the image (the
// sanitizers see that).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/iso_image.h"
#include "platform/media/media_image.h"
#include "platform/names/dos_names.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using telkaro::IsoEntry;
using telkaro::IsoImage;

void Walk(const IsoImage& image, const IsoEntry& directory, int depth, int& budget) {
  std::vector<IsoEntry> entries;
  if (!image.List(directory, entries)) return;
  const std::uint64_t image_bytes = static_cast<std::uint64_t>(image.FileStatus().st_size);
  for (std::size_t i = 0; i < entries.size() && budget > 0; ++i, --budget) {
    const IsoEntry& entry = entries[i];
    FUZZ_CHECK(telkaro::IsValidDosName(entry.DosName()), "entries have DOS names");
    FUZZ_CHECK(i == 0 || entries[i - 1].DosName() < entry.DosName(), "sorted and unique");
    FUZZ_CHECK(entry.start + entry.size <= image_bytes, "inside the image");
    if (entry.directory) {
      if (depth < 6) Walk(image, entry, depth + 1, budget);
      continue;
    }
    char buffer[4096];
    std::uint64_t delivered = 0;
    for (;;) {
      const long got = image.Read(entry, delivered, buffer, sizeof buffer);
      FUZZ_CHECK(got >= 0, "an image file in memory reads");
      if (got == 0) break;
      delivered += static_cast<std::uint64_t>(got);
      FUZZ_CHECK(delivered <= entry.size, "no more than the file's size");
    }
    FUZZ_CHECK(delivered == entry.size, "a file inside the image reads whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("media_image_fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "memfd_create");
  if (size == 0) {
    close(fd);
    return 0;
  }
  const bool from_volume = (data[0] & 1) == 0;
  ++data;
  --size;
  if (from_volume)
    FUZZ_CHECK(ftruncate(fd, 32768) == 0 && lseek(fd, 0, SEEK_END) == 32768, "the zeros");
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = write(fd, data + done, size - done);
    FUZZ_CHECK(written > 0, "writing the input");
    done += static_cast<std::size_t>(written);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string fault;
  const telkaro::MediumKind kind = telkaro::MediumKindOfPath(path, fault);
  FUZZ_CHECK(kind != telkaro::MediumKind::kFolder, "a file is no folder");
  FUZZ_CHECK(kind != telkaro::MediumKind::kRefused || !fault.empty(), "a refusal says why");
  if (const std::unique_ptr<IsoImage> image = IsoImage::Open(path, fault)) {
    int budget = 5000;
    Walk(*image, image->Root(), 0, budget);
  } else {
    FUZZ_CHECK(!fault.empty(), "a refusal says why");
  }
  close(fd);
  return 0;
}
