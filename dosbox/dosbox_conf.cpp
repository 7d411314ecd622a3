// The drives of a DOSBox configuration (see dosbox_conf.h). The reading follows DOSBox
// 0.74: lines trimmed, '#' and '%' lines skipped, section names without regard to case, a
// header of an unknown section leaving the current section as it is, words split at spaces
// with a double quote at the start of a word grouping up to the next one, options of mount
// found anywhere among its words and without regard to case, the type names in lower case.
#include "dosbox/dosbox_conf.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "dosbox/dosbox_geometry.h"
#include "platform/names/dos_path_text.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKnownSections[] = {
    "sdl", "dosbox",  "render",   "cpu",    "mixer", "midi", "sblaster",
    "gus", "speaker", "joystick", "serial", "dos",   "ipx",  "autoexec"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \r\t\f\n";
  const std::size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

}  // namespace

std::vector<std::pair<int, std::string>> DosboxConfSectionLines(std::string_view text,
                                                                std::string_view section) {
  std::vector<std::pair<int, std::string>> lines;
  bool in_section = false;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == '%') continue;
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      const std::string name = Lower(line.substr(1, close - 1));
      if (std::find(std::begin(kKnownSections), std::end(kKnownSections), name) !=
          std::end(kKnownSections)) {
        in_section = name == section;
      }
      continue;
    }
    if (in_section) lines.emplace_back(number, std::string(line));
  }
  return lines;
}

namespace {

// Words as DOSBox's command line splits them.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool in_quote = false;
  for (const char c : text) {
    if (in_quote) {
      if (c == '"') {
        in_quote = false;
        words.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    } else if (in_word) {
      if (c == ' ') {
        in_word = false;
        words.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    } else if (c == '"') {
      in_quote = true;
    } else if (c != ' ') {
      word += c;
      in_word = true;
    }
  }
  if (in_word || in_quote) words.push_back(std::move(word));
  return words;
}

// Takes "-name VALUE" out of `words`; false when the option is absent. `value` is
// nullopt when the option is there without a value.
bool TakeOption(std::vector<std::string>& words, std::string_view name,
                std::optional<std::string>& value) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (Lower(words[i]) != name) continue;
    value.reset();
    if (i + 1 < words.size()) value = words[i + 1];
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                words.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, words.size())));
    return true;
  }
  return false;
}

