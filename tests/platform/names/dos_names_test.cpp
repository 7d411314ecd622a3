// The DOS name rules every part of the program shares: which names and masks are valid,
// upper-casing and mask matching.
#include "platform/names/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/names/cp437.h"

namespace telkaro {
namespace {

TEST(DosNames, ValidNamesAndMasks) {
  struct Case {
    std::string text;
    bool name;
    bool mask;
  };
  std::vector<Case> cases = {
      {"A", true, true},
      {"EIGHTCHR.EXT", true, true},
      {"$QVXTEST.$$$", true, true},
      {"A-B_C~1", true, true},
      {"!#%&'()@.^`{", true, true},
      {Cp437("MÄRZ.ÜBR"), true, true},  // code page 437 letters above 7Fh
      {Cp437("STRAßE"), true, true},
      {"NINECHARS", false, false},
      {"NAME.EXTN", false, false},
      {"A.B.C", false, false},
      {".EXT", false, false},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      // A blank or DEL is no name character, as for DOS: not inside, not at either end.
      {"A B", false, false},
      {" A", false, false},
      {"A ", false, false},
      {"A.B C", false, false},
      {"A\x7F", false, false},
      {"\x7F.TXT", false, false},
      {std::string("A\x01"), false, false},
      {"A\x1F", false, false},
      // A trailing dot: no extension in a directory entry, but "no extension" in a mask.
      {"NAME.", false, true},
      {"*.", false, true},
      {"*.*", false, true},
      {"MENU?.ME", false, true},
      {"*.EXTN", false, false},
      {"A* B", false, false},
  };
  for (const char c : std::string("\"+,/:;<=>[\\]|")) {
    cases.push_back({std::string("A") + c + "B", false, false});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDosName(c.text), c.name) << '"' << c.text << '"';
    EXPECT_EQ(IsValidDosMask(c.text), c.mask) << '"' << c.text << '"';
  }
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected =
        byte > ' ' && byte != 0x7F &&
        std::string("\"*+,./:;<=>?[\\]|").find(static_cast<char>(byte)) == std::string::npos;
    EXPECT_EQ(IsDosNameCharacter(static_cast<std::uint8_t>(byte)), expected) << byte;
  }
}

TEST(DosNames, DeviceNames) {
  for (const char* device : {"NUL", "con", "Aux.Txt", "COM4.X", "lpt3", "CLOCK$"}) {
    EXPECT_TRUE(IsDosDeviceName(device)) << device;
  }
  for (const char* name : {"COM5", "NULL.TXT", "LPT", "CON1", "XNUL"}) {
    EXPECT_FALSE(IsDosDeviceName(name)) << name;
  }
}

// The listing's one pass answers as the separate rules: valid, no device, upper-cased.
TEST(DosNames, VisibleNameIsTheValidNonDeviceNameUpcased) {
  std::vector<std::string> names = {"a",
                                    "readme.txt",
                                    "README.TXT",
                                    "EIGHTCHR.EXT",
                                    "eightchr.ext1",
                                    "NINECHARS",
                                    "A.B.C",
                                    ".EXT",
                                    "NAME.",
                                    "A B",
                                    "",
                                    ".",
                                    "..",
                                    "con",
                                    "Con.Txt",
                                    "COM4.X",
                                    "COM5",
                                    "lpt3",
                                    "CLOCK$",
                                    "clock$.d",
                                    "NULL",
                                    "XNUL",
                                    "prn.",
                                    "aux.b.c",
                                    "abcdefgh.ij",
                                    "ABCDEFGHI.J",
                                    "A.BCDE",
                                    "~1$.@@@",
                                    "a*.txt",
                                    "a?.txt",
                                    Cp437("märz.übr"),
                                    Cp437("STRAße"),
                                    Cp437("äöü.äöü"),
                                    Cp437("éàç")};
  // Every byte at the start, inside and at the end of a name part and an extension.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string c(1, static_cast<char>(byte));
    for (const std::string& name : {c, "A" + c + "B", "AB" + c, "A." + c, c + "CON"}) {
      names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    char upper[13];
    std::fill(std::begin(upper), std::end(upper), '#');
    bool as_written = false;
    const std::size_t length = VisibleDosName(name, upper, as_written);
    const bool visible = IsValidDosName(name) && !IsDosDeviceName(UpcasedGerman(name));
    ASSERT_EQ(length, visible ? name.size() : 0) << '"' << name << '"';
    if (visible) {
      EXPECT_EQ(std::string(upper, length), UpcasedGerman(name)) << name;
      EXPECT_EQ(std::string(upper + length, sizeof upper - length),
                std::string(sizeof upper - length, '\0'))
          << name;
      EXPECT_EQ(as_written, UpcasedGerman(name) == name) << name;
    }
    // The pass over a name as read gives the same answer, or leaves a name with a byte
    // above 7Fh to VisibleDosName.
    char ascii_upper[13];
    bool ascii_as_written = false;
    const std::size_t ascii_length =
        VisibleAsciiDosName(name.c_str(), ascii_upper, ascii_as_written);
    if (ascii_length == kNotPrintableAscii) {
      EXPECT_TRUE(std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; })) << name;
      continue;
    }
    ASSERT_EQ(ascii_length, length) << '"' << name << '"';
    if (visible) {
      EXPECT_EQ(std::string(ascii_upper, sizeof ascii_upper), std::string(upper, sizeof upper));
      EXPECT_EQ(ascii_as_written, as_written) << name;
    }
  }
}

TEST(DosNames, UpcasingTouchesLettersAndUmlautsOnly) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"c:\\box\\menues", "C:\\BOX\\MENUES"},
      {"Zahl 09 @[`{", "ZAHL 09 @[`{"},
      {Cp437("äöü ÄÖÜ"), Cp437("ÄÖÜ ÄÖÜ")},
      {Cp437("straße"), Cp437("STRAßE")},  // ß stays
      {Cp437("éàç"), Cp437("éàç")},        // other accented letters stay
  };
  for (const Case& c : cases) EXPECT_EQ(UpcasedGerman(c.text), c.expected) << c.text;
}

TEST(DosNames, MaskMatching) {
  struct Case {
    std::string mask, name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "A.B", true},
      {"*", "README", true},
      {"*", "A.B", false},  // "*" alone leaves the extension blank
      {"*.", "README", true},
      {"*.", "A.TXT", false},
      {"*.ME", "menu1.me", true},  // case is ignored
      {"MENU?.ME", "MENU1.ME", true},
      {"MENU?.ME", "MENU.ME", true},  // ? also matches the end of its part
      {"MENU?.ME", "MENU12.ME", false},
      {"A*B.TXT", "AXYZ.TXT", true},  // * fills the rest of its part
      {"F*.B?", "FILE.BAS", false},
      {Cp437("ä*"), Cp437("ÄPFEL"), true},
      {"NAME.", "NAME", true},
      {"X.TXT", "Y.TXT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosMask(c.mask, c.name), c.matches) << c.mask << " ~ " << c.name;
  }
  EXPECT_EQ(FcbForm("."), ".          ");
  EXPECT_EQ(FcbForm(".."), "..         ");
  EXPECT_EQ(FcbForm("A*.?"), "A????????  ");
}

}  // namespace
}  // namespace telkaro
