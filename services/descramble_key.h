// The key text and offset table of the archive-part scrambling, in one place for the
// installer's descrambling copy and the distribution builder's inverse.
//
// Byte i of a block (counted from 1) is shifted by the offset of key character
// ((i - 1) mod 30) + 1: letters A-Z use entries 1-26 of the table, the blank entry 27.
// Scrambling adds the offset, descrambling subtracts it, both modulo 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telkaro {

constexpr std::string_view kScrambleKey = "MODEM PFEIFT LEISE DURCH NACHT";

// Entries 1-26 belong to A-Z, entry 27 to the blank (stored here from index 0).
constexpr std::array<std::int16_t, 27> kScrambleOffsets = {
    37, -118, 201, -7,  144, -255, 62, 13,  -200, 99, -41,  176, 255, -93,
    28, -164, 111, -19, 233, -72,  5,  140, -231, 87, -126, 190, -58};

static_assert(kScrambleKey.size() == 30, "the key has 30 characters");

// The table index (1-27) of a key character.
constexpr int ScrambleIndexOf(char key_character) {
  return key_character == ' ' ? 27 : key_character - 'A' + 1;
}

constexpr bool ScrambleConstantsValid() {
  for (char c : kScrambleKey) {
    if (c != ' ' && (c < 'A' || c > 'Z')) return false;
  }
  for (std::int16_t offset : kScrambleOffsets) {
    if (offset < -255 || offset > 255) return false;
  }
  return true;
}
static_assert(ScrambleConstantsValid(), "key of A-Z and blank, offsets within -255..+255");

}  // namespace telkaro
