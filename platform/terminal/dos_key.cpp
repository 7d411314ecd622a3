// The table of key names used by key scripts and recordings.
#include "platform/terminal/dos_key.h"

#include <array>
#include <cctype>
#include <utility>

namespace telkaro {
namespace {

constexpr std::array<std::pair<std::string_view, DosKey>, 23> kNamedKeys = {{
    {"Left", Extended(kScanLeft)},
    {"Right", Extended(kScanRight)},
    {"Up", Extended(kScanUp)},
    {"Down", Extended(kScanDown)},
    {"Home", Extended(kScanHome)},
    {"End", Extended(kScanEnd)},
    {"Del", Extended(kScanDel)},
    {"Ins", Extended(kScanInsert)},
    {"BS", Plain(kKeyBackspace)},
    {"Esc", Plain(kKeyEsc)},
    {"Tab", Plain(kKeyTab)},
    {"Enter", Plain(kKeyEnter)},
    {"F1", Extended(kScanF1 + 0)},
    {"F2", Extended(kScanF1 + 1)},
    {"F3", Extended(kScanF1 + 2)},
    {"F4", Extended(kScanF1 + 3)},
    {"F5", Extended(kScanF1 + 4)},
    {"F6", Extended(kScanF1 + 5)},
    {"F7", Extended(kScanF1 + 6)},
    {"F8", Extended(kScanF1 + 7)},
    {"F9", Extended(kScanF1 + 8)},
    {"F10", Extended(kScanF1 + 9)},
    {"Ctrl-F4", Extended(kScanControlF4)},
}};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<DosKey> KeyOfName(std::string_view name) {
  for (const auto& [key_name, key] : kNamedKeys) {
    if (SameIgnoringCase(key_name, name)) return key;
  }
  return std::nullopt;
}

std::optional<std::string_view> NameOfKey(DosKey key) {
  for (const auto& [key_name, named] : kNamedKeys) {
    if (named == key) return key_name;
  }
  return std::nullopt;
}

}  // namespace telkaro
