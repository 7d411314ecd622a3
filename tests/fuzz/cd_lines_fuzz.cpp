// Fuzz target: the CD import's line parsers. Every line of the input is split as an
// area-list line (on a drive chosen by the input's length) and parsed as a description-list
// line.
//
// Area list: the three parts are taken from the line itself (the names without the
// separators around them), the list path lies on the given drive and ends in FILES.BBS
// or a name with an extension, and the area directory is the list path's folder.
// Description list: the name is at most 12 upper-case characters without blanks, each
// description line at most 40 characters, and the lines together are a part of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbsdata/bbs_records.h"
#include "bbsdata/cd_import.h"
#include "platform/names/dos_names.h"
#include "tests/fuzz/fuzz_check.h"

namespace telkaro {
namespace {

bool StartsWithSeparator(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.front() == '|');
}

void CheckAreaListLine(std::string_view line, char drive) {
  const AreaListLine area = ParseAreaListLine(line, drive);
  FUZZ_CHECK(!StartsWithSeparator(area.main_area_name), "the main-area name has no separator");
  FUZZ_CHECK(line.ends_with(area.main_area_name), "the main-area name is the end of the line");
  FUZZ_CHECK(area.sub_area_name.find('|') == std::string::npos, "the sub-area name has no |");
  FUZZ_CHECK(!StartsWithSeparator(area.sub_area_name), "the sub-area name has no separator");
  FUZZ_CHECK(line.find(area.sub_area_name) != std::string_view::npos,
             "the sub-area name is a part of the line");

  const std::string& path = area.list_path;
  FUZZ_CHECK(path.size() >= 2 && path[0] == drive && path[1] == ':',
             "the list lies on the drive of the area list");
  FUZZ_CHECK(path.find_first_of(" |") == std::string::npos, "the list path has no separator");
  FUZZ_CHECK(path.starts_with(area.area_directory + "\\"), "the area directory holds the list");
  const std::string_view name = std::string_view(path).substr(area.area_directory.size() + 1);
  FUZZ_CHECK(name.find('\\') == std::string_view::npos, "the list name is one component");
  const std::size_t dot = name.find_last_of('.');
  FUZZ_CHECK(name == "FILES.BBS" || (dot != std::string_view::npos && dot + 1 < name.size()),
             "the list is FILES.BBS or a file with an extension");
}

void CheckFilesBbsLine(std::string_view line) {
  FileEntry entry;
  entry.name = "OLD";
  entry.description = {"old 1", "old 2", "old 3"};
  ParseFilesBbsLine(line, entry);
  FUZZ_CHECK(entry.name.size() <= 12, "the file name has at most 12 characters");
  FUZZ_CHECK(entry.name.find(' ') == std::string::npos, "the file name has no blank");
  FUZZ_CHECK(UpcasedGerman(entry.name) == entry.name, "the file name is upper case");
  FUZZ_CHECK(UpcasedGerman(line).find(entry.name) != std::string::npos,
             "the file name comes from the line");
  for (const std::string& text : entry.description) {
    FUZZ_CHECK(text.size() <= 40, "a description line has at most 40 characters");
  }
  FUZZ_CHECK(entry.description[1].empty() || entry.description[0].size() >= 10,
             "a description is broken at column 10 or later");
  FUZZ_CHECK(entry.description[2].empty() || entry.description[1].size() >= 10,
             "a description is broken at column 10 or later");
  const std::string joined = entry.description[0] + entry.description[1] + entry.description[2];
  FUZZ_CHECK(line.find(joined) != std::string_view::npos,
             "the description lines are the line's text, in order, without losses inside");
}

}  // namespace
}  // namespace telkaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const char drive = static_cast<char>('A' + size % 26);
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    telkaro::CheckAreaListLine(line, drive);
    telkaro::CheckFilesBbsLine(line);
    start = end + 1;
  }
  return 0;
}