bool TakeSwitch(std::vector<std::string>& words, std::string_view name) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (Lower(words[i]) == name) {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

// A number as DOSBox's 16-bit fields take it: digits only, at most 65535.
bool Number16(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

bool IsFolder(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The home folder of the account `user` as the C library's account lookup gives it (a
// local account or one a directory service knows), or "".
std::string HomeOfUser(const std::string& user) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  int error = 0;
  while ((error = getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return error == 0 && found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
}

// "~", "~/x" and "~user/x" as DOSBox expands them.
std::string WithHome(const std::string& folder, const std::string& home) {
  if (folder.empty() || folder[0] != '~') return folder;
  if (folder.size() == 1 || folder[1] == '/') {
    return home.empty() ? folder : home + folder.substr(1);
  }
  const std::size_t end = std::min(folder.find('/'), folder.size());
  const std::string user_home = HomeOfUser(folder.substr(1, end - 1));
  return user_home.empty() ? folder : user_home + folder.substr(end);
}

bool IsFile(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A folder or image file of a mount line as DOSBox finds it: as written (below the folder
// it was started in when relative), "~" only when that does not exist.
std::string HostPathAsDosboxFinds(const std::string& written, const fs::path& current_folder,
                                  const std::string& home, bool (*exists)(const fs::path&)) {
  fs::path path = written;
  if (!exists(current_folder / path)) path = WithHome(written, home);
  if (path.is_relative()) path = current_folder / path;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// One imgmount line: a drive with a set of images (one or more, in DOSBox's order), or
// the reason it cannot be mapped. The image's content decides what the drive is; the
// host start reads it.
std::string MapImgmount(std::vector<std::string> words, const fs::path& current_folder,
                        const std::string& home, std::vector<DriveMapping>& drives) {
  if (TakeSwitch(words, "-u")) return "imgmount -u takes a drive away, which telkaro cannot follow";
  std::optional<std::string> type;
  std::optional<std::string> unused;
  TakeOption(words, "-t", type);
  if (TakeOption(words, "-fs", unused) && !unused) return "-fs needs a value";
  if (TakeOption(words, "-size", unused) && !unused) return "-size needs a value";
  for (const std::string& word : words) {
    if (word.starts_with("-") && word.size() > 1) {
      return "the option \"" + word + "\" is not one telkaro knows";
    }
  }
  const std::string kind = type.value_or("hdd");
  if (kind == "hdd") {
    return "a hard-disk image (-t hdd, the default) cannot be a drive here: mount a folder "
           "for a drive the BBS is installed on (mount C ~/dos/c)";
  }
  if (kind != "floppy" && kind != "iso" && kind != "cdrom") {
    return "the type \"" + kind + "\" is not floppy, iso or cdrom";
  }
  if (words.size() < 2) return "it names no image file";
  const std::string& letter_word = words[0];
  if (letter_word.empty() || letter_word.size() > 2 ||
      !std::isalpha(static_cast<unsigned char>(letter_word[0])) ||
      (letter_word.size() == 2 && letter_word[1] != ':')) {
    return "\"" + letter_word + "\" is not a drive letter";
  }
  DriveMapping drive;
  drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter_word[0])));
  if (drive.letter == 'Z') return "Z: is DOSBox's own drive";
  for (const DriveMapping& other : drives) {
    if (other.letter == drive.letter) {
      return "it mounts " + std::string(1, drive.letter) + ": a second time";
    }
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string image = HostPathAsDosboxFinds(words[i], current_folder, home, IsFile);
    if (!IsFile(image)) return "the image file " + image + " does not exist";
    if (i == 1) {
      drive.host_folder = image;
    } else {
      drive.other_media.push_back(image);
    }
  }
  drive.read_only = true;
  if (kind != "floppy") drive.free = 0;
  drives.push_back(std::move(drive));
  return "";
}

// Why a line that starts like a setting ("cycles=max") is one, or "".
bool LooksLikeSetting(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string name = Lower(Trimmed(line.substr(0, equals)));
  if (name.empty() || name == "path" || name == "prompt" || name == "set") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// One mount line; "" and the drive added, or the reason it cannot be mapped. `ignored`
// is set for a mount command that mounts nothing (a listing).
std::string MapMount(std::vector<std::string> words, const fs::path& current_folder,
                     const std::string& home, std::vector<DriveMapping>& drives, bool& ignored) {
  ignored = false;
  if (TakeSwitch(words, "-u")) return "mount -u takes a drive away, which telkaro cannot follow";
  std::optional<std::string> type;
  std::optional<std::string> freesize;
  std::optional<std::string> size;
  std::optional<std::string> unused;
  const bool typed = TakeOption(words, "-t", type);
  const bool has_freesize = TakeOption(words, "-freesize", freesize);
  const bool has_size = TakeOption(words, "-size", size);
  const bool labelled = TakeOption(words, "-label", unused);
  if (labelled && !unused) return "-label needs a value";
  if (TakeOption(words, "-usecd", unused) && !unused) return "-usecd needs a value";
  for (const char* flag :
       {"-ioctl", "-noioctl", "-aspi", "-ioctl_dio", "-ioctl_dx", "-ioctl_mci", "-cd"}) {
    TakeSwitch(words, flag);
  }
  for (const std::string& word : words) {
    if (word.starts_with("-") && word.size() > 1) {
      return "the option \"" + word + "\" is not one telkaro knows";
    }
  }
  if (words.size() < 2) {
    ignored = true;  // "mount" or "mount C" only show what is mounted
    return "";
  }
  if (words.size() > 2) {
    return "it names more than a drive and a folder (a folder with spaces needs double quotes)";
  }
  const std::string& letter_word = words[0];
  if (letter_word.empty() || letter_word.size() > 2 || DriveNumber(letter_word[0]) == 0 ||
      (letter_word.size() == 2 && !HasDrive(letter_word))) {
    return "\"" + letter_word + "\" is not a drive letter";
  }
  DriveMapping drive;
  drive.letter = DriveLetter(DriveNumber(letter_word[0]));
  if (drive.letter == 'Z') return "Z: is DOSBox's own drive";
  for (const DriveMapping& other : drives) {
    if (other.letter == drive.letter) {
      return "it mounts " + std::string(1, drive.letter) + ": a second time";
    }
  }
  const std::string kind = typed ? type.value_or("") : "dir";
  if (kind != "dir" && kind != "floppy" && kind != "cdrom") {
    return "the type \"" + kind + "\" is not dir, floppy or cdrom";
  }

  const std::string text = HostPathAsDosboxFinds(words[1], current_folder, home, IsFolder);
  if (!IsFolder(text)) return "the folder " + text + " does not exist";
  drive.host_folder = text;

  if (kind == "cdrom") {
    drive.read_only = true;
    drive.free = 0;
  } else if (kind == "floppy") {
    drive.read_only = access(text.c_str(), W_OK) != 0;
  }
  if (kind != "cdrom" && has_size) {
    DosboxGeometry geometry;
    if (!ParseDosboxSize(size.value_or(""), geometry)) {
      return "-size needs four numbers: bytes a sector, sectors a cluster (up to 255), "
             "clusters, free clusters (up to 65535)";
    }
    drive.size = geometry.SizeBytes();
    drive.free = geometry.FreeBytes();
  } else if (kind != "cdrom" && has_freesize) {
    std::int64_t amount = 0;
    if (!freesize || !Number16(*freesize, amount)) {
      return "-freesize needs a number up to 65535 (MBytes, KBytes for a floppy)";
    }
    if (kind == "floppy") {
      drive.size = 2880 * 512;
      drive.free = amount * 1024;
    } else {
      // As DOSBox 0.74-3 reckons it (measured by its DIR): clusters of 127 sectors of 512
      // bytes, 16513 in all; the free ones from the MBytes in 32-bit unsigned arithmetic,
      // kept in 16 bits, so that a figure of 4096 MBytes and more wraps. The free clusters
      // may outnumber the others there; the drive here is then as large as its free space.
      constexpr std::int64_t kCluster = 512 * 127;
      const std::uint32_t bytes = static_cast<std::uint32_t>(amount * 1024 * 1024);
      const std::int64_t free_clusters = (bytes / kCluster) & 0xFFFF;
      drive.size = std::max<std::int64_t>(16513, free_clusters) * kCluster;
      drive.free = free_clusters * kCluster;
    }
  }
  if (drive.size && drive.free && *drive.free > *drive.size) {
    return "it gives the drive more free space than its size";
  }
  drives.push_back(std::move(drive));
  return "";
}

}  // namespace

bool DrivesFromDosboxConf(std::string_view text, const fs::path& current_folder,
                          const std::string& home, std::vector<DriveMapping>& drives,
                          std::string& error) {
  drives.clear();
  std::string faults;
  for (const auto& [number, line] : DosboxConfSectionLines(text, "autoexec")) {
    std::string_view command_line = line;
    if (command_line.starts_with('@')) command_line = Trimmed(command_line.substr(1));
    const std::size_t space = command_line.find_first_of(" \t");
    std::string command = Lower(command_line.substr(0, space));
    if (command.starts_with("z:\\")) command.erase(0, 3);
    if (command.ends_with(".com")) command.erase(command.size() - 4);
    std::string reason;
    if (command == "mount" || command == "imgmount") {
      const std::string_view arguments =
          space == std::string_view::npos ? std::string_view() : command_line.substr(space + 1);
      if (arguments.find_first_of("%<>|") != std::string_view::npos) {
        reason = "it holds %, <, > or |, which DOSBox's shell would change first";
      } else if (arguments.find('\0') != std::string_view::npos) {
        // The host would end the folder's name there, and a check would see another folder.
        reason = "it holds a NUL byte";
      } else {
        std::string tabs_as_spaces(arguments);
        std::replace(tabs_as_spaces.begin(), tabs_as_spaces.end(), '\t', ' ');
        bool ignored = false;
        reason = command == "mount"
                     ? MapMount(Words(tabs_as_spaces), current_folder, home, drives, ignored)
                     : MapImgmount(Words(tabs_as_spaces), current_folder, home, drives);
      }
    } else if (LooksLikeSetting(command_line)) {
      reason = "a setting of another section, not a command";
    }
    if (!reason.empty()) {
      std::string shown(line);
      for (std::size_t at; (at = shown.find('\0')) != std::string::npos;)
        shown.replace(at, 1, "^@");
      faults += "\n  line " + std::to_string(number) + ": " + shown + "\n    (" + reason + ")";
    }
  }
  if (!faults.empty()) {
    error = "it has lines telkaro cannot map to drives:" + faults;
    drives.clear();
    return false;
  }
  if (drives.empty()) {
    error = "its [autoexec] section mounts no drive";
    return false;
  }
  return true;
}

}  // namespace telkaro
