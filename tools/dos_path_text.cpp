// DOS name and path text rules of the host tools (see dos_path_text.h).
#include "tools/dos_path_text.h"

#include <cstdint>

namespace telkaro::tools {
namespace {

std::uint8_t UpperByte(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  if (c == 0x84) return 0x8E;  // a umlaut
  if (c == 0x94) return 0x99;  // o umlaut
  if (c == 0x81) return 0x9A;  // u umlaut
  return c;
}

bool IsNameCharacter(std::uint8_t c) {
  if (c <= 32 || c == 0x7F) return false;
  constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// The 11-character blank-padded form of a name or a mask ('*' fills its part with '?').
std::string PaddedForm(std::string_view text) {
  std::string result(11, ' ');
  std::size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  auto fill = [&](std::string_view part, std::size_t start, std::size_t width) {
    for (std::size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) result[start + j] = '?';
        return;
      }
      result[start + i] = static_cast<char>(UpperByte(static_cast<std::uint8_t>(part[i])));
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return result;
}

std::size_t LastSeparator(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  if (slash != std::string_view::npos) return slash + 1;
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

}  // namespace

std::string UpperDos(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(UpperByte(static_cast<std::uint8_t>(c)));
  return result;
}

bool IsDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base) {
    if (!IsNameCharacter(static_cast<std::uint8_t>(c))) return false;
  }
  for (char c : ext) {
    if (!IsNameCharacter(static_cast<std::uint8_t>(c))) return false;
  }
  return true;
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool MatchesMask(std::string_view mask, std::string_view name) {
  std::string padded_mask = PaddedForm(mask);
  std::string padded_name = PaddedForm(name);
  for (std::size_t i = 0; i < 11; ++i) {
    if (padded_mask[i] != '?' && padded_mask[i] != padded_name[i]) return false;
  }
  return true;
}

std::string DirectoryPart(std::string_view path) {
  return std::string(path.substr(0, LastSeparator(path)));
}

std::string NamePart(std::string_view path) {
  return std::string(path.substr(LastSeparator(path)));
}

std::string ExtensionOf(std::string_view path) {
  std::string name = NamePart(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return UpperDos(name.substr(dot + 1));
}

std::string WithoutExtension(std::string_view path) {
  std::size_t start = LastSeparator(path);
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string(path);
  return std::string(path.substr(0, dot));
}

}  // namespace telkaro::tools
