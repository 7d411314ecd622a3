// Parser and writer of the key script notation (see key_script.h).
#include "platform/terminal/key_script.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/names/cp437.h"

namespace telkaro {
namespace {

constexpr std::size_t kLongestKeyName = 7;  // "Ctrl-F4"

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
                "<Ins> <BS> <Esc> <Tab> <Enter> <F1>..<F10> <Ctrl-F4>; write << for a literal <)";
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
    const Utf8Step step = DecodeUtf8(text.substr(pos));
    if (!step.character) {
      // Not UTF-8: a script written on DOS holds code page 437 bytes as they are.
      keys.push_back(Plain(byte));
      ++pos;
      continue;
    }
    const auto character = step.character;
    pos += step.length;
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
