// Code page 437 and UTF-8: the conversions of whole texts, where runs of plain ASCII meet
// umlauts, line graphics, control characters and broken UTF-8.
#include "platform/names/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace telkaro {
namespace {

TEST(Cp437, TextsFromUtf8) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"Größe",
       "Gr\x94\xE1"
       "e"},
      {"ÄÖÜ", "\x8E\x99\x9A"},
      {"╔═╗ x", "\xC9\xCD\xBB x"},
      {"5 € und ☺", "5 ? und \x01"},       // no € in the code page; ☺ is 01h
      {"tab\tend\r\n", "tab\tend\r\n"},    // controls stay what they are
      {"a\xC3", "a?"},                     // cut off at the end
      {"\xC3(b", "?(b"},                   // cut short by the next character
      {"x\x80y\xFFz", "x?y?z"},            // stray bytes
      {"\xE2\x94\x80\xE2\x94", "\xC4??"},  // a whole line graphic; one cut off, byte by byte
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437, TextsToUtf8) {
  struct Case {
    std::string cp437;
    bool keep_controls;
    std::string utf8;
  };
  const Case cases[] = {
      {"", false, ""},
      {"plain text", false, "plain text"},
      {"Gr\x94\xE1"
       "e",
       false, "Größe"},
      {std::string("A\x01\x00\x7F"
                   "B",
                   5),
       false, "A☺ ⌂B"},  // glyphs of the low bytes
      {"\r\nend\x84", false, "♪◙end\xC3\xA4"},
      {"\r\nend\x84\x7F", true, "\r\nend\xC3\xA4\x7F"},  // controls kept as they are
      {"\xC9\xCD\xBB", true, "╔═╗"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8OfCp437(c.cp437, c.keep_controls), c.utf8) << c.cp437;
}

TEST(Cp437, EveryByteButZeroComesBackFromItsGlyph) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string text = "a" + std::string(1, static_cast<char>(byte)) + "b";
    EXPECT_EQ(Cp437(Utf8OfCp437(text)), text) << byte;
  }
}

}  // namespace
}  // namespace telkaro
