// Shared pieces of the BBS data tests: a simulated PC with the BBS directory as the
// installation run leaves it before the data files are written, expected record bytes
// built independently of the serialisers, and the screen and early-end helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/colors.h"
#include "console/write_ansi.h"
#include "platform/files/dos_error.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "rundata/install_settings.h"
#include "tests/support/run_checks.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {

// The clock of every test and the texts it gives.
constexpr std::string_view kTestClock = "2026-03-05T14:05:09";
constexpr std::string_view kToday = "05.03.26";
constexpr std::string_view kNow = "14:05.09";

// Starts `pc` as the installer runs (window rows 2-25) and gives the settings of such a
// run: BoxPath C:\BOX with FILEBASE and PROT made when `make_tree` (as the directory tree
// phase does), sysop "SYSOP", the distribution archive QUVIX325.ZIP. Host folders are laid
// out before this: the platform keeps listings in memory.
inline InstallSettings StartBox(TempPc& pc, bool make_tree = true) {
  if (make_tree) {
    std::filesystem::create_directories(pc.Folder('C') / "BOX" / "FILEBASE");
    std::filesystem::create_directories(pc.Folder('C') / "BOX" / "PROT");
  }
  PcStart start;
  start.clock = std::string(kTestClock);
  pc.Start(start);
  SetWindow(1, 2, 80, 25);
  ClearIoError();
  InstallSettings settings;
  settings.BoxPath = "C:\\BOX";
  settings.ArchiveName = "QUVIX325.ZIP";  // as the unpacking names it
  settings.SysopFirstName = "Hans";
  settings.SysopLastName = "Meier";
  settings.SysopUserName = "SYSOP";
  settings.SysopPassword = "geheim";
  return settings;
}

// True when the window shows "IO-Fehler !" on some row.
inline bool ShowsIoError() {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (RowText(row) == "IO-Fehler !") return true;
  }
  return false;
}

// Record bytes: a counted string of `capacity`, little-endian integers, and a record of
// zeros with fields placed at their offsets.
inline std::string Counted(std::size_t capacity, std::string_view text) {
  std::string bytes(1, static_cast<char>(text.size()));
  bytes += text;
  bytes.append(capacity - text.size(), '\0');
  return bytes;
}

inline std::string Le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string Le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

struct RecordBytes {
  std::string bytes;
  explicit RecordBytes(std::size_t size) : bytes(size, '\0') {}
  RecordBytes& At(std::size_t offset, std::string_view field) {
    EXPECT_LE(offset + field.size(), bytes.size()) << "field at " << offset;
    bytes.replace(offset, field.size(), field);
    return *this;
  }
};

// The expected FileEntry bytes, field by field in file order.
struct EntryFields {
  std::string name, file_date, line1, line2, line3, uploader, upload_date;
  unsigned sub_area = 0;
  std::string directory;
  unsigned size_kb = 0;
};

inline std::string EntryBytes(const EntryFields& e) {
  return Counted(12, e.name) + Counted(8, e.file_date) + Counted(40, e.line1) +
         Counted(40, e.line2) + Counted(40, e.line3) + Counted(30, e.uploader) +
         Counted(8, e.upload_date) + Le16(e.sub_area) + Counted(79, e.directory) + Le16(e.size_kb) +
         Le16(0) + "\x01\x01";
}

inline std::string SubAreaBytes(std::string_view name, unsigned number, unsigned main_area,
                                std::int32_t total_kb, std::string_view directory) {
  return Counted(60, name) + Le16(number) + Le16(99) + Le16(main_area) +
         Le32(static_cast<std::uint32_t>(total_kb)) + std::string(1, '\0') + Counted(79, directory);
}

// The records of a file, split at `size` bytes.
inline std::vector<std::string> Records(const std::string& file, std::size_t size) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + size <= file.size(); at += size) {
    records.push_back(file.substr(at, size));
  }
  EXPECT_EQ(file.size() % size, 0u) << "a partial record";
  return records;
}

}  // namespace telkaro::test
