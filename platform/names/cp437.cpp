// Code page 437 tables and conversions.
#include "platform/names/cp437.h"

#include <array>

namespace telkaro {
namespace {

constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t UnicodeOfCp437(std::uint8_t byte) {
  if (byte < 0x20) return byte == 0 ? U' ' : kLowGlyphs[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHighGlyphs[byte - 0x80];
}

std::optional<std::uint8_t> Cp437OfUnicode(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  for (std::size_t i = 0; i < kHighGlyphs.size(); ++i) {
    if (kHighGlyphs[i] == character) return static_cast<std::uint8_t>(0x80 + i);
  }
  for (std::size_t i = 1; i < kLowGlyphs.size(); ++i) {
    if (kLowGlyphs[i] == character) return static_cast<std::uint8_t>(i);
  }
  if (character == 0x2302) return 0x7F;
  return std::nullopt;
}

Utf8Step DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  Utf8Step step;
  char32_t value = 0;
  if (lead < 0x80) {
    step.length = 1;
    step.character = lead;
    return step;
  }
  if ((lead & 0xE0) == 0xC0) {
    step.length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    step.length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    step.length = 4;
    value = lead & 0x07;
  } else {
    step.length = 1;  // a stray continuation byte or an invalid lead byte
    return step;
  }
  for (std::size_t i = 1; i < step.length; ++i) {
    if (i >= bytes.size()) {
      step.length = bytes.size();
      step.incomplete = true;
      return step;
    }
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      step.length = i;  // cut short by a byte that starts something else
      return step;
    }
    value = (value << 6) | (next & 0x3F);
  }
  step.character = value;
  return step;
}

std::string Cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // ASCII is the same byte in both: a run of it is taken over as it is.
    std::size_t ascii_end = pos;
    while (ascii_end < utf8.size() && static_cast<std::uint8_t>(utf8[ascii_end]) < 0x80) {
      ++ascii_end;
    }
    out.append(utf8.substr(pos, ascii_end - pos));
    pos = ascii_end;
    if (pos == utf8.size()) break;
    const Utf8Step step = DecodeUtf8(utf8.substr(pos));
    const auto byte = step.character ? Cp437OfUnicode(*step.character) : std::nullopt;
    out.push_back(static_cast<char>(byte.value_or('?')));
    pos += step.character ? step.length : 1;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Utf8OfCp437(std::string_view cp437, bool keep_controls) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (std::size_t pos = 0; pos < cp437.size(); ++pos) {
    // Printable ASCII is the same byte in both: a run of it is taken over as it is.
    std::size_t printable_end = pos;
    while (printable_end < cp437.size() && cp437[printable_end] >= 0x20 &&
           cp437[printable_end] < 0x7F) {
      ++printable_end;
    }
    out.append(cp437.substr(pos, printable_end - pos));
    pos = printable_end;
    if (pos == cp437.size()) break;
    const char ch = cp437[pos];
    const auto byte = static_cast<std::uint8_t>(ch);
    if (keep_controls && (byte < 0x20 || byte == 0x7F)) {
      out.push_back(ch);
    } else {
      AppendUtf8(out, UnicodeOfCp437(byte));
    }
  }
  return out;
}

}  // namespace telkaro
