// The distribution builder (see distribution.h).
#include "distribution/distribution.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"
#include "platform/process/child_process.h"
#include "services/descramble.h"

namespace telkaro::tools {
namespace fs = std::filesystem;
namespace {

constexpr int kPartCount = 4;
constexpr std::string_view kUnzipName = "PKUNZIP.EXE";

struct Item {
  std::string name;    // upper-case 8.3 name in the part
  fs::path host_path;  // the file to store
  std::uintmax_t size = 0;
};

std::string PartName(int number) {
  return "QVX325_" + std::to_string(number) + ".IDX";
}

// Text file contents in code page 437 with CR LF line ends.
std::string DosText(std::initializer_list<std::string_view> utf8_lines) {
  std::string text;
  for (std::string_view line : utf8_lines) text += Cp437(line) + "\r\n";
  return text;
}

std::string WriteHostFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return "cannot write " + path.string();
  return {};
}

// Writes a ZIP archive of the given members (name in the archive, host file).
std::string WriteZip(const fs::path& zip_path,
                     const std::vector<std::pair<std::string, fs::path>>& members) {
  int error_code = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
  if (archive == nullptr) return "cannot create " + zip_path.string();
  for (const auto& [name, host_path] : members) {
    zip_source_t* source = zip_source_file(archive, host_path.c_str(), 0, 0);
    if (source == nullptr ||
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_CP437 | ZIP_FL_OVERWRITE) < 0) {
      if (source != nullptr) zip_source_free(source);
      std::string message = "cannot add " + host_path.string() + " to " + zip_path.string() + ": " +
                            zip_strerror(archive);
      zip_discard(archive);
      return message;
    }
  }
  if (zip_close(archive) != 0) {
    std::string message = "cannot write " + zip_path.string() + ": " + zip_strerror(archive);
    zip_discard(archive);
    return message;
  }
  return {};
}

// The members of an inner archive: every file below `folder`, with '/' paths of valid
// 8.3 components.
std::string CollectFolder(const fs::path& folder,
                          std::vector<std::pair<std::string, fs::path>>& members) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; it != end && !error;
       it.increment(error)) {
    fs::path relative = fs::relative(it->path(), folder);
    for (const fs::path& component : relative) {
      if (!IsValidDosName(component.string())) {
        return it->path().string() + ": \"" + component.string() + "\" is not a DOS 8.3 name";
      }
    }
    if (it->is_regular_file()) {
      members.emplace_back(UpcasedGerman(relative.generic_string()), it->path());
    } else if (!it->is_directory()) {
      return it->path().string() + " is neither a file nor a folder";
    }
  }
  if (error) return "cannot read " + folder.string() + ": " + error.message();
  std::sort(members.begin(), members.end());
  return {};
}

// The files of the parts: the source's files and its *.ZIP folders zipped into `work`.
std::string CollectItems(const fs::path& source, const fs::path& work, std::vector<Item>& items) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(source, error), end; it != end && !error; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) return "cannot read " + source.string() + ": " + error.message();
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    std::string name = entry.path().filename().string();
    if (!IsValidDosName(name)) return entry.path().string() + ": not a DOS 8.3 name";
    Item item;
    item.name = UpcasedGerman(name);
    if (entry.is_directory()) {
      if (ExtensionOf(name) != "ZIP") {
        return entry.path().string() + ": only folders named *.ZIP (inner archives) are allowed";
      }
      std::vector<std::pair<std::string, fs::path>> members;
      if (std::string problem = CollectFolder(entry.path(), members); !problem.empty()) {
        return problem;
      }
      item.host_path = work / item.name;
      if (std::string problem = WriteZip(item.host_path, members); !problem.empty()) {
        return problem;
      }
    } else if (entry.is_regular_file()) {
      item.host_path = entry.path();
    } else {
      return entry.path().string() + " is neither a file nor a folder";
    }
    item.size = fs::file_size(item.host_path, error);
    if (error) return "cannot read " + item.host_path.string() + ": " + error.message();
    for (const Item& other : items) {
      if (other.name == item.name) return source.string() + ": " + item.name + " appears twice";
    }
    items.push_back(std::move(item));
  }
  return {};
}

