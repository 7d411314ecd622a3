// Reading the CD area list and its description lists into the file base, with the two
// progress rows (area name, running totals) and the closing line on the screen.
#include "bbsdata/cd_import.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "bbsdata/file_base.h"
#include "bbsdata/record_file.h"
#include "console/colors.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"
#include "platform/terminal/console_io.h"
#include "services/text_utils.h"

namespace telkaro {

namespace {

constexpr std::size_t kDescriptionWidth = 40;
// Entries are written to an area file in blocks of this many bytes (or fewer at the end).
constexpr std::size_t kEntryBlockSize = 64 * 1024;

std::size_t SkipWhile(std::string_view text, std::size_t at, std::string_view set) {
  while (at < text.size() && set.find(text[at]) != std::string_view::npos) ++at;
  return at;
}

std::size_t SkipUntil(std::string_view text, std::size_t at, std::string_view set) {
  while (at < text.size() && set.find(text[at]) == std::string_view::npos) ++at;
  return at;
}

// The drive of the CD: the drive letter of the upper-cased area list, or the current
// drive when the list was named without one.
char CdDrive(const std::string& list_file) {
  if (HasDrive(list_file)) return list_file[0];
  return DriveLetter(CurrentDrive());
}

// "\" in front unless the first or second character is one, then ":" unless the path
// begins with it, then the drive letter.
std::string CompleteAreaPath(std::string_view path, char drive) {
  std::string completed(1, drive);
  if (path.substr(0, 2).find('\\') == std::string_view::npos) {
    completed += ":\\";
  } else if (path.front() != ':') {
    completed += ':';
  }
  completed += path;
  return completed;
}

// The date of a packed DOS date-time as DD.MM.YY; files of a CD share few dates, so the
// import keeps the last one.
struct PackedDateTexts {
  unsigned last_date = ~0U;
  std::string last_text;

