// The DOS name rules every part of the program shares: which names and masks are valid,
// upper-casing, mask matching and the folding of "." and "..".
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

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

TEST(DosNames, FoldedPathDropsDotsAndEmptyComponents) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"C:\\BOX\\..", "C:\\"},
      {"C:\\.", "C:\\"},
      {"C:\\..\\..\\BOX", "C:\\BOX"},  // ".." at the root stays there
      {"C:\\A\\.\\B\\..\\\\C", "C:\\A\\C"},
      {"C:BOX\\..\\X", "C:X"},  // a relative path stays relative
      {"C:..", "C:"},
      {"..\\BOX", "BOX"},
      {"C:\\...", "C:\\..."},  // not a dot component
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldedPath(c.path), c.expected) << c.path;
  EXPECT_EQ(DosPathComponents("\\A\\\\B\\"), (std::vector<std::string_view>{"A", "B"}));
}

}  // namespace
}  // namespace telkaro
