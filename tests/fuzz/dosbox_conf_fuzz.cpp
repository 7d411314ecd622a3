// Fuzz target: the DOSBox configuration reader on arbitrary text.
//
// The input is a whole configuration file, read with a current folder and a HOME of a small
// fixed tree (folders c, a, "cd rom", home/dos below a temporary root, each with an image
// file disk.img), so that relative folders, "~" and quoted names can name real folders and
// images. The reader either gives drives and
// no error, or no drives and a reason; every drive it gives is one telkaro can map: a letter
// from A: to Y: given once, an absolute, normalised folder (or write-protected set of
// images) without NUL that exists, and
// simulated sizes that are not negative, with no more free space than size. The same text
// read again gives the same answer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dosbox/dosbox_conf.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

// The tree the configurations are read in, made once per process and removed at its end
// (the path is never destroyed, so the removal at exit can still read it).
const fs::path& FuzzRoot() {
  static const fs::path* const root = [] {
    const auto* made = new fs::path(fs::temp_directory_path() /
                                    ("telkaro-dosbox-conf-fuzz-" + std::to_string(getpid())));
    for (const char* folder : {"work/c", "work/a", "work/cd rom", "home/dos"}) {
      fs::create_directories(*made / folder);
      std::ofstream(*made / folder / "disk.img") << "image";
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(FuzzRoot(), ignored);
    });
    return made;
  }();
  return *root;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SameDrives(const std::vector<telkaro::DriveMapping>& a,
                const std::vector<telkaro::DriveMapping>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].letter != b[i].letter || a[i].host_folder != b[i].host_folder ||
        a[i].other_media != b[i].other_media || a[i].read_only != b[i].read_only ||
        a[i].size != b[i].size || a[i].free != b[i].free) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fs::path current = FuzzRoot() / "work";
  const std::string home = (FuzzRoot() / "home").string();

  std::vector<telkaro::DriveMapping> drives;
  std::string error;
  const bool read = telkaro::DrivesFromDosboxConf(text, current, home, drives, error);
  if (!read) {
    FUZZ_CHECK(drives.empty(), "a refused configuration gives no drives");
    FUZZ_CHECK(!error.empty(), "a refused configuration gives its reason");
  } else {
    FUZZ_CHECK(error.empty(), "drives come without an error");
    FUZZ_CHECK(!drives.empty(), "a configuration that is read mounts a drive");
  }
  std::set<char> letters;
  for (const telkaro::DriveMapping& drive : drives) {
    FUZZ_CHECK(drive.letter >= 'A' && drive.letter <= 'Y', "a drive letter from A: to Y:");
    FUZZ_CHECK(letters.insert(drive.letter).second, "each letter once");
    const std::string& folder = drive.host_folder;
    FUZZ_CHECK(folder.find('\0') == std::string::npos, "no NUL in a folder");
    FUZZ_CHECK(!folder.empty() && folder.front() == '/', "an absolute folder");
    FUZZ_CHECK(fs::path(folder).lexically_normal() == fs::path(folder) ||
                   fs::path(folder).lexically_normal() == fs::path(folder + "/"),
               "a normalised folder");
    FUZZ_CHECK(folder == "/" || folder.back() != '/', "no trailing slash");
    FUZZ_CHECK(IsFolder(folder) || IsFile(folder), "the folder or image exists");
    FUZZ_CHECK(drive.other_media.empty() || IsFile(folder), "a set of media is of images");
    for (const std::string& image : drive.other_media) {
      FUZZ_CHECK(IsFile(image) && image.front() == '/', "each further image exists");
    }
    FUZZ_CHECK(!IsFile(folder) || drive.read_only, "an image drive is write-protected");
    FUZZ_CHECK(!drive.size || *drive.size >= 0, "a size that is not negative");
    FUZZ_CHECK(!drive.free || *drive.free >= 0, "free space that is not negative");
    FUZZ_CHECK(!drive.size || !drive.free || *drive.free <= *drive.size,
               "no more free space than size");
  }

  std::vector<telkaro::DriveMapping> again;
  std::string error_again;
  FUZZ_CHECK(telkaro::DrivesFromDosboxConf(text, current, home, again, error_again) == read &&
                 SameDrives(again, drives) && error_again == error,
             "the same text gives the same answer");
  return 0;
}
