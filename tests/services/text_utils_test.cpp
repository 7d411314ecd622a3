// Text functions: path trimming, the path list, the date texts.
#include "services/text_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/names/cp437.h"
#include "tests/services/service_test_support.h"

namespace telkaro {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(TrimPath, UpcasesAndTrims) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"    ", ""},
      {" c:\\box\\ ", "C:\\BOX"},
      {"C:\\", "C:"},
      {"c:\\box\\\\\\", "C:\\BOX"},
      {"  d:\\quvix", "D:\\QUVIX"},
      {"c:\\my box \\", "C:\\MY BOX "},  // blanks go before the backslashes
      {"\\", ""},
  };
  for (const TextCase& c : cases) {
    std::string path = c.input;
    TrimPath(path);
    EXPECT_EQ(path, c.expected) << '"' << c.input << '"';
  }
}

TEST(AppendToPathList, SemicolonsAndCase) {
  struct Case {
    std::string path_text, dir, expected;
  };
  const std::vector<Case> cases = {
      {"C:\\DOS", "c:\\arj", "C:\\DOS;C:\\ARJ;"},   {"", "C:\\ARJ", ";C:\\ARJ;"},
      {"C:\\DOS;", ";C:\\ARJ", "C:\\DOS;C:\\ARJ;"}, {"C:\\DOS", "C:\\ARJ;", "C:\\DOS;C:\\ARJ;"},
      {"path c:\\dos", "", "PATH C:\\DOS;"},
  };
  for (const Case& c : cases) {
    std::string path_text = c.path_text;
    AppendToPathList(c.dir, path_text);
    EXPECT_EQ(path_text, c.expected) << c.path_text << " + " << c.dir;
  }
}

TEST(ContainsText, IgnoresCase) {
  struct Case {
    std::string needle, haystack;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"PATH", "set path=c:\\dos", true},
      {"", "anything", true},
      {"", "", true},
      {"BOXPFAD", "SET BOXPFA=C:\\BOX", false},
      {Cp437("ÜBER"), Cp437("rem über"), true},
      {"longer than", "long", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContainsText(c.needle, c.haystack), c.expected) << c.needle << " in " << c.haystack;
  }
}

TEST(IsBlankAndStripSpaces, Blanks) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank("  x "));
  EXPECT_FALSE(IsBlank("\t"));
  std::string text = " SET  BOX = C:\\BOX ";
  StripSpaces(text);
  EXPECT_EQ(text, "SETBOX=C:\\BOX");
}

TEST(FormatDate, TwoDigitFields) {
  struct Case {
    unsigned year, month, day;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {2005, 12, 31, "31.12.05"}, {1995, 3, 7, "07.03.95"}, {2026, 1, 1, "01.01.26"},
      {5, 10, 9, "09.10.05"},     {99, 2, 28, "28.02.99"},  {0, 0, 0, "00.00.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDate(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month;
  }
}

TEST(DateText, FromTheFixedClock) {
  struct Case {
    std::string clock, date, time;
  };
  const std::vector<Case> cases = {
      {"2026-03-05T14:05:09", "05.03.26", "14:05.09"},
      {"1995-03-07T09:08:07", "07.03.95", "09:08.07"},
      {"2005-12-31T23:59:45", "31.12.05", "23:59.45"},
      {"2000-01-01T00:00:00", "01.01.00", "00:00.00"},
  };
  for (const Case& c : cases) {
    test::TempPc pc("C");
    test::StartAsInstaller(pc, "", c.clock);
    const DateTexts now = DateText();
    EXPECT_EQ(now.date, c.date) << c.clock;
    EXPECT_EQ(now.time, c.time) << c.clock;
  }
}

}  // namespace
}  // namespace telkaro
