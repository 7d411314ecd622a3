// File forms of the BBS records: every field at its fixed offset, checked at compile time
// to tile its record without gap or overlap.
#include "bbsdata/bbs_records.h"

#include <algorithm>
#include <cstring>

namespace telkaro {

namespace {

// Place of one field in the file, its size counted with the length byte for strings. The span
// tables serve only the compile-time check: the capacities are written again in the Put and Get
// calls, so a changed capacity must be changed there by hand.
struct FieldSpan {
  std::size_t offset;
  std::size_t size;
};

// True when the spans follow each other without gap and end at the record size.
template <std::size_t N>
constexpr bool TilesRecord(const FieldSpan (&fields)[N], std::size_t record_size) {
  // next is the first byte not yet covered, so the spans must be listed in offset order. In
  // UserRecord the first name ends at 0 + 31 = 31, where the last name starts; an offset of 30 or
  // 32 there fails the build.
  std::size_t next = 0;
  for (const FieldSpan& field : fields) {
    if (field.offset != next || field.size == 0) return false;
    next = field.offset + field.size;
  }
  return next == record_size;
}

constexpr std::size_t Counted(std::size_t capacity) {
  return capacity + 1;
}

// UserRecord offsets.
namespace user {
constexpr std::size_t kFirstName = 0, kLastName = 31, kUserName = 62, kPassword = 78;
constexpr std::size_t kTextFields[4] = {94, 125, 156, 187};
// The unset ranges are listed so that the tiling closes; SerializeUserRecord does not write them
// and they stay zero. A new field taken from one must shrink its span.
constexpr std::size_t kUnset218 = 218;
constexpr std::size_t kDate249 = 249, kDate258 = 258, kDate267 = 267, kTime276 = 276,
                      kTime285 = 285, kDate294 = 294;
// Seven counters of 4 bytes fill 307 to 334, which puts the next range at 335.
constexpr std::size_t kDownload = 303, kCounters = 307, kUnset335 = 335, kCounter339 = 339;
constexpr std::size_t kOnline = 343, kWord345 = 345, kWord347 = 347, kUnset349 = 349;
constexpr std::size_t kFlags = 353, kUnset358 = 358, kLevel = 360, kByte361 = 361, kByte362 = 362,
                      kChar363 = 363, kByte364 = 364, kUnset365 = 365;
constexpr std::size_t kMask631 = 631, kText648 = 648, kLetters669 = 669, kByte696 = 696,
                      kUnset697 = 697, kAreaMask = 757;

constexpr FieldSpan kFields[] = {
    {kFirstName, Counted(30)},
    {kLastName, Counted(30)},
    {kUserName, Counted(15)},
    {kPassword, Counted(15)},
    {kTextFields[0], Counted(30)},
    {kTextFields[1], Counted(30)},
    {kTextFields[2], Counted(30)},
    {kTextFields[3], Counted(30)},
    {kUnset218, 31},
    {kDate249, Counted(8)},
    {kDate258, Counted(8)},
    {kDate267, Counted(8)},
    {kTime276, Counted(8)},
    {kTime285, Counted(8)},
    {kDate294, Counted(8)},
    {kDownload, 4},
    {kCounters, 4},
    {kCounters + 4, 4},
    {kCounters + 8, 4},
    {kCounters + 12, 4},
    {kCounters + 16, 4},
    {kCounters + 20, 4},
    {kCounters + 24, 4},
    {kUnset335, 4},
    {kCounter339, 4},
    {kOnline, 2},
    {kWord345, 2},
    {kWord347, 2},
    {kUnset349, 4},
    {kFlags, 1},
    {kFlags + 1, 1},
    {kFlags + 2, 1},
    {kFlags + 3, 1},
    {kFlags + 4, 1},
    {kUnset358, 2},
    {kLevel, 1},
    {kByte361, 1},
    {kByte362, 1},
    {kChar363, 1},
    {kByte364, 1},
    {kUnset365, 266},
    {kMask631, Counted(16)},
    {kText648, Counted(20)},
    {kLetters669, Counted(26)},
    {kByte696, 1},
    {kUnset697, 60},
    {kAreaMask, Counted(100)},
};
static_assert(TilesRecord(kFields, kUserRecordSize), "UserRecord fields must tile 858 bytes");
}  // namespace user

// FileEntry offsets.
namespace entry {
// The offset sets live in their own namespaces because names repeat: kDirectory is 187 here and 72
// for a sub area. Opening two of them in one function would make such names ambiguous.
constexpr std::size_t kName = 0, kFileDate = 13, kDescription[3] = {22, 63, 104}, kUploader = 145,
                      kUploadDate = 176, kSubArea = 185, kDirectory = 187, kSize = 267,
                      kWord269 = 269, kByte271 = 271, kByte272 = 272;
constexpr FieldSpan kFields[] = {
    {kName, Counted(12)},
    {kFileDate, Counted(8)},
    {kDescription[0], Counted(40)},
    {kDescription[1], Counted(40)},
    {kDescription[2], Counted(40)},
    {kUploader, Counted(30)},
    {kUploadDate, Counted(8)},
    {kSubArea, 2},
    {kDirectory, Counted(79)},
    {kSize, 2},
    {kWord269, 2},
    {kByte271, 1},
    {kByte272, 1},
};
static_assert(TilesRecord(kFields, kFileEntrySize), "FileEntry fields must tile 273 bytes");
}  // namespace entry

// SubAreaRecord offsets.
namespace subarea {
constexpr std::size_t kName = 0, kNumber = 61, kMask = 63, kMainArea = 65, kTotal = 67,
                      kByte71 = 71, kDirectory = 72;
constexpr FieldSpan kFields[] = {
    {kName, Counted(60)},      {kNumber, 2}, {kMask, 2}, {kMainArea, 2}, {kTotal, 4}, {kByte71, 1},
    {kDirectory, Counted(79)},
};
static_assert(TilesRecord(kFields, kSubAreaRecordSize), "SubAreaRecord fields must tile 152 bytes");
}  // namespace subarea

}  // namespace

// Writes capacity + 1 bytes whatever the text and does not know the record size, so the caller
// must provide the room. Sysop with capacity 15 gives the byte 5, five characters and ten zeros.
void PutCountedString(std::uint8_t* record, std::size_t offset, std::size_t capacity,
                      std::string_view text) {
  // The cut counts bytes, so the text must already be in code page 437. The capacity must not
  // exceed 255, or the length would not fit its single byte; the largest used here is 100.
  const std::size_t length = std::min(text.size(), capacity);
  record[offset] = static_cast<std::uint8_t>(length);
  std::memcpy(record + offset + 1, text.data(), length);
  // Clears the rest of the field, so a shorter text leaves nothing of a longer one written there
  // before.
  std::memset(record + offset + 1 + length, 0, capacity - length);
}

std::string GetCountedString(const std::uint8_t* record, std::size_t offset, std::size_t capacity) {
  // Keeps the read inside the field when the record is damaged: a length byte of 200 with capacity
  // 12 would otherwise pull in the fields that follow.
  const std::size_t length = std::min<std::size_t>(record[offset], capacity);
  return std::string(reinterpret_cast<const char*>(record + offset + 1), length);
}

void PutUint16(std::uint8_t* record, std::size_t offset, std::uint16_t value) {
  // Low byte first: 858 is 035Ah and is stored as 5Ah, 03h.
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutInt32(std::uint8_t* record, std::size_t offset, std::int32_t value) {
  // Through the unsigned type a negative value is split by plain bit shifts: -1 gives four bytes
  // FFh, and GetInt32 turns them back into -1.
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
  }
}

std::uint16_t GetUint16(const std::uint8_t* record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

std::int32_t GetInt32(const std::uint8_t* record, std::size_t offset) {
  std::uint32_t bits = 0;
  // Each byte is widened to 32 unsigned bits before the shift; as an int, a top byte of 80h or
  // more would be shifted into the sign bit.
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{record[offset + i]} << (8 * i);
  return static_cast<std::int32_t>(bits);
}

UserRecordBytes SerializeUserRecord(const UserRecord& u) {
  using namespace user;
  UserRecordBytes bytes{};  // unset ranges stay zero
  std::uint8_t* r = bytes.data();
  PutCountedString(r, kFirstName, 30, u.first_name);
  PutCountedString(r, kLastName, 30, u.last_name);
  PutCountedString(r, kUserName, 15, u.user_name);
  PutCountedString(r, kPassword, 15, u.password);
  // The count comes from the record's array, so kTextFields needs an offset for each of its
  // elements.
  for (std::size_t i = 0; i < u.text_fields.size(); ++i) {
    PutCountedString(r, kTextFields[i], 30, u.text_fields[i]);
  }
  PutCountedString(r, kDate249, 8, u.date_249);
  PutCountedString(r, kDate258, 8, u.date_258);
  PutCountedString(r, kDate267, 8, u.date_267);
  PutCountedString(r, kTime276, 8, u.time_276);
  PutCountedString(r, kTime285, 8, u.time_285);
  PutCountedString(r, kDate294, 8, u.date_294);
  PutInt32(r, kDownload, u.download_allowance);
  for (std::size_t i = 0; i < u.counters.size(); ++i) PutInt32(r, kCounters + 4 * i, u.counters[i]);
  PutInt32(r, kCounter339, u.counter_339);
  PutUint16(r, kOnline, u.online_time);
  PutUint16(r, kWord345, u.word_345);
  PutUint16(r, kWord347, u.word_347);
  for (std::size_t i = 0; i < u.flags.size(); ++i) r[kFlags + i] = u.flags[i];
  r[kLevel] = u.level;
  r[kByte361] = u.byte_361;
  r[kByte362] = u.byte_362;
  r[kChar363] = u.char_363;
  r[kByte364] = u.byte_364;
  PutCountedString(r, kMask631, 16, u.mask_631);
  PutCountedString(r, kText648, 20, u.text_648);
  PutCountedString(r, kLetters669, 26, u.letters_669);
  r[kByte696] = u.byte_696;
  // A mask shorter than 100 positions is filled up with zeros, not with "-"; its length byte tells
  // how many positions are given.
  PutCountedString(r, kAreaMask, 100, u.area_mask);
  return bytes;
}

// Reverse of ParseFileEntry; a field added or moved has to change in both. Texts cut here stay cut
// when read back.
FileEntryBytes SerializeFileEntry(const FileEntry& e) {
  using namespace entry;
  FileEntryBytes bytes{};
  std::uint8_t* r = bytes.data();
  PutCountedString(r, kName, 12, e.name);
  PutCountedString(r, kFileDate, 8, e.file_date);
  for (std::size_t i = 0; i < e.description.size(); ++i) {
    PutCountedString(r, kDescription[i], 40, e.description[i]);
  }
  PutCountedString(r, kUploader, 30, e.uploader);
  PutCountedString(r, kUploadDate, 8, e.upload_date);
  PutUint16(r, kSubArea, e.sub_area);
  PutCountedString(r, kDirectory, 79, e.directory);
  PutUint16(r, kSize, e.size_kb);
  PutUint16(r, kWord269, e.word_269);
  r[kByte271] = e.byte_271;
  r[kByte272] = e.byte_272;
  return bytes;
}

// The caller must pass a complete record, as no length is checked here. Each member is
// overwritten, so the default 1 of byte_271 and byte_272 does not survive a record holding 0.
FileEntry ParseFileEntry(const std::uint8_t* r) {
  using namespace entry;
  FileEntry e;
  e.name = GetCountedString(r, kName, 12);
  e.file_date = GetCountedString(r, kFileDate, 8);
  for (std::size_t i = 0; i < e.description.size(); ++i) {
    e.description[i] = GetCountedString(r, kDescription[i], 40);
  }
  e.uploader = GetCountedString(r, kUploader, 30);
  e.upload_date = GetCountedString(r, kUploadDate, 8);
  e.sub_area = GetUint16(r, kSubArea);
  e.directory = GetCountedString(r, kDirectory, 79);
  e.size_kb = GetUint16(r, kSize);
  e.word_269 = GetUint16(r, kWord269);
  e.byte_271 = r[kByte271];
  e.byte_272 = r[kByte272];
  return e;
}

SubAreaRecordBytes SerializeSubAreaRecord(const SubAreaRecord& a) {
  using namespace subarea;
  SubAreaRecordBytes bytes{};
  std::uint8_t* r = bytes.data();
  PutCountedString(r, kName, 60, a.name);
  PutUint16(r, kNumber, a.number);
  PutUint16(r, kMask, a.mask_number);
  PutUint16(r, kMainArea, a.main_area);
  // The total has 32 bits where the size in a single entry has 16. The CD import adds up the true
  // sizes, so the total can exceed the sum of the entries' capped figures.
  PutInt32(r, kTotal, a.total_kb);
  r[kByte71] = a.byte_71;
  PutCountedString(r, kDirectory, 79, a.directory);
  return bytes;
}

// Strings end where their length byte says, so the zero padding of the file form does not become
// part of the name or directory.
SubAreaRecord ParseSubAreaRecord(const std::uint8_t* r) {
  using namespace subarea;
  SubAreaRecord a;
  a.name = GetCountedString(r, kName, 60);
  a.number = GetUint16(r, kNumber);
  a.mask_number = GetUint16(r, kMask);
  a.main_area = GetUint16(r, kMainArea);
  a.total_kb = GetInt32(r, kTotal);
  a.byte_71 = r[kByte71];
  a.directory = GetCountedString(r, kDirectory, 79);
  return a;
}

}  // namespace telkaro
