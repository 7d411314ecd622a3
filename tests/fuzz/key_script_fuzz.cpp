// Fuzz target: the key script reader (TELKARO_KEYS, keys piped on standard input) on
// arbitrary bytes.
//
// Checked: the reader either gives keys and no error, or no keys and a message that names
// a line of the script that exists; it never gives more keys than the script has bytes.
// The notation of the keys it gave, written out with KeyNotation, reads back to the same
// keys (where every key has a notation), and the same text read again gives the same answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/dos_key.h"
#include "platform/terminal/key_script.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<DosKey> keys;
  std::string error;
  const bool parsed = ParseKeyScript(text, keys, error);
  FUZZ_CHECK(keys.size() <= size, "at most one key per byte");

  std::vector<DosKey> again;
  std::string again_error;
  FUZZ_CHECK(ParseKeyScript(text, again, again_error) == parsed, "the same answer twice");
  FUZZ_CHECK(again == keys && again_error == error, "the same keys and message twice");

  if (!parsed) {
    FUZZ_CHECK(!error.empty() && error.rfind("line ", 0) == 0, "a message naming a line");
    std::size_t line_ends = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n'))) {
        ++line_ends;
      }
    }
    const std::size_t line = std::stoul(error.substr(5));
    FUZZ_CHECK(line >= 1 && line <= line_ends + 1, "the line named exists");
    return 0;
  }
  FUZZ_CHECK(error.empty(), "no message for a script that was read");

  std::string notation;
  for (const DosKey& key : keys) {
    const std::string one = KeyNotation(key);
    if (one.empty()) return 0;  // a key the notation cannot express (a NUL byte)
    notation += one;
  }
  std::vector<DosKey> back;
  std::string back_error;
  FUZZ_CHECK(ParseKeyScript(notation, back, back_error), "the notation reads back");
  FUZZ_CHECK(back == keys, "the notation reads back to the same keys");
  return 0;
}
