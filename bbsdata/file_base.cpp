// Building the file base: the default area lists, the main-area table, the download area
// BoxPath\IBMDFUE (or the CD import), and the lists written back from the table and from
// FILEBASE.XXU.
//
// Operations that the installation does not check (ReadMainAreas, WriteMainAreas,
// WriteSubAreaList, CreateAreaFile) clear the error state they leave behind, so that a
// later StopOnIoError does not stop the run for them.
#include "bbsdata/file_base.h"

#include <algorithm>
#include <vector>

#include "bbsdata/bbs_records.h"
#include "bbsdata/builtin_descriptions.h"
#include "bbsdata/cd_import.h"
#include "bbsdata/record_file.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "services/file_utils.h"
#include "services/text_utils.h"

namespace telkaro {

namespace {

std::string DownloadDirectory(const InstallSettings& settings) {
  return settings.BoxPath + "\\IBMDFUE";
}

// The files (not directories) of a directory search, in directory order.
std::vector<FindData> ListFiles(const std::string& mask) {
  std::vector<FindData> files;
  FindData found;
  for (bool ok = FindFirst(mask, kAttrAnyFile, found); ok; ok = FindNext(found)) {
    if ((found.attributes & kAttrDirectory) != 0 || found.name == "." || found.name == "..") {
      continue;
    }
    files.push_back(found);
  }
  ClearIoError();  // the end of the search (18) or a missing directory is no I/O error
  return files;
}

// The first three characters as a decimal number; false unless they are all digits.
bool ParseAreaNumber(std::string_view line, int& number) {
  const std::string_view digits = line.substr(0, 3);
  if (digits.empty()) return false;
  number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

// The whole of an open binary file.
std::string ReadWholeFile(FileHandle file) {
  std::string bytes;
  char buffer[8192];
  for (std::size_t got; (got = ReadFile(file, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, got);
  return bytes;
}

// Normal case: one sub area "Dfue" of main area 1 with the archives of BoxPath\IBMDFUE.
void FillDownloadArea(const InstallSettings& settings, const DateTexts& today) {
  CreateAreaFile(settings, 1, 1);
  const FileHandle area = CreateFile(AreaFilePath(settings, 1, 1));
  StopOnIoError();

  std::int32_t total_kb = 0;
  for (const FindData& file : ListFiles(DownloadDirectory(settings) + "\\*.*")) {
    AddToTotalKb(total_kb, file.size / 1000);
    FileEntry entry;
    entry.name = UpcasedGerman(file.name).substr(0, 12);
    entry.file_date = today.date;
    entry.uploader = settings.SysopUserName;
    entry.upload_date = today.date;
    entry.sub_area = 1;
    entry.size_kb = EntrySizeKb(file.size / 1000);
    BuiltinDescription(settings, entry.name, entry.description);
    const FileEntryBytes bytes = SerializeFileEntry(entry);
    WriteBlock(area, bytes.data(), bytes.size());
    StopOnIoError();
  }
  CloseFile(area);
  StopOnIoError();

  SubAreaRecord record;
  record.name = "Dfue";
  record.number = 1;
  record.main_area = 1;
  record.total_kb = total_kb;
  record.directory = DownloadDirectory(settings);
  const SubAreaRecordBytes bytes = SerializeSubAreaRecord(record);
  const FileHandle list = CreateFile(FileBasePath(settings, "FILEBASE.XXU"));
  WriteBlock(list, bytes.data(), bytes.size());
  if (list != kNoFile) CloseFile(list);
  StopOnIoError();
}

}  // namespace

std::string ThreeDigits(unsigned number) {
  std::string text = std::to_string(number);
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

std::string FileBasePath(const InstallSettings& settings, std::string_view name) {
  return settings.BoxPath + "\\FILEBASE\\" + std::string(name);
}

std::string AreaFileName(std::uint16_t sub_area, std::uint16_t main_area) {
  return "FB" + ThreeDigits(main_area) + ThreeDigits(sub_area) + ".";
}

std::string AreaFilePath(const InstallSettings& settings, std::uint16_t sub_area,
                         std::uint16_t main_area) {
  return FileBasePath(settings, AreaFileName(sub_area, main_area) + "BAS");
}

std::string AreaMask(std::uint16_t n) {
  std::string mask(99, '-');
  if (n >= 1 && n <= 99) mask[99 - n] = '*';  // position 100 - n, counted from 1
  return mask;
}

void WriteInitialAreaLists(const InstallSettings& settings) {
  TextWriter main_list = RewriteText(FileBasePath(settings, "FILEBASE.HPT"));
  StopOnIoError();
  WriteLine(main_list, "001----- IBM");
  CloseText(main_list);
  StopOnIoError();

  TextWriter sub_list = RewriteText(FileBasePath(settings, "FILEBASE.UNT"));
  StopOnIoError();
  WriteLine(sub_list, "001-001- DFUE");
  WriteLine(sub_list, "*-");
  WriteLine(sub_list, DownloadDirectory(settings));
  CloseText(sub_list);
  StopOnIoError();
}

MainAreaTable ReadMainAreas(const InstallSettings& settings) {
  MainAreaTable areas;
  areas.slots[0].used = true;
  TextReader list = ResetText(FileBasePath(settings, "FILEBASE.HPT"));
  std::string line;
  while (ReadLine(list, line)) {
    int number = 0;
    if (IoResult() != 0 || !ParseAreaNumber(line, number)) continue;
    if (number < 1 || number > kMaxMainArea) continue;
    areas.slots[number].name =
        line.size() > 9 ? line.substr(9, kMainAreaNameCapacity) : std::string();
  }
  CloseText(list);
  ClearIoError();
  return areas;
}

void FillFileBase(const InstallSettings& settings, const DateTexts& today, MainAreaTable& areas) {
  const FileHandle unused_entries = CreateFile(FileBasePath(settings, "FILEBASE.XXN"));
  if (unused_entries != kNoFile) CloseFile(unused_entries);
  StopOnIoError();
  if (settings.CdMode) {
    ImportCdAreas(settings, today, areas);
    return;
  }
  FillDownloadArea(settings, today);
}

void WriteMainAreas(const InstallSettings& settings, const MainAreaTable& areas) {
  TextWriter list = RewriteText(FileBasePath(settings, "FILEBASE.HPT"));
  for (int slot = 0; slot < kMainAreaSlots; ++slot) {
    const std::string& name = areas.slots[slot].name;
    if (!name.empty()) WriteLine(list, ThreeDigits(slot) + "----- " + name);
  }
  CloseText(list);
  ClearIoError();
}

void WriteSubAreaList(const InstallSettings& settings) {
  const std::string list_path = FileBasePath(settings, "FILEBASE.UNT");
  const std::string update_path = list_path.substr(0, list_path.size() - 3) + "U__";
  if (FileExists(update_path) == 0) DeleteFile(update_path);
  TextWriter list = RewriteText(list_path);
  CloseText(list);

  TextWriter update = RewriteText(update_path);
  const FileHandle records = OpenFile(FileBasePath(settings, "FILEBASE.XXU"), kOpenReadOnly);
  if (records != kNoFile) {
    const std::string bytes = ReadWholeFile(records);
    CloseFile(records);
    for (std::size_t at = 0; at + kSubAreaRecordSize <= bytes.size(); at += kSubAreaRecordSize) {
      const SubAreaRecord area =
          ParseSubAreaRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
      WriteLine(update,
                ThreeDigits(area.number) + "-" + ThreeDigits(area.main_area) + "- " + area.name);
      std::string mask = AreaMask(area.mask_number);
      mask.erase(mask.find_last_not_of('-') + 1);  // npos + 1 == 0: all "-" gives ""
      WriteLine(update, mask);
      WriteLine(update, UpcasedGerman(area.directory));
    }
  }
  CloseText(update);
  ClearIoError();
}

int FindOrAddMainArea(MainAreaTable& areas, std::string_view name) {
  // Slots hold names cut to their capacity; comparing the cut name keeps a long name from
  // taking a new slot on every line.
  const std::string_view stored = name.substr(0, kMainAreaNameCapacity);
  for (int slot = 0; slot < kMainAreaSlots; ++slot) {
    if (areas.slots[slot].name == stored) return slot;
  }
  for (int slot = 1; slot <= kMaxMainArea; ++slot) {
    MainAreaSlot& free_slot = areas.slots[slot];
    if (!free_slot.used) {
      free_slot.used = true;
      free_slot.name = std::string(stored);
      return slot;
    }
  }
  return -1;
}

void CreateAreaFile(const InstallSettings& settings, std::uint16_t sub_area,
                    std::uint16_t main_area) {
  const std::string path = AreaFilePath(settings, sub_area, main_area);
  if (FileExists(path) != 0) {
    MakeDirectory(settings.BoxPath + "\\FILEBASE");
    ClearIoError();  // an existing directory is fine
    const FileHandle file = CreateFile(path);
    if (file != kNoFile) CloseFile(file);
  }
  ClearIoError();
}

void BuildFileBase(const InstallSettings& settings) {
  MainAreaTable areas = ReadMainAreas(settings);
  FillFileBase(settings, DateText(), areas);
  WriteMainAreas(settings, areas);
  WriteSubAreaList(settings);
}

}  // namespace telkaro
