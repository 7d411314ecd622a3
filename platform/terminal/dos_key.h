// One key as a DOS program reads it: an ordinary key is one code page 437 byte; an
// extended key (arrows, Home, End, Del, F1-F10, Ctrl-F4) is read as 0 followed by its scan code.
// Shared by the terminal key decoder, the key script parser and the key recorder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace telkaro {

struct DosKey {
  std::uint8_t code = 0;  // the character, or the scan code when `extended`
  bool extended = false;
  friend bool operator==(const DosKey&, const DosKey&) = default;
};

constexpr std::uint8_t kScanF1 = 59;  // F1..F10 are 59..68
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDel = 83;
// Ctrl-F4: taken by the platform itself (it puts the next medium of a set in).
constexpr std::uint8_t kScanControlF4 = 97;

constexpr std::uint8_t kKeyBackspace = 8;
constexpr std::uint8_t kKeyTab = 9;
constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyEsc = 27;
constexpr std::uint8_t kKeyControlC = 3;  // Control-Break

constexpr DosKey Extended(std::uint8_t scan) {
  return DosKey{scan, true};
}
constexpr DosKey Plain(std::uint8_t code) {
  return DosKey{code, false};
}

// The name of a key in the key script notation ("Left", "F10", "BS", ...), for keys that
// have one; the lookup goes both ways and ignores case.
std::optional<DosKey> KeyOfName(std::string_view name);
std::optional<std::string_view> NameOfKey(DosKey key);

}  // namespace telkaro
