// Parser and writer of the key script notation (see key_script.h).
#include "platform/key_script.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/cp437.h"

namespace telkaro {
namespace {

constexpr std::size_t kLongestKeyName = 5;  // "Enter"

// Decodes one UTF-8 character at `pos`; nullopt (pos unchanged) for a byte that does not
// start a valid sequence.
std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<std::uint8_t>(text[pos]);
  int extra = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (pos + extra >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  pos += extra + 1;
  return value;
}

}  // namespace

bool ParseKeyScript(std::string_view text, std::vector<DosKey>& keys, std::string& error) {
  keys.clear();
  int line = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[pos]);
    if (byte == '\r' || byte == '\n') {
      keys.push_back(Plain(kKeyEnter));
      pos += (byte == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
      ++line;
      continue;
    }
    if (byte == '<') {
      if (pos + 1 < text.size() && text[pos + 1] == '<') {
        keys.push_back(Plain('<'));
        pos += 2;
        continue;
      }
      const std::size_t close = text.find('>', pos + 1);
      const std::string_view name =
          close == std::string_view::npos || close - pos - 1 > kLongestKeyName
              ? std::string_view{}
              : text.substr(pos + 1, close - pos - 1);
      const auto key = KeyOfName(name);
      if (!key) {
        const std::string shown(text.substr(pos, std::min<std::size_t>(8, text.size() - pos)));
        error = "line " + std::to_string(line) + ": \"" + shown.substr(0, shown.find('\n')) +
                "\" is no key name (known: <Left> <Right> <Up> <Down> <Home> <End> <Del> "
                "<Ins> <BS> <Esc> <Tab> <Enter> <F1>..<F10>; write << for a literal <)";
        return false;
      }
      keys.push_back(*key);
      pos = close + 1;
      continue;
    }
    if (byte < 0x80) {
      keys.push_back(Plain(byte));
      ++pos;
      continue;
    }
    const auto character = DecodeUtf8At(text, pos);
    if (!character) {
      // Not UTF-8: a script written on DOS holds code page 437 bytes as they are.
      keys.push_back(Plain(byte));
      ++pos;
      continue;
    }
    const auto cp437 = Cp437OfUnicode(*character);
    if (!cp437) {
      char code_point[16];
      std::snprintf(code_point, sizeof code_point, "U+%04X", static_cast<unsigned>(*character));
      error = "line " + std::to_string(line) + ": the character " + code_point +
              " cannot be typed here (it has no code page 437 form)";
      return false;
    }
    keys.push_back(Plain(*cp437));
  }
  return true;
}

std::string KeyNotation(DosKey key) {
  if (key.extended) {
    const auto name = NameOfKey(key);
    return name ? "<" + std::string(*name) + ">" : std::string{};
  }
  switch (key.code) {
    case 0:
    case '\n':
      return {};
    case kKeyEnter:
      return "\n";
    case '<':
      return "<<";
    case kKeyBackspace:
      return "<BS>";
    case kKeyEsc:
      return "<Esc>";
    case kKeyTab:
      return "<Tab>";
    default:
      break;
  }
  if (key.code < 0x80) return std::string(1, static_cast<char>(key.code));
  std::string utf8;
  AppendUtf8(utf8, UnicodeOfCp437(key.code));
  return utf8;
}

}  // namespace telkaro
