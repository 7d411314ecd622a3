// The distribution builder: its parts round-trip (descrambled, run as self-extracting
// parts by the interpreter, the source files come out unchanged), its medium files and
// full archive, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "services/descramble.h"
#include "tests/support/temp_pc.h"
#include "tests/support/tool_run.h"

namespace telkaro::test {
namespace {
namespace fs = std::filesystem;

std::string Descrambled(std::string bytes) {
  for (std::size_t start = 0; start < bytes.size(); start += kScrambleBlockSize) {
    std::size_t count = std::min(kScrambleBlockSize, bytes.size() - start);
    DescrambleBlock(reinterpret_cast<std::uint8_t*>(bytes.data() + start), count);
  }
  return bytes;
}

std::string RandomBytes(std::size_t count) {
  std::mt19937 generator(7);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

ToolResult Mkdist(const std::vector<std::string>& arguments, const fs::path& folder) {
  return RunTool(TELKARO_MKDIST_PROGRAM, arguments, {}, folder);
}

TEST(Mkdist, PartsRoundTripThroughTheInterpreter) {
  TempPc pc("C");
  const fs::path root = pc.Folder('C').parent_path();
  const fs::path src = root / "src";
  const fs::path out = root / "out";
  const std::map<std::string, std::string> files = {
      {"PKUNZIP.EXE", ReadHostFile(DistributionSource() / "demo-dist/PKUNZIP.EXE")},
      {"BIG.DAT", RandomBytes(100'000)},
      {"ODD.DAT", RandomBytes(8193)},
      {"EMPTY.TXT", ""},
      {"MENU1.XXX", "^\"NEWS.TXT\"\r\n"},
      {"VOVE.EXE", ReadHostFile(DistributionSource() / "demo-dist/VOVE.EXE")},
  };
  for (const auto& [name, content] : files) WriteHostFile(src / name, content);
  WriteHostFile(src / "INNER.ZIP/A.TXT", "a");
  WriteHostFile(src / "INNER.ZIP/SUB/B.TXT", "b");

  ToolResult built = Mkdist({src.string(), out.string(), "--archive", "QVX_LITE.ZIP"}, root);
  ASSERT_EQ(built.status, 0) << built.err;

  std::map<std::string, int> part_of;
  for (int n = 1; n <= 4; ++n) {
    const std::string part = "QVX325_" + std::to_string(n);
    const std::string scrambled = ReadHostFile(out / (part + ".IDX"));
    EXPECT_NE(scrambled.substr(0, 2), "PK") << part << " is not scrambled";
    WriteHostFile(pc.Folder('C') / "BOX" / (part + ".EXE"), Descrambled(scrambled));
    for (const auto& member : ReadZip(pc.Folder('C') / "BOX" / (part + ".EXE"))) {
      EXPECT_FALSE(part_of.contains(member.first)) << member.first << " in two parts";
      part_of[member.first] = n;
    }
    ToolResult run = RunInterpreter(pc, "C:\\BOX", "/C " + part + ".EXE -o >NUL");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    fs::remove(pc.Folder('C') / "BOX" / (part + ".EXE"));
  }
  EXPECT_EQ(part_of["PKUNZIP.EXE"], 1);
  EXPECT_EQ(part_of.size(), files.size() + 1);
  for (const auto& [name, content] : files) {
    EXPECT_EQ(pc.Read('C', "BOX/" + name), content) << name;
  }
  EXPECT_EQ(ReadZip(pc.Folder('C') / "BOX/INNER.ZIP"),
            (std::map<std::string, std::string>{{"A.TXT", "a"}, {"SUB/B.TXT", "b"}}));

  // The medium files, and the full archive holding exactly them and the parts.
  EXPECT_NE(ReadHostFile(out / "INSTALL.BAT").find("\r\nTELKARO BATCH %1\r\n"), std::string::npos);
  EXPECT_EQ(ReadHostFile(out / "TELKARO.EXE").rfind("TELKARO STAND-IN: program\r\n", 0), 0u);
  EXPECT_NE(ReadHostFile(out / "DATEIEN.TXT").find("  PKUNZIP.EXE"), std::string::npos);
  std::map<std::string, std::string> medium;
  for (const char* name :
       {"QVX325_1.IDX", "QVX325_2.IDX", "QVX325_3.IDX", "QVX325_4.IDX", "INSTALL.BAT",
        "FILE_ID.DIZ", "DATEIEN.TXT", "B_INST.BAT", "TELKARO.EXE"}) {
    medium[name] = ReadHostFile(out / name);
  }
  EXPECT_EQ(ReadZip(out / "QVX_LITE.ZIP"), medium);
  EXPECT_EQ(FilesBelow(out).size(), medium.size() + 1);  // no work files left behind
}

// As diskettes: the first holds the medium's files and part 1, each other one part; the
// parts are those of the single medium.
TEST(Mkdist, LaysTheMediumOutAsDiskettes) {
  TempPc pc("C");
  const fs::path root = pc.Folder('C').parent_path();
  WriteHostFile(root / "src/PKUNZIP.EXE",
                ReadHostFile(DistributionSource() / "demo-dist/PKUNZIP.EXE"));
  WriteHostFile(root / "src/BIG.DAT", RandomBytes(50'000));
  WriteHostFile(root / "src/SMALL.DAT", RandomBytes(3000));
  WriteHostFile(root / "src/TINY.TXT", "tiny");
  WriteHostFile(root / "src/MENU1.XXX", "menu");
  ASSERT_EQ(Mkdist({(root / "src").string(), (root / "one").string()}, root).status, 0);
  ToolResult built =
      Mkdist({(root / "src").string(), (root / "set").string(), "--diskettes"}, root);
  ASSERT_EQ(built.status, 0) << built.err;
  std::vector<std::string> layout = FilesBelow(root / "set");
  std::sort(layout.begin(), layout.end());
  EXPECT_EQ(layout, (std::vector<std::string>{
                        "DISK1/B_INST.BAT", "DISK1/DATEIEN.TXT", "DISK1/FILE_ID.DIZ",
                        "DISK1/INSTALL.BAT", "DISK1/QVX325_1.IDX", "DISK1/TELKARO.EXE",
                        "DISK2/QVX325_2.IDX", "DISK3/QVX325_3.IDX", "DISK4/QVX325_4.IDX"}));
  for (int n = 1; n <= 4; ++n) {
    const std::string part = "QVX325_" + std::to_string(n) + ".IDX";
    const auto members = [&](const fs::path& scrambled) {
      WriteHostFile(root / "part.zip", Descrambled(ReadHostFile(scrambled)));
      return ReadZip(root / "part.zip");
    };
    EXPECT_EQ(members(root / "set" / ("DISK" + std::to_string(n)) / part),
              members(root / "one" / part))
        << part;
  }
}

TEST(Mkdist, RefusesSourcesTheInstallerCouldNotUse) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> extra_arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{{"GSZ.EXE", "x"}}, {}, 1, "holds no PKUNZIP.EXE"},
      {{{"PKUNZIP.EXE", "x"}, {"toolongname.txt", "x"}}, {}, 1, "not a DOS 8.3 name"},
      {{{"PKUNZIP.EXE", "x"}, {"DOCS/A.TXT", "x"}}, {}, 1, "only folders named *.ZIP"},
      {{{"PKUNZIP.EXE", "x"}, {"IN.ZIP/long-name.text", "x"}}, {}, 1, "not a DOS 8.3 name"},
      {{{"PKUNZIP.EXE", "x"}}, {"--archive", "OTHER.ZIP"}, 1, "QUVIX325.ZIP or QVX_LITE.ZIP"},
      {{{"PKUNZIP.EXE", "x"}}, {"--archiv", "QUVIX325.ZIP"}, 2, "usage"},
      {{{"PKUNZIP.EXE", "x"}}, {"--diskettes", "--archive", "QUVIX325.ZIP"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    TempPc pc("C");
    const fs::path root = pc.Folder('C').parent_path();
    for (const auto& [name, content] : c.files) WriteHostFile(root / "src" / name, content);
    std::vector<std::string> arguments = {(root / "src").string(), (root / "out").string()};
    arguments.insert(arguments.end(), c.extra_arguments.begin(), c.extra_arguments.end());
    ToolResult result = Mkdist(arguments, root);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace telkaro::test
