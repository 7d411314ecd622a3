// Image files as media (see media_images.h).
#include "host/media_images.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/files/drive_map.h"
#include "platform/files/file_services.h"
#include "platform/media/iso_image.h"
#include "platform/media/media_image.h"
#include "platform/names/dos_names.h"
#include "platform/process/child_process.h"
#include "platform/terminal/console_io.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

// A hostile image must not hang the start: mtools reads 2.88 MB in far less.
constexpr auto kToolTime = std::chrono::seconds(20);

// A diskette image unpacked, and the file it was unpacked from as it was then.
struct UnpackedImage {
  std::string image;
  struct stat status {};
  fs::path folder;  // as the drive table holds it (its real path)
};
std::vector<UnpackedImage> unpacked;

// The run's private folder of unpacked media, and the watcher that removes it.
fs::path media_root;
int watcher_pipe = -1;  // its write end: the watcher removes the folder at its end
std::optional<ChildProcess> watcher;
int unpacked_count = 0;

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  off_t at = 0;
  while ((got = pread(fd, chunk, sizeof chunk, at)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

// What mtools said, on one line, for a message.
std::string Said(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) c = c == '\n' ? ';' : c;
  return text.size() > 300 ? text.substr(0, 300) + "..." : text;
}

// Runs an mtools program on the image copy; its exit status (-1: not run or timed out)
// and what it wrote.
int RunMtools(const std::vector<std::string>& argv, std::string& output) {
  const int out = memfd_create("telkaro-mtools", MFD_CLOEXEC);
  if (out < 0) return -1;
  SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.own_environment = true;
  // No user configuration, drive letters or locale of the user change what mtools reads.
  request.environment = EnvironmentWith({{"LC_ALL", "C"}, {"MTOOLSRC", "/dev/null"}},
                                        {"MTOOLS_SKIP_CHECK", "MTOOLS_LOWER_CASE"});
  request.output = out;
  request.error = out;
  request.group = ChildGroup::kSession;
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  if (!child.Started()) {
    close(out);
    output =
        argv[0] + " cannot be started (Debian package mtools): " + std::strerror(failure.error);
    return -1;
  }
  ChildWait wait;
  wait.deadline = ChildWait::Clock::now() + kToolTime;
  const bool ended = WaitForChild(child, wait) == WaitEnd::kEnded;
  const int status = child.Reap();
  output = ReadAll(out);
  close(out);
  if (!ended) {
    output = argv[0] + " did not end within 20 s";
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The bytes of the files mdir -/ lists: the total of all folders, or the one folder's.
std::optional<std::uint64_t> ListedBytes(const std::string& listing) {
  std::optional<std::uint64_t> bytes;
  bool total_next = false;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("Total files listed:")) {
      total_next = true;
      continue;
    }
    const std::size_t files = line.find(" file");
    const std::size_t unit = line.rfind(" bytes");
    if (files == std::string::npos || unit == std::string::npos || unit < files ||
        line.find("free") != std::string::npos) {
      continue;
    }
    std::uint64_t value = 0;
    std::size_t at = line.find_first_of("0123456789", line.find(' ', files + 1));
    for (; at < unit; ++at) {
      if (line[at] >= '0' && line[at] <= '9') value = value * 10 + (line[at] - '0');
    }
    if (total_next) return value;
    bytes = bytes.value_or(0) + value;
  }
  return bytes;
}

// Checks the unpacked tree: DOS names only; adds up its bytes; makes its files read-only.
std::string CheckUnpacked(const fs::path& folder, std::uint64_t& bytes, int depth) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsValidDosName(name) || IsDosDeviceName(name)) {
      return "holds a name that is no DOS 8.3 name: " + name;
    }
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) != 0) return "cannot be unpacked (a file vanished)";
    if (S_ISDIR(info.st_mode)) {
      if (depth > 32) return "has folders nested deeper than DOS paths go";
      if (std::string fault = CheckUnpacked(entry.path(), bytes, depth + 1); !fault.empty()) {
        return fault;
      }
    } else if (S_ISREG(info.st_mode)) {
      bytes += static_cast<std::uint64_t>(info.st_size);
      chmod(entry.path().c_str(), 0444);
    } else {
      return "holds an entry that is neither a file nor a folder: " + name;
    }
  }
  return error ? "cannot be unpacked: " + error.message() : "";
}

