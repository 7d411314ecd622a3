// The block transform of the archive parts and the copy that descrambles a part into a
// runnable program.
//
// The transform of a byte depends only on its position within its 8192-byte block, so it
// is one table of 8192 shifts (each offset reduced modulo 256), built at compile time:
// descrambling is a byte-wise subtraction with wrap-around, which equals the subtraction
// with its single correction by 256 since every offset lies within -255..+255.
#include "services/descramble.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "services/descramble_key.h"

namespace telkaro {

namespace {

using ShiftTable = std::array<std::uint8_t, kScrambleBlockSize>;

constexpr ShiftTable MakeShiftTable() {
  ShiftTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const char key_character = kScrambleKey[i % kScrambleKey.size()];
    const int offset = kScrambleOffsets[ScrambleIndexOf(key_character) - 1];
    table[i] = static_cast<std::uint8_t>((offset + 256) % 256);
  }
  return table;
}

constexpr ShiftTable kShift = MakeShiftTable();

// Read size of the copy: a whole number of blocks, so every block starts at a multiple
// of 8192 in the file, exactly as with reads of one block each.
constexpr std::size_t kBlocksPerRead = 8;  // 64 KiB: stays in the processor cache
constexpr std::size_t kReadSize = kScrambleBlockSize * kBlocksPerRead;

template <bool kAdd>
void TransformBlocks(std::uint8_t* bytes, std::size_t count) {
  for (std::size_t start = 0; start < count; start += kScrambleBlockSize) {
    const std::size_t length = std::min(kScrambleBlockSize, count - start);
    std::uint8_t* block = bytes + start;
    for (std::size_t i = 0; i < length; ++i) {
      block[i] = static_cast<std::uint8_t>(kAdd ? block[i] + kShift[i] : block[i] - kShift[i]);
    }
  }
}

}  // namespace

void DescrambleBlock(std::uint8_t* bytes, std::size_t count) {
  TransformBlocks<false>(bytes, count);
}

void ScrambleBlock(std::uint8_t* bytes, std::size_t count) {
  TransformBlocks<true>(bytes, count);
}

void DescrambleCopy(std::string_view source, std::string_view dest, bool delete_source) {
  // Errors of this copy are told apart from one the caller left pending; the caller's
  // stays the one reported, as the first cause.
  const KeepPendingError keep;

  const FileHandle input = OpenFile(source, kOpenReadOnly);
  SetDefaultOpenMode(kOpenReadWrite);
  const FileHandle output = CreateFile(dest);

  bool complete = input != kNoFile && output != kNoFile;
  if (complete) {
    // Not zeroed: only what a read fills is touched (a small part costs one page).
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kReadSize]);
    for (;;) {
      const std::size_t read = ReadFile(input, buffer.get(), kReadSize);
      if (read == 0) break;
      DescrambleBlock(buffer.get(), read);
      const std::size_t written = WriteFile(output, buffer.get(), read);
      if (written != read) {
        complete = false;  // the destination is full: a shorter file, the source stays
        break;
      }
    }
  }
  if (input != kNoFile) CloseFile(input);
  if (output != kNoFile) CloseFile(output);
  SetDefaultOpenMode(kOpenReadWrite);

  if (PendingIoError() != kDosOk) complete = false;
  if (delete_source && complete) DeleteFile(source);
}

}  // namespace telkaro
