// The binary records of the BBS data files and the main-area table the file base is
// built with (held by the build of the file base for its duration).
//
// Records are plain structs; their file form is produced field by field at fixed
// offsets (never from the compiler's struct layout). Integers are little-endian, 32-bit
// fields signed. A counted string of capacity N takes N + 1 bytes: a length byte, then N
// code page 437 characters, unused ones zero; a longer value is cut to N characters.
//
//   UserRecord     858 bytes  TAMOBBS.USR, record 0 the sysop, record 1 the guest
//   FileEntry      273 bytes  the area files FBmmmsss.BAS and FILEBASE.XXN
//   SubAreaRecord  152 bytes  FILEBASE.XXU
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

constexpr std::size_t kUserRecordSize = 858;
constexpr std::size_t kFileEntrySize = 273;
constexpr std::size_t kSubAreaRecordSize = 152;

using UserRecordBytes = std::array<std::uint8_t, kUserRecordSize>;
using FileEntryBytes = std::array<std::uint8_t, kFileEntrySize>;
using SubAreaRecordBytes = std::array<std::uint8_t, kSubAreaRecordSize>;

// Field bytes of a record: writers and readers of the file forms.
void PutCountedString(std::uint8_t* record, std::size_t offset, std::size_t capacity,
                      std::string_view text);
// The text of a counted string; a length byte above the capacity counts as the capacity.
std::string GetCountedString(const std::uint8_t* record, std::size_t offset, std::size_t capacity);
void PutUint16(std::uint8_t* record, std::size_t offset, std::uint16_t value);
void PutInt32(std::uint8_t* record, std::size_t offset, std::int32_t value);
std::uint16_t GetUint16(const std::uint8_t* record, std::size_t offset);
std::int32_t GetInt32(const std::uint8_t* record, std::size_t offset);

// One user account. The meaning of most fields belongs to the BBS programs that read the
// file; fields known only by their values are named by their offset.
struct UserRecord {
  std::string first_name;  // 0, capacity 30
  std::string last_name;   // 31, capacity 30
  std::string user_name;   // 62, capacity 15, the log-in name
  std::string password;    // 78, capacity 15, plain characters (the BBS reads them so)
  std::array<std::string, 4> text_fields;  // 94, 125, 156, 187, capacity 30 each
  std::string date_249;                    // capacity 8 each, DD.MM.YY
  std::string date_258;
  std::string date_267;
  std::string time_276;  // HH:MM.SS
  std::string time_285;
  std::string date_294;
  std::int32_t download_allowance = 0;     // 303, unit of the "Download/Tag" row
  std::array<std::int32_t, 7> counters{};  // 307, 311, ... 331
  std::int32_t counter_339 = 0;
  std::uint16_t online_time = 0;  // 343, unit of the "Online-Zeiten" row
  std::uint16_t word_345 = 0;
  std::uint16_t word_347 = 0;
  std::array<std::uint8_t, 5> flags{};  // 353 .. 357, 0 or 1 each
  std::uint8_t level = 0;               // 360, index into the level names
  std::uint8_t byte_361 = 0;
  std::uint8_t byte_362 = 0;
  std::uint8_t char_363 = 0;
  std::uint8_t byte_364 = 0;
  std::string mask_631;     // capacity 16
  std::string text_648;     // capacity 20
  std::string letters_669;  // capacity 26, a set of letters
  std::uint8_t byte_696 = 0;
  std::string area_mask;  // 757, capacity 100, "*" or "-" per position
};

// One file of a sub area.
struct FileEntry {
  std::string name;                        // capacity 12, upper case
  std::string file_date;                   // capacity 8, DD.MM.YY
  std::array<std::string, 3> description;  // capacity 40 each
  std::string uploader;                    // capacity 30
  std::string upload_date;                 // capacity 8, DD.MM.YY
  std::uint16_t sub_area = 0;
  std::string directory;      // capacity 79, no trailing "\"; empty = the sub area's own
  std::uint16_t size_kb = 0;  // bytes / 1000, rounded down, at most 65535 (EntrySizeKb)
  std::uint16_t word_269 = 0;
  std::uint8_t byte_271 = 1;
  std::uint8_t byte_272 = 1;
};

// The size field of an entry for a file of `kbytes` KBytes: a larger file is shown as
// 65535 rather than wrapped to a small figure.
constexpr std::uint16_t EntrySizeKb(std::int32_t kbytes) {
  return kbytes > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(kbytes);
}

// Adds a file's true size in KBytes to a 32-bit area total; the total stops at its
// largest value rather than wrapping.
constexpr void AddToTotalKb(std::int32_t& total_kb, std::int32_t kbytes) {
  total_kb = kbytes > INT32_MAX - total_kb ? INT32_MAX : total_kb + kbytes;
}

// One sub area of the file base.
struct SubAreaRecord {
  std::string name;  // capacity 60
  std::uint16_t number = 0;
  std::uint16_t mask_number = 99;
  std::uint16_t main_area = 0;  // slot of the main-area table
  std::int32_t total_kb = 0;    // total size of the area's files in KBytes of 1000 bytes
  std::uint8_t byte_71 = 0;
  std::string directory;  // capacity 79
};

UserRecordBytes SerializeUserRecord(const UserRecord& user);
FileEntryBytes SerializeFileEntry(const FileEntry& entry);
FileEntry ParseFileEntry(const std::uint8_t* bytes);  // kFileEntrySize bytes
SubAreaRecordBytes SerializeSubAreaRecord(const SubAreaRecord& area);
SubAreaRecord ParseSubAreaRecord(const std::uint8_t* bytes);  // kSubAreaRecordSize bytes

// The main areas while the file base is built: slots 0 to 16, slot n = main area n;
// slot 0 is never a main area. An empty name is no area.
constexpr int kMainAreaSlots = 17;
constexpr int kMaxMainArea = 16;
constexpr std::size_t kMainAreaNameCapacity = 50;

struct MainAreaSlot {
  std::string name;
  bool used = false;  // taken by FindOrAddMainArea
};

struct MainAreaTable {
  std::array<MainAreaSlot, kMainAreaSlots> slots;
};

}  // namespace telkaro