// Spreads the items over the parts: PKUNZIP.EXE into part 1, then the largest first,
// each into the smallest part so far.
std::array<std::vector<Item>, kPartCount> SpreadOverParts(std::vector<Item> items) {
  std::array<std::vector<Item>, kPartCount> parts;
  std::array<std::uintmax_t, kPartCount> totals{};
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if ((a.name == kUnzipName) != (b.name == kUnzipName)) return a.name == kUnzipName;
    return a.size > b.size;
  });
  for (Item& item : items) {
    std::size_t target = 0;
    if (item.name != kUnzipName) {
      target =
          static_cast<std::size_t>(std::min_element(totals.begin(), totals.end()) - totals.begin());
    }
    totals[target] += item.size;
    parts[target].push_back(std::move(item));
  }
  for (auto& part : parts) {
    std::sort(part.begin(), part.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
  }
  return parts;
}

std::string FileList(const std::array<std::vector<Item>, kPartCount>& parts) {
  std::string text = DosText({
      "QUVIX v3.25 - Dateien der Distribution",
      "Demo-Distribution von telkaro: alle Programme darin sind Platzhalter.",
      "",
      "INSTALL.BAT   startet die Installation: INSTALL [CD-Area-Liste]",
      "B_INST.BAT    startet INSTALL.BAT",
      "TELKARO.EXE   Platzhalter: das Installationsprogramm ist das Host-Programm telkaro",
      "FILE_ID.DIZ   Kurzbeschreibung",
      "DATEIEN.TXT   diese Liste",
  });
  for (int n = 1; n <= kPartCount; ++n) {
    const auto& part = parts[static_cast<std::size_t>(n - 1)];
    text += DosText({""});
    text += Cp437(PartName(n) + "  Archivteil " + std::to_string(n) + ", " +
                  std::to_string(part.size()) + " Dateien:") +
            "\r\n";
    for (const Item& item : part) {
      std::string line = "  " + item.name;
      line.resize(16, ' ');
      line += std::to_string(item.size) + " Bytes";
      text += line + "\r\n";
    }
  }
  return text;
}

}  // namespace

std::string ScrambleFile(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return "cannot read " + from.string();
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot create " + to.string();
  std::vector<std::uint8_t> block(kScrambleBlockSize);
  while (in) {
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    std::size_t count = static_cast<std::size_t>(in.gcount());
    if (count == 0) break;
    ScrambleBlock(block.data(), count);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
  }
  if (in.bad()) return "cannot read " + from.string();
  out.close();
  if (!out) return "cannot write " + to.string();
  return {};
}

std::string BuildDistribution(const DistributionRequest& request) {
  std::string archive = UpcasedGerman(request.full_archive);
  if (!archive.empty() && archive != "QUVIX325.ZIP" && archive != "QVX_LITE.ZIP") {
    return "the full archive is QUVIX325.ZIP or QVX_LITE.ZIP, not " + request.full_archive;
  }
  if (request.diskettes && !archive.empty()) {
    return "diskettes carry the parts, not the full archive " + archive;
  }
  std::error_code error;
  if (!fs::is_directory(request.source, error)) {
    return request.source.string() + " is not a folder";
  }
  // Where a file of the medium goes: OUT, or the diskette that carries it.
  const auto place = [&](int diskette, const std::string& name) {
    return request.diskettes ? request.out / ("DISK" + std::to_string(diskette)) / name
                             : request.out / name;
  };
  if (request.diskettes) {
    for (int n = 1; n <= kPartCount; ++n) {
      fs::create_directories(place(n, ""), error);
      if (error) return "cannot create " + place(n, "").string() + ": " + error.message();
    }
  }
  fs::create_directories(request.out, error);
  if (error) return "cannot create " + request.out.string() + ": " + error.message();
  fs::path work = request.out / ".mkdist-work";
  fs::remove_all(work, error);
  fs::create_directories(work, error);
  if (error) return "cannot create " + work.string() + ": " + error.message();

  std::string problem = [&]() -> std::string {
    std::vector<Item> items;
    if (std::string found = CollectItems(request.source, work, items); !found.empty()) {
      return found;
    }
    bool has_unzip = std::any_of(items.begin(), items.end(),
                                 [](const Item& item) { return item.name == kUnzipName; });
    if (!has_unzip) return request.source.string() + " holds no PKUNZIP.EXE (part 1 must bring it)";
    auto parts = SpreadOverParts(std::move(items));
    for (int n = 1; n <= kPartCount; ++n) {
      std::vector<std::pair<std::string, fs::path>> members;
      for (const Item& item : parts[static_cast<std::size_t>(n - 1)]) {
        members.emplace_back(item.name, item.host_path);
      }
      fs::path zip_path = work / ("PART" + std::to_string(n) + ".ZIP");
      if (std::string written = WriteZip(zip_path, members); !written.empty()) return written;
      if (std::string scrambled = ScrambleFile(zip_path, place(n, PartName(n)));
          !scrambled.empty()) {
        return scrambled;
      }
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"INSTALL.BAT", DosText({"@ECHO OFF", "REM Startet die Erstinstallation der QUVIX v3.25",
                                 "REM (mit einer CD-Area-Liste als Parameter: CD-Installation)",
                                 "TELKARO BATCH %1"})},
        {"B_INST.BAT",
         DosText({"@ECHO OFF", "REM Demo-Distribution: startet die Installation mit INSTALL.BAT",
                  "CALL INSTALL.BAT %1"})},
        {"FILE_ID.DIZ",
         DosText({"QUVIX v3.25 - Deutsches Mailboxprogramm", "Multi-Line-Mailbox für DOS",
                  "Demo-Distribution von telkaro:", "alle Programme darin sind Platzhalter"})},
        {"DATEIEN.TXT", FileList(parts)},
        {"TELKARO.EXE",
         DosText({"TELKARO STAND-IN: program",
                  "TELKARO.EXE der Demo-Distribution ist ein Platzhalter, kein DOS-Programm.",
                  "Das Installationsprogramm ist das Host-Programm telkaro (build/bin/telkaro):",
                  "starten Sie es in diesem Verzeichnis mit gesetztem TELKARO_DRIVES,",
                  "z.B. mit: telkaro BATCH"})},
    };
    for (const auto& [name, content] : files) {
      if (std::string written = WriteHostFile(place(1, name), content); !written.empty()) {
        return written;
      }
    }
    if (!archive.empty()) {
      std::vector<std::pair<std::string, fs::path>> members;
      for (int n = 1; n <= kPartCount; ++n) {
        members.emplace_back(PartName(n), request.out / PartName(n));
      }
      for (const auto& file : files) members.emplace_back(file.first, request.out / file.first);
      if (std::string written = WriteZip(request.out / archive, members); !written.empty()) {
        return written;
      }
    }
    return {};
  }();
  fs::remove_all(work, error);
  return problem;
}

