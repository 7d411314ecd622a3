// DOS file name rules and find-mask matching.
#include "platform/names/dos_names.h"

#include <cstring>

namespace telkaro {

namespace {

constexpr const char* kRefusedCharacters = "\"*+,/:;<=>?[\\]|";

constexpr std::uint8_t UpcasedCharacter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 132:
      return 142;  // a-diaeresis
    case 148:
      return 153;  // o-diaeresis
    case 129:
      return 154;  // u-diaeresis
    default:
      return c;
  }
}

// A blank would end the name on a command line; DEL is no character of a name either.
constexpr bool AllowedInName(std::uint8_t c) {
  if (c <= ' ' || c == 0x7F || c == '.') return false;
  for (const char* refused = kRefusedCharacters; *refused != '\0'; ++refused) {
    if (c == static_cast<std::uint8_t>(*refused)) return false;
  }
  return true;
}

// The two rules per byte, looked up: every listed host name goes through them. `listed`
// joins them for the listing's pass: the upper-case byte of a name character, else 0;
// `listed_ascii` the same for printable ASCII only.
struct CharacterTables {
  std::uint8_t upper[256] = {};
  bool in_name[256] = {};
  std::uint8_t listed[256] = {};
  std::uint8_t listed_ascii[256] = {};
  constexpr CharacterTables() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = UpcasedCharacter(static_cast<std::uint8_t>(c));
      in_name[c] = AllowedInName(static_cast<std::uint8_t>(c));
      listed[c] = in_name[c] ? upper[c] : 0;
      listed_ascii[c] = c < 0x80 ? listed[c] : 0;
    }
  }
};
constexpr CharacterTables kCharacters;
static_assert(kCharacters.listed[0] == 0 && kCharacters.listed[static_cast<int>('.')] == 0);

std::uint8_t UpcaseDosCharacter(std::uint8_t c) {
  return kCharacters.upper[c];
}

// The 8.3 shape of `length` characters with a dot at `dot` (npos: none) whose other
// characters are allowed: 1-8 before the dot, at most 3 after it; a mask admits an empty
// extension.
bool FitsShape(std::size_t length, std::size_t dot, bool mask) {
  const std::size_t base = dot == std::string_view::npos ? length : dot;
  const std::size_t extension = dot == std::string_view::npos ? 0 : length - dot - 1;
  if (base == 0 || base > 8 || extension > 3) return false;  // also "", "." and ".."
  return dot == std::string_view::npos || extension > 0 || mask;
}

// Checks an 8.3 shape in one pass; a mask admits * and ? and an empty extension.
bool IsValidShape(std::string_view name, bool mask) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    if (byte == '.') {
      if (dot != std::string_view::npos) return false;  // a second dot
      dot = i;
      continue;
    }
    if (mask && (byte == '*' || byte == '?')) continue;
    if (!kCharacters.in_name[byte]) return false;
  }
  return FitsShape(name.size(), dot, mask);
}

// True when the upper-case name part `base` is a device's.
bool IsDeviceBase(std::string_view base) {
  static constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const std::string_view device : kDevices) {
    if (base == device) return true;
  }
  return false;
}

}  // namespace

bool IsDosNameCharacter(std::uint8_t character) {
  return kCharacters.in_name[character];
}

bool IsValidDosName(std::string_view name) {
  return IsValidShape(name, false);
}

bool IsValidDosMask(std::string_view mask) {
  return IsValidShape(mask, true);
}

bool IsDosDeviceName(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('.'));
  char upper[8];
  if (base.size() > sizeof upper) return false;  // longer than any device name
  for (std::size_t i = 0; i < base.size(); ++i) {
    upper[i] = static_cast<char>(UpcaseDosCharacter(static_cast<std::uint8_t>(base[i])));
  }
  return IsDeviceBase({upper, base.size()});
}

namespace {

// The end of VisibleDosName once the `length` characters are in `upper` (zeroed before).
std::size_t FinishVisible(std::size_t length, std::size_t dot, char (&upper)[13]) {
  if (!FitsShape(length, dot, false)) return 0;
  return IsDeviceBase({upper, dot == std::string_view::npos ? length : dot}) ? 0 : length;
}

}  // namespace

std::size_t VisibleDosName(std::string_view name, char (&upper)[13], bool& as_written) {
  if (name.size() > 12) return 0;
  std::memset(upper, 0, sizeof upper);
  std::size_t dot = std::string_view::npos;
  bool changed = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    const std::uint8_t listed = kCharacters.listed[byte];
    if (listed == 0) {
      if (byte != '.' || dot != std::string_view::npos) return 0;
      dot = i;
    }
    upper[i] = static_cast<char>(listed == 0 ? byte : listed);
    changed |= listed != 0 && listed != byte;
  }
  as_written = !changed;
  return FinishVisible(name.size(), dot, upper);
}

std::size_t VisibleAsciiDosName(const char* name, char (&upper)[13], bool& as_written) {
  std::memset(upper, 0, sizeof upper);
  std::size_t dot = std::string_view::npos;
  unsigned changed = 0;
  std::size_t i = 0;
  for (;; ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    const std::uint8_t listed = kCharacters.listed_ascii[byte];
    if (listed != 0) {
      if (i == 12) return 0;  // longer than any 8.3 name, whatever follows
      upper[i] = static_cast<char>(listed);
      changed |= listed ^ byte;
      continue;
    }
    if (byte == '\0') break;
    if (byte >= 0x80) return kNotPrintableAscii;
    // A control character or one DOS refuses stays refused in code page 437.
    if (byte != '.' || dot != std::string_view::npos || i == 12) return 0;
    dot = i;
    upper[i] = '.';
  }
  as_written = changed == 0;
  return FinishVisible(i, dot, upper);
}

bool HasWildcards(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

void UpcaseGerman(std::string& text) {
  for (char& c : text) c = static_cast<char>(UpcaseDosCharacter(static_cast<std::uint8_t>(c)));
}

std::string UpcasedGerman(std::string_view text) {
  std::string upper(text);
  UpcaseGerman(upper);
  return upper;
}

std::string FcbForm(std::string_view name) {
  std::string form(11, ' ');
  if (name == "." || name == "..") {
    form.replace(0, name.size(), name);
    return form;
  }
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  const auto fill = [&form](std::string_view part, std::size_t start, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) form[start + j] = '?';
        return;
      }
      form[start + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(extension, 8, 3);
  return form;
}

bool FcbMatches(std::string_view fcb_mask, std::string_view fcb_name) {
  if (fcb_mask.size() != 11 || fcb_name.size() != 11) return false;
  for (std::size_t i = 0; i < 11; ++i) {
    if (fcb_mask[i] == '?') continue;
    if (UpcaseDosCharacter(static_cast<std::uint8_t>(fcb_mask[i])) !=
        UpcaseDosCharacter(static_cast<std::uint8_t>(fcb_name[i])))
      return false;
  }
  return true;
}

bool MatchesDosMask(std::string_view mask, std::string_view name) {
  return FcbMatches(FcbForm(mask), FcbForm(name));
}

}  // namespace telkaro