  const std::string& Of(std::uint32_t packed_time) {
    const unsigned date = packed_time >> 16;
    if (date != last_date) {
      last_text = FormatDate(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
      last_date = date;
    }
    return last_text;
  }
};

// What every area of one import shares.
struct ImportContext {
  const InstallSettings& settings;
  const DateTexts& today;
  PackedDateTexts file_dates;
};

void ShowArea(int row, const AreaListLine& area) {
  GotoXY(1, row);
  ClearToEndOfRow();
  UseColor(kLightCyan);
  PutText(Cp437(" Lese CD-Area: "));
  UseColor(kYellow);
  PutText(area.main_area_name + " / " + area.sub_area_name);
  PutLine();
  GotoXY(1, row + 1);
  UseColor(kLightGreen);
}

// `value` right-aligned in ten columns (as printf's %10d): the row is rewritten per file.
void AppendTenColumns(std::string& text, std::int32_t value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  if (length < 10) text.append(10 - length, ' ');
  text.append(digits, length);
}

void ShowTotals(int row, std::int32_t area_total, std::int32_t grand_total) {
  std::string text;
  text.reserve(56);
  AppendTenColumns(text, area_total);
  text += " KBytes,   insgesamt:";
  AppendTenColumns(text, grand_total);
  text += " KBytes";
  GotoXY(1, row);
  PutText(text);
}

// One FileEntry per line of the area's description list, appended to the area file;
// the totals grow by each entry's size. A list that does not open gives no entries.
void ImportDescriptionList(ImportContext& import, const AreaListLine& area, std::uint16_t sub_area,
                           FileHandle area_file, SubAreaRecord& record, std::int32_t& grand_total,
                           int progress_row) {
  TextReader list = ResetText(area.list_path);
  if (list.file == kNoFile) {
    ClearIoError();
    return;
  }
  std::string block;
  std::string line;
  FileEntry entry;
  FindData found;
  // The area's directory is resolved once for all its files.
  DirectoryLookup directory;
  OpenDirectoryLookup(area.area_directory, directory);
  while (ReadLine(list, line)) {
    ParseFilesBbsLine(line, entry);
    entry.file_date = import.today.date;
    entry.size_kb = 1;
    entry.uploader = import.settings.SysopUserName;
    entry.upload_date = import.today.date;
    entry.sub_area = sub_area;
    entry.directory = area.area_directory;
    entry.word_269 = 0;
    entry.byte_271 = 1;
    entry.byte_272 = 1;
    std::int32_t size_kb = 1;  // a file that is not on the CD counts as 1
    if (FindInDirectory(directory, entry.name, kAttrAnyFile, found)) {
      size_kb = std::max<std::int32_t>(1, found.size / 1000);
      entry.size_kb = EntrySizeKb(size_kb);
      entry.file_date = import.file_dates.Of(found.packed_time);
    } else {
      ClearIoError();  // a file that is not on the CD keeps size 1 and today's date
    }
    const FileEntryBytes bytes = SerializeFileEntry(entry);
    block.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (block.size() >= kEntryBlockSize) {
      WriteBlock(area_file, block.data(), block.size());
      block.clear();
    }
    AddToTotalKb(record.total_kb, size_kb);
    AddToTotalKb(grand_total, size_kb);
    ShowTotals(progress_row, record.total_kb, grand_total);
  }
  WriteBlock(area_file, block.data(), block.size());
  CloseDirectoryLookup(directory);
  CloseText(list);
}

// The area lines of the list that came after the last sub-area number: how many, and the
// list line of the first.
struct LeftOutAreas {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;
};

// Below the closing line, in light red: which lines of the area list were not imported.
void ShowLeftOutAreas(const LeftOutAreas& left_out) {
  if (left_out.count == 0) return;
  const int colour = TextAttribute() & 0x0F;
  UseColor(kLightRed);
  PutLine(Cp437(" Nur " + std::to_string(kLastSubAreaNumber) + " CD-Areas möglich !"));
  const bool one = left_out.count == 1;
  PutLine(Cp437(" " + std::to_string(left_out.count) + (one ? " Zeile" : " Zeilen") +
                " der Area-Liste ab Zeile " + std::to_string(left_out.first_line) +
                (one ? " wurde" : " wurden") + " nicht eingelesen."));
  UseColor(colour);
}

}  // namespace

AreaListLine ParseAreaListLine(std::string_view line, char drive) {
  AreaListLine area;
  std::size_t at = SkipWhile(line, 0, " ");
  std::size_t end = SkipUntil(line, at, " |");
  const std::string_view area_path = line.substr(at, end - at);
  at = SkipWhile(line, end, " |");
  end = SkipUntil(line, at, "|");
  area.sub_area_name = std::string(line.substr(at, end - at));
  at = SkipWhile(line, end, " |");
  area.main_area_name = std::string(line.substr(at));

  std::string path = CompleteAreaPath(area_path, drive);
  // Split into directory, name and extension; without an extension the path is a
  // directory whose list is FILES.BBS.
  const std::size_t name_start = LastPartStartAfterAnyColon(path);
  const std::size_t dot = path.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot >= name_start && dot + 1 < path.size();
  if (!has_extension) {
    if (path.back() != '\\') path += '\\';
    path += "FILES.BBS";
  }
  area.list_path = path;
  // The directory part without its "\" (the completed path always holds one).
  area.area_directory = DirectoryPart(path);
  area.area_directory.pop_back();
  return area;
}

void ParseFilesBbsLine(std::string_view line, FileEntry& entry) {
  for (std::string& text : entry.description) text.clear();
  std::size_t at = SkipWhile(line, 0, " ");
  const std::size_t end = SkipUntil(line, at, " ");
  entry.name.assign(line.substr(at, std::min<std::size_t>(end - at, 12)));
  UpcaseGerman(entry.name);
  at = SkipWhile(line, end, " ");
  if (at < line.size() && line[at] == '[') at = SkipWhile(line, SkipUntil(line, at, " "), " ");

  std::string_view rest = line.substr(at);
  std::size_t next = 0;
  // Break lines of more than 40 characters after the last space in columns 10 to 40,
  // else after column 40; at most two breaks, the third line is cut.
  while (next < 2 && rest.size() > kDescriptionWidth) {
    std::size_t cut = kDescriptionWidth;
    for (std::size_t p = kDescriptionWidth; p >= 10; --p) {
      if (rest[p - 1] == ' ') {
        cut = p;
        break;
      }
    }
    entry.description[next++].assign(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  entry.description[next].assign(rest.substr(0, kDescriptionWidth));
}

void ImportCdAreas(const InstallSettings& settings, const DateTexts& today,
                   MainAreaTable& main_areas) {
  ImportContext import{settings, today, {}};
  const int row = std::min(WhereY(), 22);
  const std::string list_file = UpcasedGerman(settings.CdListFile);
  const char drive = CdDrive(list_file);
  TextReader areas = ResetText(list_file);
  ClearIoError();

  std::uint16_t counter = 0;
  std::int32_t grand_total = 0;
  main_areas = MainAreaTable{};
  const FileHandle sub_areas = CreateFile(FileBasePath(settings, "FILEBASE.XXU"));

  std::string line;
  std::uint64_t line_number = 0;
  LeftOutAreas left_out;
  while (ReadLine(areas, line)) {
    ++line_number;
    const AreaListLine area = ParseAreaListLine(line, drive);
    if (area.main_area_name.empty()) continue;
    if (counter == kLastSubAreaNumber) {
      if (left_out.count++ == 0) left_out.first_line = line_number;
      continue;
    }
    ++counter;
    ShowArea(row, area);
    const int main_area = FindOrAddMainArea(main_areas, UpcasedGerman(area.main_area_name));
    if (main_area < 0) continue;

    SubAreaRecord record;
    record.name = area.sub_area_name;
    record.number = counter;
    record.main_area = static_cast<std::uint16_t>(main_area);
    record.directory = settings.BoxPath + "\\FAREA" + ThreeDigits(counter);
    MakeDirectory(record.directory);
    ClearIoError();  // an existing directory is fine

    CreateAreaFile(settings, counter, record.main_area);
    const FileHandle area_file = CreateFile(AreaFilePath(settings, counter, record.main_area));
    ImportDescriptionList(import, area, counter, area_file, record, grand_total, row + 1);
    if (area_file != kNoFile) CloseFile(area_file);
    const SubAreaRecordBytes bytes = SerializeSubAreaRecord(record);
    WriteBlock(sub_areas, bytes.data(), bytes.size());
    ClearIoError();
  }
  if (sub_areas != kNoFile) CloseFile(sub_areas);
  CloseText(areas);
  ClearIoError();

  GotoXY(1, row + 1);
  PutLine();
  ClearToEndOfRow();
  UseColor(kLightCyan);
  PutText(Cp437(" CD ist eingelesen..."));
  PutLine();
  ShowLeftOutAreas(left_out);
}

}  // namespace telkaro
