// The terminal key decoder: a table of added sequences, then the generic forms CSI
// (ESC [ parameters final), SS3 (ESC O letter) and the Linux console's ESC [ [ letter.
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/names/cp437.h"

namespace telkaro {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 32;  // longer "sequences" are garbage, dropped

// The outcome of looking at the front of the pending bytes.
struct Step {
  std::size_t length = 0;  // bytes consumed; 0 = incomplete, wait for more
  std::optional<DosKey> key;
};

std::optional<DosKey> KeyOfFinalLetter(char letter) {
  switch (letter) {
    case 'A':
      return Extended(kScanUp);
    case 'B':
      return Extended(kScanDown);
    case 'C':
      return Extended(kScanRight);
    case 'D':
      return Extended(kScanLeft);
    case 'H':
      return Extended(kScanHome);
    case 'F':
      return Extended(kScanEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Extended(static_cast<std::uint8_t>(kScanF1 + (letter - 'P')));
    default:
      return std::nullopt;
  }
}

std::optional<DosKey> KeyOfTildeNumber(int number) {
  switch (number) {
    case 1:
    case 7:
      return Extended(kScanHome);
    case 4:
    case 8:
      return Extended(kScanEnd);
    case 2:
      return Extended(kScanInsert);
    case 3:
      return Extended(kScanDel);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Extended(static_cast<std::uint8_t>(kScanF1 + (number - 11)));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Extended(static_cast<std::uint8_t>(kScanF1 + 5 + (number - 17)));
    default:
      return std::nullopt;
  }
}

// A key with the Control modifier of an xterm-style sequence (ESC [ 1 ; 5 S): Ctrl-F4 has
// a DOS key of its own; other keys are read as without the modifier.
std::optional<DosKey> WithModifier(std::optional<DosKey> key, int modifier) {
  const bool control = modifier > 1 && ((modifier - 1) & 4) != 0;
  if (control && key == Extended(kScanF1 + 3)) return Extended(kScanControlF4);
  return key;
}

// ESC [ parameters intermediates final; of the modifier parameter only Control counts.
Step DecodeCsi(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (bytes.size() < 4) return {};
    const char letter = bytes[3];
    Step step{4, std::nullopt};
    if (letter >= 'A' && letter <= 'E') {
      step.key = Extended(static_cast<std::uint8_t>(kScanF1 + (letter - 'A')));
    }
    return step;
  }
  std::size_t i = 2;
  int numbers[2] = {-1, -1};
  int parameter = 0;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
    if (bytes[i] >= '0' && bytes[i] <= '9') {
      if (parameter < 2) {
        int& number = numbers[parameter];
        number = std::min((number < 0 ? 0 : number * 10) + (bytes[i] - '0'), 999);
      }
    } else {
      ++parameter;  // ';' and the other parameter bytes end a number
    }
    ++i;
  }
  const int first_number = numbers[0];
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i >= bytes.size()) {
    return i >= kLongestSequence ? Step{bytes.size(), std::nullopt} : Step{};
  }
  const char final = bytes[i];
  if (final < 0x40 || final > 0x7E) return Step{i, std::nullopt};  // broken: drop it
  Step step{i + 1, std::nullopt};
  step.key = WithModifier(final == '~' ? KeyOfTildeNumber(first_number) : KeyOfFinalLetter(final),
                          numbers[1]);
  return step;
}

// ESC O letter (application cursor keys, F1-F4 of xterm).
Step DecodeSs3(std::string_view bytes) {
  if (bytes.size() < 3) return {};
  if (bytes[2] == 'M') return Step{3, Plain(kKeyEnter)};  // keypad Enter
  return Step{3, KeyOfFinalLetter(bytes[2])};
}

Step DecodeEscape(const KeyDecoder& decoder, std::string_view bytes) {
  // The added sequences first, longest match wins; a prefix of one means wait.
  std::size_t best = 0;
  std::optional<DosKey> best_key;
  bool prefix_of_added = false;
  for (const auto& [sequence, key] : decoder.sequences) {
    if (bytes.size() >= sequence.size()) {
      if (bytes.substr(0, sequence.size()) == sequence && sequence.size() > best) {
        best = sequence.size();
        best_key = key;
      }
    } else if (std::string_view(sequence).substr(0, bytes.size()) == bytes) {
      prefix_of_added = true;
    }
  }
  if (bytes.size() == 1) return {};
  Step generic{1, Plain(kKeyEsc)};  // ESC and some other key: Esc, then that key
  if (bytes[1] == '[') {
    generic = DecodeCsi(bytes);
  } else if (bytes[1] == 'O') {
    generic = DecodeSs3(bytes);
  }
  if (best > 0 && (generic.length == 0 || best >= generic.length)) return Step{best, best_key};
  if (generic.length == 0 || (prefix_of_added && best == 0)) return {};
  return generic;
}

Step DecodeUtf8Key(std::string_view bytes) {
  const Utf8Step utf8 = DecodeUtf8(bytes);
  if (utf8.incomplete) return {};  // wait for the rest of the character
  Step step{utf8.length, std::nullopt};
  if (!utf8.character) return step;  // invalid: drop it
  if (const auto byte = Cp437OfUnicode(*utf8.character); byte && *byte >= 0x80) {
    step.key = Plain(*byte);
  }
  return step;
}

Step DecodeOne(const KeyDecoder& decoder, std::string_view bytes) {
  const auto byte = static_cast<std::uint8_t>(bytes[0]);
  if (byte == kEsc) return DecodeEscape(decoder, bytes);
  if (byte >= 0x80) return DecodeUtf8Key(bytes);
  if (byte == 0x7F) return Step{1, Plain(kKeyBackspace)};
  if (byte == '\n') return Step{1, Plain(kKeyEnter)};
  if (byte == 0) return Step{1, std::nullopt};  // Control-Space and the like
  return Step{1, Plain(byte)};
}

}  // namespace

void AddKeySequence(KeyDecoder& decoder, std::string_view bytes, DosKey key) {
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != kEsc) return;
  decoder.sequences.emplace_back(std::string(bytes), key);
}

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, bool flush,
                std::vector<DosKey>& keys) {
  decoder.pending.append(bytes);
  std::string_view rest = decoder.pending;
  while (!rest.empty()) {
    Step step = DecodeOne(decoder, rest);
    if (step.length == 0) {
      if (!flush) break;
      // Given up waiting: a lone ESC is the Esc key, a cut character is dropped.
      step = static_cast<std::uint8_t>(rest[0]) == kEsc ? Step{1, Plain(kKeyEsc)}
                                                        : Step{1, std::nullopt};
    }
    if (step.key) keys.push_back(*step.key);
    rest.remove_prefix(step.length);
  }
  decoder.pending = std::string(rest);
}

}  // namespace telkaro
