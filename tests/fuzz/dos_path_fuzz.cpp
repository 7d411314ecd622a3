// Fuzz target: DOS path resolution on a simulated PC with drives C: and D:.
//
// Every line of the input is a DOS path. It is parsed (with and without masks) and
// resolved: the host path must lie inside the drive's folder, the canonical form must
// read back as itself. Then the public file services act on it (make a directory, create
// a file, change directory, rename the previous path to it), and afterwards nothing may
// exist beside the drive folders: whatever a path contains, nothing is written outside.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/dos_path.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;

test::TempPc& Pc() {
  static test::TempPc pc("C;D");
  fuzz::SilenceTranscript();
  return pc;
}

bool Inside(const fs::path& path, const fs::path& folder) {
  const std::string normal = path.lexically_normal().string();
  const std::string base = folder.lexically_normal().string();
  return normal == base || normal.starts_with(base + "/") ||
         (base.ends_with("/") && normal.starts_with(base));
}

// A fresh pair of drives: C: with \BOX\MENUES and \BOX\A.TXT, D: empty; start in C:\BOX.
void FreshDrives(test::TempPc& pc) {
  for (const char drive : {'C', 'D'}) {
    std::error_code error;
    fs::remove_all(pc.Folder(drive), error);
    fs::create_directories(pc.Folder(drive));
  }
  pc.Write('C', "BOX/A.TXT", "a");
  fs::create_directories(pc.Folder('C') / "BOX" / "MENUES");
  test::PcStart start;
  start.start_directory = "C:\\BOX";
  pc.Start(start);
}

void CheckResolution(std::string_view text, bool allow_mask) {
  DosPath path;
  if (ParseDosPath(text, allow_mask, path) != PathStatus::kOk) return;
  for (const std::string& component : path.components) {
    FUZZ_CHECK(!component.empty() && component != "." && component != ".." &&
                   component.find_first_of("\\/") == std::string::npos,
               "a canonical component is one plain name");
  }
  DosPath again;
  FUZZ_CHECK(ParseDosPath(DosPathText(path), allow_mask, again) == PathStatus::kOk &&
                 again.components == path.components && again.drive == path.drive,
             "the canonical form reads back as itself");
  ResolvedPath resolved;
  if (ResolveDosPath(path, resolved)) {
    FUZZ_CHECK(resolved.drive != nullptr, "a resolved path has its drive");
    FUZZ_CHECK(Inside(resolved.HostPath(), resolved.drive->host_folder),
               "a resolved path lies inside its drive's folder");
  }
  ClearIoError();
}

// The listing's one pass over a name answers as the separate name rules.
void CheckVisibleName(std::string_view name) {
  char upper[13];
  bool as_written = false;
  const std::size_t length = VisibleDosName(name, upper, as_written);
  const std::string upcased = UpcasedGerman(name);
  const bool visible = IsValidDosName(name) && !IsDosDeviceName(upcased);
  FUZZ_CHECK(length == (visible ? name.size() : 0), "a name is visible when valid and no device");
  FUZZ_CHECK(
      !visible || (std::string_view(upper, length) == upcased && as_written == (upcased == name)),
      "a visible name is upper-cased as UpcasedGerman does");
  if (name.find('\0') != std::string_view::npos) return;
  char ascii_upper[13];
  bool ascii_as_written = false;
  const std::string text(name);
  const std::size_t ascii_length = VisibleAsciiDosName(text.c_str(), ascii_upper, ascii_as_written);
  FUZZ_CHECK(ascii_length == kNotPrintableAscii
                 ? std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })
                 : ascii_length == length &&
                       (!visible || (std::memcmp(ascii_upper, upper, sizeof upper) == 0 &&
                                     ascii_as_written == as_written)),
             "the pass over a name as read answers as VisibleDosName");
}

}  // namespace

}  // namespace telkaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro;
  test::TempPc& pc = Pc();
  FreshDrives(pc);
  const fs::path root = pc.Folder('C').parent_path();

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= input.size() && lines.size() < 16) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    lines.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    CheckVisibleName(line);
    for (const std::string_view component : DosPathComponents(line)) CheckVisibleName(component);
    CheckResolution(line, false);
    CheckResolution(line, true);
    const std::string host = HostPathOf(line);
    FUZZ_CHECK(host.empty() || Inside(host, pc.Folder('C')) || Inside(host, pc.Folder('D')),
               "a host path lies inside a drive's folder");
    switch (i % 4) {
      case 0:
        MakeDirectory(line);
        break;
      case 1: {
        const FileHandle file = CreateFile(line);
        if (file != kNoFile) {
          WriteFile(file, "x", 1);
          CloseFile(file);
        }
        break;
      }
      case 2:
        ChangeDirectory(line);
        break;
      default:
        RenameFile(lines[i - 1], line);
        break;
    }
    ClearIoError();
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "c" || name == "d", "nothing is written beside the drive folders");
  }
  return 0;
}
