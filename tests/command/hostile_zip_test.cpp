// ZIP archives whose member names would leave the current directory (or the drive): the
// name rules, and the whole archive refused with nothing written, both when it runs as a
// self-extracting part and when the unzip stand-in extracts it.
#include <gtest/gtest.h>

#include <string>

#include "command/zip_extract.h"
#include "tests/support/temp_pc.h"
#include "tests/support/tool_run.h"

namespace telkaro::test {
namespace {

TEST(MemberNames, BecomeDosPathsBelowTheCurrentDirectoryOrAreRefused) {
  struct Case {
    const char* zip_name;
    const char* dos_path;  // "" = refused
  };
  const Case cases[] = {
      {"MENU1.XXX", "MENU1.XXX"},
      {"gsz.exe", "GSZ.EXE"},
      {"SUB/NOTE.TXT", "SUB\\NOTE.TXT"},
      {"SUB\\NOTE.TXT", "SUB\\NOTE.TXT"},
      {"SUB/", "SUB"},
      {"../X.TXT", ""},
      {"..\\X.TXT", ""},
      {"SUB/../../X.TXT", ""},
      {"SUB/..", ""},
      {"/etc/x", ""},
      {"\\X.TXT", ""},
      {"C:\\X.TXT", ""},
      {"C:X.TXT", ""},
      {"./X.TXT", ""},
      {"SUB//X.TXT", ""},
      {"NUL", ""},
      {"CON.TXT", ""},
      {"WASISTNEU.TXT", ""},
      {"A B.TXT", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    bool is_directory = false;
    std::string reason;
    EXPECT_EQ(tools::SafeMemberPath(c.zip_name, is_directory, reason), c.dos_path) << c.zip_name;
    if (std::string(c.dos_path).empty()) {
      EXPECT_FALSE(reason.empty()) << c.zip_name;
    }
  }
}

class HostileZip : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileZip, IsRefusedAndWritesNothingAnywhere) {
  TempPc pc("C;D");
  pc.Write('C', "BOX/PKUNZIP.EXE", ReadHostFile(DistributionSource() / "demo-dist/PKUNZIP.EXE"));
  WriteZip(pc.Folder('C') / "BOX/SUB/EVIL.ZIP",
           {{"GOOD.TXT", "good"}, {GetParam(), "evil"}, {"LATER.TXT", "later"}});
  std::filesystem::copy_file(pc.Folder('C') / "BOX/SUB/EVIL.ZIP",
                             pc.Folder('C') / "BOX/SUB/QVX325_2.EXE");
  const std::filesystem::path root = pc.Folder('C').parent_path();
  const std::vector<std::string> before = FilesBelow(root);

  for (const char* command :
       {"/C QVX325_2.EXE -o >NUL", "/C C:\\BOX\\PKUNZIP.EXE -o EVIL.ZIP >NUL"}) {
    ToolResult result = RunInterpreter(pc, "C:\\BOX\\SUB", command);
    EXPECT_EQ(result.status, 1) << command;
    EXPECT_NE(result.err.find("refused: member"), std::string::npos) << command << result.err;
    EXPECT_NE(result.err.find("nothing was extracted"), std::string::npos) << result.err;
    EXPECT_EQ(FilesBelow(root), before) << command;
  }
  EXPECT_FALSE(std::filesystem::exists("/etc/x-telkaro"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileZip,
                         ::testing::Values("../X.TXT", "..\\X.TXT", "SUB/../../X.TXT",
                                           "/etc/x-telkaro", "\\X.TXT", "C:\\X.TXT", "D:X.TXT",
                                           "../../../X.TXT"));

}  // namespace
}  // namespace telkaro::test
