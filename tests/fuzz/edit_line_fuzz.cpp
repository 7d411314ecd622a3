// Fuzz target: the line editor fed a key script.
//
// Input: byte 0 the maximum length, byte 1 echo (bit 0), the field's column (bits 1-6)
// and a wide field (bit 7: maximum length up to 255, else up to 81), byte 2 the length of
// the default (0-31), then the default, then the key script in the notation of
// TELKARO_KEYS; an Enter is added at its end. The default holds only characters an
// earlier answer or the program could propose (what the editor accepts as typed keys).
//
// Checked: the editor returns at the first Enter, Up or Down of the script (saying which
// key it was), never asks for a key beyond it; the value is never longer than the
// larger of the maximum length and the default (at most 255) and holds only the default's
// characters, accepted keys and blanks. For a field that fits on its row: the cursor ends
// on the field's row inside the field, and nothing outside the field's cells changes on
// the screen (the key reader blanks the cell under the cursor at every key, so a cursor
// that left the field would leave a trace).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/edit_line.h"
#include "console/write_ansi.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/dos_key.h"
#include "platform/terminal/key_script.h"
#include "platform/terminal/screen.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

constexpr int kFieldRow = 10;  // window row; screen row 11
constexpr std::size_t kCapacity = 255;

test::TempPc& Pc() {
  static test::TempPc pc("C");
  fuzz::SilenceTranscript();
  return pc;
}

bool IsAcceptedCharacter(std::uint8_t c) {
  if (c >= 32 && c <= 126) return true;
  switch (c) {
    case 7:
    case 17:
    case 23:
    case 25:
    case 225:
    case 148:
    case 132:
    case 129:
    case 154:
    case 142:
    case 153:
      return true;
    default:
      return false;
  }
}

// A character the program could propose as a default: an accepted key other than BEL.
char DefaultCharacter(std::uint8_t c) {
  return IsAcceptedCharacter(c) && c != 7 ? static_cast<char>(c) : '_';
}

// The key that ends the field: the first Enter, Up or Down of the script.
FieldEnding FirstEnding(const std::vector<DosKey>& keys) {
  for (const DosKey key : keys) {
    if (key == Plain(kKeyEnter)) return FieldEnding::kEnter;
    if (key == Extended(kScanUp)) return FieldEnding::kUp;
    if (key == Extended(kScanDown)) return FieldEnding::kDown;
  }
  return FieldEnding::kEnter;
}

}  // namespace
}  // namespace telkaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro;
  if (size < 3) return 0;
  const bool wide = (data[1] & 0x80) != 0;
  const int max_len = wide ? data[0] : data[0] % 82;
  const bool echo = (data[1] & 1) != 0;
  const int column = 1 + ((data[1] >> 1) & 0x3F);
  const std::size_t default_length = std::min<std::size_t>(data[2] % 32, size - 3);
  std::string default_text;
  for (std::size_t i = 0; i < default_length; ++i) default_text += DefaultCharacter(data[3 + i]);
  const std::string script = std::string(reinterpret_cast<const char*>(data + 3 + default_length),
                                         size - 3 - default_length) +
                             "\n";
  std::vector<DosKey> keys;
  std::string error;
  if (!ParseKeyScript(script, keys, error)) return 0;  // the platform refuses such a script
  for (const DosKey key : keys) {
    if (key == Plain(kKeyControlC)) return 0;  // Control-Break ends any run at once
    // A NUL is read as the start of an extended key and takes the next key as its scan
    // code, as on DOS (no DOS key is a plain NUL); a script ending in one runs out of keys.
    if (key == Plain(0)) return 0;
  }

  test::TempPc& pc = Pc();
  test::PcStart start;
  start.keys = script;
  pc.Start(start);
  SetWindow(1, 2, 80, 25);
  // A screen full of marks, so that every cell the editor touches shows.
  SetTextAttribute(0x1B);
  ClearWindow();
  for (int row = 1; row <= 24; ++row) {
    GotoXY(1, row);
    for (int i = 0; i < (row == 24 ? 79 : 80); ++i)
      PutChar(static_cast<std::uint8_t>('a' + i % 26));
  }
  SetTextAttribute(0x1F);
  GotoXY(column, kFieldRow);
  const Screen before = TheScreen();

  const std::size_t bound =
      std::min(kCapacity, std::max(default_text.size(), static_cast<std::size_t>(max_len)));
  const bool fits_on_row = column + static_cast<int>(bound) <= 80;
  EditedLine edited;
  try {
    edited = EditLine(default_text, max_len, echo);
  } catch (const RunEnded& end) {
    FUZZ_CHECK(end.exit_code != 4, "the editor returns at the Enter that ends the script");
    FUZZ_CHECK(false, "the editor ends no run");
  }

  FUZZ_CHECK(edited.ending == FirstEnding(keys), "the first Enter, Up or Down ends the field");
  const std::string& value = edited.text;
  FUZZ_CHECK(value.size() <= bound, "the value stays within the field's length");
  for (const char c : value) {
    const auto byte = static_cast<std::uint8_t>(c);
    FUZZ_CHECK(IsAcceptedCharacter(byte) || default_text.find(c) != std::string::npos,
               "the value holds only the default's characters and accepted keys");
  }
  if (fits_on_row) {
    FUZZ_CHECK(WhereY() == kFieldRow, "the cursor stays on the field's row");
    FUZZ_CHECK(WhereX() >= column && WhereX() <= column + static_cast<int>(bound),
               "the cursor stays inside the field");
    const Screen& after = TheScreen();
    for (int row = 2; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const bool in_field =
            row == kFieldRow + 1 && col >= column && col <= column + static_cast<int>(bound);
        if (in_field) continue;
        FUZZ_CHECK(CellAt(after, col, row) == CellAt(before, col, row),
                   "nothing outside the field changes on the screen");
      }
    }
  }
  return 0;
}
