// Fuzz target: the interpreter's ZIP reader on arbitrary bytes.
//
// The input is an archive file. It is opened and every member read to its end or its
// error: no member may deliver more bytes than its size, one that ends without an error
// must have delivered exactly its size, and nothing may be read outside the file (the
// sanitizers see that).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "command/zip_reader.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro::tools;
  const int fd = memfd_create("zip_reader_fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "memfd_create");
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = write(fd, data + done, size - done);
    FUZZ_CHECK(written > 0, "writing the input");
    done += static_cast<std::size_t>(written);
  }
  ZipArchive archive;
  std::string error;
  if (!OpenZipArchive(fd, archive, error)) {
    FUZZ_CHECK(!error.empty(), "a refusal gives its reason");
    return 0;
  }
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    ZipMemberReader member;
    if (!member.Start(archive, i)) {
      FUZZ_CHECK(!member.error().empty(), "a refused member gives its reason");
      continue;
    }
    std::uint64_t delivered = 0;
    unsigned char buffer[4096];
    for (;;) {
      const long got = member.Read(buffer, sizeof buffer);
      if (got < 0) {
        FUZZ_CHECK(!member.error().empty(), "a damaged member gives its reason");
        break;
      }
      if (got == 0) {
        FUZZ_CHECK(delivered == archive.entries[i].size, "a whole member has its size");
        break;
      }
      delivered += static_cast<std::uint64_t>(got);
      FUZZ_CHECK(delivered <= archive.entries[i].size, "no more than the member's size");
    }
  }
  return 0;
}