// A private copy of the image (so that it cannot change while mtools reads it); "" or the
// fault.
std::string CopyImage(const fs::path& image, const fs::path& copy, std::uint64_t& size) {
  const int from = open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (from < 0) return std::string("cannot be read: ") + std::strerror(errno);
  const int to = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  std::string fault = to < 0 ? std::string("cannot be copied: ") + std::strerror(errno) : "";
  size = 0;
  char chunk[65536];
  while (fault.empty()) {
    const ssize_t got = read(from, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fault = std::string("cannot be read: ") + std::strerror(errno);
    if (got <= 0) break;
    size += static_cast<std::uint64_t>(got);
    if (size > kMaxDisketteImageBytes) {
      fault = "grew beyond the 2.88 MB of a diskette while it was read";
    } else if (write(to, chunk, static_cast<std::size_t>(got)) != got) {
      fault = std::string("cannot be copied: ") + std::strerror(errno);
    }
  }
  close(from);
  if (to >= 0) close(to);
  return fault;
}

// The run's private folder, made on first use with the watcher that removes it.
bool MakeMediaRoot(std::string& error) {
  if (!media_root.empty()) return true;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/telkaro-media-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "a private folder for the unpacked diskette images cannot be made in " +
            fs::path(pattern).parent_path().string() + ": " + std::strerror(errno);
    return false;
  }
  media_root = pattern;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == 0) {
    SpawnRequest request;
    request.argv = {"/bin/sh", "-c", "cat >/dev/null; exec rm -rf -- \"$0\"", media_root.string()};
    request.input = ends[0];
    request.output = kNullDevice;
    request.error = kNullDevice;
    request.group = ChildGroup::kSession;  // no terminal signal reaches it
    SpawnFailure failure;
    ChildProcess child = SpawnChild(request, failure);
    close(ends[0]);
    if (child.Started()) {
      watcher.emplace(std::move(child));
      watcher_pipe = ends[1];
    } else {
      close(ends[1]);
    }
  }
  static const bool registered = std::atexit(RemoveUnpackedMedia) == 0;
  (void)registered;
  return true;
}

}  // namespace

std::string UnpackDisketteImage(const fs::path& image, const fs::path& folder) {
  const fs::path copy = folder.string() + ".img";
  std::uint64_t size = 0;
  std::string fault = CopyImage(image, copy, size);
  std::string said;
  if (fault.empty()) {
    const int status = RunMtools({"mdir", "-/", "-a", "-i", copy.string(), "::"}, said);
    const bool empty = status == 1 && said.find("not found") != std::string::npos &&
                       said.find("Cannot initialize") == std::string::npos;
    const std::optional<std::uint64_t> listed = ListedBytes(said);
    if (status != 0 && !empty) {
      fault = "cannot be read as a FAT diskette: " + Said(said);
    } else if (!empty && !listed) {
      fault = "cannot be read as a FAT diskette (mdir listed no files)";
    } else if (listed && *listed > size) {
      fault = "names files of " + std::to_string(*listed) + " bytes in all, more than the " +
              std::to_string(size) + " bytes of the image (sizes beyond the image)";
    } else if (!empty) {
      if (RunMtools(
              {"mcopy", "-s", "-m", "-n", "-Q", "-i", copy.string(), "::*", folder.string() + "/"},
              said) != 0) {
        fault = "cannot be unpacked: " + Said(said);
      }
      std::uint64_t bytes = 0;
      if (fault.empty()) fault = CheckUnpacked(folder, bytes, 0);
      if (fault.empty() && bytes != *listed) {
        fault = "cannot be unpacked whole (" + std::to_string(bytes) + " of " +
                std::to_string(*listed) + " bytes could be read)";
      }
    }
  }
  unlink(copy.c_str());
  return fault;
}

