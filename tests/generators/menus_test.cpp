// Menu sources from the templates: path lines get the menu directory, everything else is
// copied as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generators/generators.h"
#include "tests/generators/generator_fixture.h"

namespace telkaro::test {
namespace {

class MenusTest : public GeneratorTest {};

TEST_F(MenusTest, PathLinesGetTheMenuDirectory) {
  const std::string tail253(253, 'n');
  struct Case {
    const char* what;
    std::string template_text;
    std::vector<std::string> source_lines;
  };
  // Only a caret and a quotation mark at the very start of a line mark a path. A last line without
  // a line end gets one in the source.
  const Case cases[] = {
      {"empty template", "", {}},
      {"path line", "^\"NEWS.TXT\"\r\n", {"^\"C:\\BOX\\MENUES\\NEWS.TXT\""}},
      {"only the two characters", "^\"\r\n", {"^\"C:\\BOX\\MENUES\\"}},
      {"caret and another character", "^'NEWS.TXT'\r\n^^\"X\r\n", {"^'NEWS.TXT'", "^^\"X"}},
      {"blank before the caret", " ^\"NEWS.TXT\"\r\n", {" ^\"NEWS.TXT\""}},
      {"plain lines and a last line without line end",
       "Hauptmenue\r\n\r\n^\"A\"\r\nEnde",
       {"Hauptmenue", "", "^\"C:\\BOX\\MENUES\\A\"", "Ende"}},
      {"255 characters: the end is cut after the insertion",
       "^\"" + tail253 + "\r\n",
       {("^\"C:\\BOX\\MENUES\\" + tail253).substr(0, 255)}},
  };
  for (const Case& c : cases) {
    StartPc("C", "C:\\BOX");
    // The first template is the origin of two sources, MENU1.ME and MENU2.ME; the second gives
    // MENU9.ME.
    WriteBoxFile("MENUES/MENU1.XXX", c.template_text);
    WriteBoxFile("MENUES/MENU9.XXX", "^\"NINE\"\r\n");
    // If the old file were not cut, its end would remain behind the shorter new text.
    WriteBoxFile("MENUES/MENU2.ME", "an older source that is longer than the new one\r\n");
    EXPECT_EQ(ExitCodeOf([this] { PrepareMenus(settings_); }), -1) << c.what;
    EXPECT_EQ(BoxFile("MENUES/MENU1.ME"), CrLfLines(c.source_lines)) << c.what;
    EXPECT_EQ(BoxFile("MENUES/MENU2.ME"), CrLfLines(c.source_lines)) << c.what;
    EXPECT_EQ(BoxFile("MENUES/MENU9.ME"), CrLfLines({"^\"C:\\BOX\\MENUES\\NINE\""})) << c.what;
  }
}

TEST_F(MenusTest, MissingTemplateStopsTheRun) {
  StartPc("C", "C:\\BOX");
  // MENU9.XXX is the one left out, so the run stops after the first template has been worked
  // through.
  WriteBoxFile("MENUES/MENU1.XXX", "^\"ONE\"\r\n");
  EXPECT_EQ(ExitCodeOf([this] { PrepareMenus(settings_); }), 0);
  EXPECT_TRUE(ScreenShows("IO-Fehler !"));
  // The sources of the first template stay.
  EXPECT_EQ(BoxFile("MENUES/MENU1.ME"), CrLfLines({"^\"C:\\BOX\\MENUES\\ONE\""}));
  // Both sources of the first template are finished before the second template is needed.
  EXPECT_EQ(BoxFile("MENUES/MENU2.ME"), BoxFile("MENUES/MENU1.ME"));
}

}  // namespace
}  // namespace telkaro::test
