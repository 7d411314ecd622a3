// The chess game configuration: the sysop's name split from the BBS user name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generators/generators.h"
#include "rundata/install_settings.h"
#include "tests/generators/generator_fixture.h"

namespace telkaro::test {
namespace {

class ChessConfigTest : public GeneratorTest {};

TEST_F(ChessConfigTest, UserNameIsSplitAtTheFirstBlank) {
  struct Case {
    const char* user_name;
    const char* first_name;
    const char* last_name;
  };
  const Case cases[] = {
      {"Jorba", "Jorba", ""},
      {"Anna Maria Muster", "Anna", "Maria Muster"},
      {" Tamo", "", "Tamo"},
      {"Hans  Wurst ", "Hans", " Wurst "},
  };
  for (const Case& c : cases) {
    StartPc("C", "C:\\BOX");
    settings_.SysopUserName = c.user_name;
    settings_.BoxName = "Test";
    settings_.TempPath = "E:";
    WriteChessConfig(settings_);
    const std::vector<std::string> lines = SplitCrLf(BoxFile("GAMES/VOVIDAV/VO-VIDAV.CFG"));
    ASSERT_EQ(lines.size(), 25u) << c.user_name;
    EXPECT_EQ(lines[0], "C:\\BOX\\GAMES\\VOVIDAV");
    EXPECT_EQ(lines[1], "C:\\BOX");
    EXPECT_EQ(lines[2], "E:");
    EXPECT_EQ(lines[3], c.first_name) << c.user_name;
    EXPECT_EQ(lines[4], c.last_name) << c.user_name;
    EXPECT_EQ(lines[5], "Test");
  }
}

}  // namespace
}  // namespace telkaro::test