bool PrepareImageMedia(std::vector<DriveMapping>& drives, const std::string& source,
                       std::string& error) {
  for (DriveMapping& drive : drives) {
    const std::size_t count = 1 + drive.other_media.size();
    for (std::size_t i = 0; i < count; ++i) {
      std::string& member = i == 0 ? drive.host_folder : drive.other_media[i - 1];
      std::string fault;
      const MediumKind kind = MediumKindOfPath(member, fault);
      if (kind == MediumKind::kFolder) continue;
      if (kind == MediumKind::kIsoImage && IsoImage::Open(member, fault) != nullptr) {
        drive.read_only = true;  // read in place by the file services
        continue;
      }
      if (kind == MediumKind::kDisketteImage) {
        if (!MakeMediaRoot(error)) return false;
        // Named after the image, which is what the platform's note of the medium in shows.
        const fs::path folder =
            media_root / std::to_string(++unpacked_count) / fs::path(member).filename();
        std::error_code made;
        fs::create_directories(folder, made);
        struct stat status {};
        stat(member.c_str(), &status);
        fault =
            made ? "cannot be unpacked: " + made.message() : UnpackDisketteImage(member, folder);
        if (fault.empty()) {
          unpacked.push_back({member, status, fs::canonical(folder, made)});
          member = folder.string();
          drive.read_only = true;
          continue;
        }
      }
      const std::string which =
          count == 1 ? std::string()
                     : " (medium " + std::to_string(i + 1) + " of " + std::to_string(count) + ")";
      error = "telkaro: " + source + " names an image for drive " + std::string(1, drive.letter) +
              ":" + which + " that cannot be used: " + member + " " + fault;
      RemoveUnpackedMedia();
      return false;
    }
  }
  return true;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The check after a wait: one status call per drive that has a diskette image in.
void RefreshChangedImages() {
  for (std::size_t letter = 0; letter < TheDrives().drives.size(); ++letter) {
    DriveState& drive = TheDrives().drives[letter];
    if (!drive.mapped) continue;
    for (UnpackedImage& image : unpacked) {
      if (image.folder != drive.host_folder) continue;
      struct stat now {};
      if (stat(image.image.c_str(), &now) == 0 && SameFile(now, image.status)) break;
      const fs::path folder =
          media_root / std::to_string(++unpacked_count) / fs::path(image.image).filename();
      std::error_code error;
      fs::create_directories(folder, error);
      std::string fault;
      const MediumKind kind = MediumKindOfPath(image.image, fault);
      if (kind == MediumKind::kDisketteImage) fault = UnpackDisketteImage(image.image, folder);
      if (kind != MediumKind::kDisketteImage && fault.empty()) fault = "is no diskette image";
      if (!fault.empty()) {
        // What DOS would find on a diskette it cannot read: nothing.
        fs::remove_all(folder, error);
        fs::create_directories(folder, error);
        ReportProblem("telkaro: the diskette image put in drive " +
                      std::string(1, static_cast<char>('A' + letter)) +
                      ": cannot be used: " + image.image + " " + fault);
      }
      std::error_code removed;
      fs::remove_all(image.folder.parent_path(), removed);
      image.status = now;
      image.folder = fs::canonical(folder, error);
      drive.host_folder = image.folder;
      if (!drive.media.empty()) drive.media[drive.medium] = image.folder;
      break;
    }
  }
}

}  // namespace

void WatchUnpackedMedia() {
  if (!unpacked.empty()) TheFileServices().after_wait = RefreshChangedImages;
}

void RemoveUnpackedMedia() {
  unpacked.clear();
  if (!media_root.empty()) {
    std::error_code ignored;
    fs::remove_all(media_root, ignored);
    media_root.clear();
  }
  if (watcher_pipe >= 0) {
    close(watcher_pipe);
    watcher_pipe = -1;
  }
  if (watcher) {
    watcher->Reap();
    watcher.reset();
  }
}

}  // namespace telkaro
