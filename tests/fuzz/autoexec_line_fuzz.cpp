// Fuzz target: the rules for the lines of an old AUTOEXEC.BAT.
//
// Input: the first line is ArjPath, the second ZipPath, every further line one line of
// the old file. The SET lines of an earlier installation are dropped, even where they
// mention PATH; any other line that mentions PATH is kept upper-cased, the user's part in
// front, with both packer directories in it afterwards; the frame of an earlier
// installation and blank lines are dropped; any other line is kept unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/autoexec_update.h"
#include "platform/names/dos_names.h"
#include "rundata/install_settings.h"
#include "services/text_utils.h"
#include "tests/fuzz/fuzz_check.h"

namespace telkaro {
namespace {

std::string Squeezed(std::string_view text) {
  std::string squeezed = UpcasedGerman(text);
  StripSpaces(squeezed);
  return squeezed;
}

bool IsAnEarlierSetLine(const std::string& squeezed) {
  for (const char* marker :
       {"SETBOXPFAD=", "SETBOXTEMP=", "SETBOXMENU=", "SETBOXPROG=", "SETBOXTRANS=", "SETDSZLOG="}) {
    if (squeezed.find(marker) != std::string::npos) return true;
  }
  return false;
}

bool MarksAnEarlierInstallation(const std::string& squeezed) {
  if (IsAnEarlierSetLine(squeezed)) return true;
  for (const char* marker : {"@ECHO----", "ECHO----", "SERIAL.CFG", "@ECHOOFF", "QUVIXV"}) {
    if (squeezed.find(marker) != std::string::npos) return true;
  }
  return false;
}

void CheckLine(const InstallSettings& settings, const std::string& line, bool& path_line_seen) {
  const bool seen_before = path_line_seen;
  const std::optional<std::string> kept = CarriedOverLine(settings, line, path_line_seen);
  const std::string squeezed = Squeezed(line);
  if (IsAnEarlierSetLine(squeezed)) {
    FUZZ_CHECK(!kept.has_value(), "an earlier installation's SET line is dropped");
    FUZZ_CHECK(path_line_seen == seen_before, "a dropped line is not noted");
    return;
  }
  if (squeezed.find("PATH") != std::string::npos) {
    FUZZ_CHECK(kept.has_value(), "a PATH line is kept");
    FUZZ_CHECK(path_line_seen, "a PATH line is noted");
    FUZZ_CHECK(*kept == UpcasedGerman(*kept), "a PATH line is written upper-cased");
    FUZZ_CHECK(kept->starts_with(UpcasedGerman(line)), "the user's PATH stays in front");
    const std::string written = Squeezed(*kept);
    FUZZ_CHECK(written.find(Squeezed(settings.ArjPath)) != std::string::npos,
               "the ARJ directory is on the PATH");
    FUZZ_CHECK(written.find(Squeezed(settings.ZipPath)) != std::string::npos,
               "the PKZIP directory is on the PATH");
    return;
  }
  FUZZ_CHECK(path_line_seen == seen_before, "only PATH lines are noted");
  if (!kept) {
    FUZZ_CHECK(MarksAnEarlierInstallation(squeezed) || IsBlank(line),
               "only lines of an earlier installation and blank lines are dropped");
    return;
  }
  FUZZ_CHECK(*kept == line, "any other line is kept unchanged");
  FUZZ_CHECK(!MarksAnEarlierInstallation(squeezed) && !IsBlank(line),
             "lines of an earlier installation and blank lines are dropped");
}

}  // namespace
}  // namespace telkaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    lines.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  InstallSettings settings;
  settings.BoxPath = "C:\\QUVIX";
  settings.ArjPath = lines[0];
  settings.ZipPath = lines.size() > 1 ? lines[1] : "";
  bool path_line_seen = false;
  for (std::size_t i = 2; i < lines.size(); ++i) CheckLine(settings, lines[i], path_line_seen);
  return 0;
}
