// Terminal bytes to DOS keys. A terminal sends the cursor and function keys as escape
// sequences (the common xterm, vt and Linux console forms are built in; the terminal's
// terminfo key entries are added at run time), umlauts as UTF-8 and Backspace as 127 or
// 8. The decoder keeps the bytes of an incomplete sequence until more arrive; the caller
// decides, after a short timeout, that a lone ESC was the Esc key (`flush`).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/dos_key.h"

namespace telkaro {

struct KeyDecoder {
  std::vector<std::pair<std::string, DosKey>> sequences;  // added entries (terminfo)
  std::string pending;                                    // an incomplete sequence
};

// Adds a sequence that the terminal sends for `key`; ignored unless it starts with ESC.
void AddKeySequence(KeyDecoder& decoder, std::string_view bytes, DosKey key);

// Decodes `bytes` after what is pending and appends the keys. Unknown sequences and
// characters without a code page 437 form are dropped. With `flush`, whatever is still
// incomplete at the end is given up: a lone ESC becomes the Esc key, a cut UTF-8
// character is dropped. Control-C comes out as the plain key 3.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, bool flush, std::vector<DosKey>& keys);

// True while an incomplete sequence waits for more bytes.
inline bool DecoderWaiting(const KeyDecoder& decoder) {
  return !decoder.pending.empty();
}

}  // namespace telkaro