namespace {

// Runs a host program found on PATH (a tool of the image formats); "" or what it said.
std::string RunImageTool(const std::vector<std::string>& argv) {
  const int out = memfd_create("telkaro-mkdist", MFD_CLOEXEC);
  SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.own_environment = true;
  request.environment = EnvironmentWith({{"LC_ALL", "C"}, {"MTOOLSRC", "/dev/null"}});
  request.output = out >= 0 ? out : kNullDevice;
  request.error = request.output;
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  if (!child.Started()) {
    if (out >= 0) close(out);
    return argv[0] + " cannot be started (Debian package " +
           (argv[0] == "xorriso" ? "xorriso" : "mtools") + ")";
  }
  ChildWait wait;
  wait.deadline = ChildWait::Clock::now() + std::chrono::minutes(5);
  const bool ended = WaitForChild(child, wait) == WaitEnd::kEnded;
  const int status = child.Reap();
  std::string said;
  char chunk[4096];
  ssize_t got = 0;
  for (off_t at = 0; out >= 0 && (got = pread(out, chunk, sizeof chunk, at)) > 0; at += got) {
    said.append(chunk, static_cast<std::size_t>(got));
  }
  if (out >= 0) close(out);
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return argv[0] + " failed: " + (ended ? said : "it did not end within 5 minutes");
}

}  // namespace

std::string WriteDisketteImages(const fs::path& folders, const fs::path& out) {
  std::error_code error;
  fs::create_directories(out, error);
  if (error) return "cannot create " + out.string() + ": " + error.message();
  for (int n = 1; n <= kPartCount; ++n) {
    const std::string name = "DISK" + std::to_string(n);
    const fs::path image = out / (name + ".IMG");
    fs::remove(image, error);
    if (std::string failed =
            RunImageTool({"mformat", "-C", "-f", "1440", "-v", "QUVIX_" + std::to_string(n), "-i",
                          image.string(), "::"});
        !failed.empty()) {
      return failed;
    }
    std::vector<std::string> copy = {"mcopy", "-m", "-i", image.string()};
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders / name, error)) {
      names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    copy.insert(copy.end(), names.begin(), names.end());
    copy.push_back("::");
    if (error) return "cannot read " + (folders / name).string() + ": " + error.message();
    if (std::string failed = RunImageTool(copy); !failed.empty()) return failed;
  }
  return "";
}

std::string WriteCdImage(const fs::path& folder, const fs::path& iso) {
  std::error_code error;
  fs::remove(iso, error);
  return RunImageTool({"xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", "QUVIX325",
                       "-o", iso.string(), folder.string()});
}

}  // namespace telkaro::tools
