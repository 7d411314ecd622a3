// Code page 437, the character set of the DOS screen and of every file the installer
// writes. Program texts are kept as UTF-8 in the sources and turned into code page 437
// bytes with Cp437(); the terminal and the screen dump go the other way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telkaro {

// The Unicode character a code page 437 byte shows on screen (0x00-0x1F as the CP437
// glyphs, 0x7F as the house).
char32_t UnicodeOfCp437(std::uint8_t byte);
// The code page 437 byte of a Unicode character, if it has one.
std::optional<std::uint8_t> Cp437OfUnicode(char32_t character);

// UTF-8 text to code page 437 bytes. ASCII stays; characters without a code page 437 form
// become '?'.
std::string Cp437(std::string_view utf8);
// Code page 437 bytes to UTF-8 as shown on screen; control bytes 0x00-0x1F and 0x7F are
// kept as themselves when `keep_controls` is true (for transcripts), else shown as glyphs.
std::string Utf8OfCp437(std::string_view cp437, bool keep_controls = false);

// One UTF-8 character decoded from the front of `bytes` (which must not be empty).
struct Utf8Step {
  std::size_t length = 0;             // bytes it takes (or, when invalid, to drop)
  std::optional<char32_t> character;  // empty for an invalid or incomplete sequence
  bool incomplete = false;            // `bytes` ends inside a valid sequence
};
Utf8Step DecodeUtf8(std::string_view bytes);

// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(std::string& out, char32_t character);

}  // namespace telkaro
