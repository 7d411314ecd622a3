// The demo distribution built from distribution/demo-dist: its parts bring every file the
// installation moves, unpacks or describes, its inner archives unpack as the installation
// unpacks them, its programs are stand-ins; and make-demo-pc.sh lays out the three kinds
// of demo PC from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "services/descramble.h"
#include "tests/support/temp_pc.h"
#include "tests/support/tool_run.h"

namespace telkaro::test {
namespace {
namespace fs = std::filesystem;

// Builds the demo distribution into root/dist/disk and root/dist/download.
void BuildDemoDistribution(const fs::path& root) {
  const std::string source = (DistributionSource() / "demo-dist").string();
  ToolResult disk =
      RunTool(TELKARO_MKDIST_PROGRAM, {source, (root / "dist/disk").string()}, {}, root);
  ASSERT_EQ(disk.status, 0) << disk.err;
  ToolResult download =
      RunTool(TELKARO_MKDIST_PROGRAM,
              {source, (root / "dist/download").string(), "--archive", "QUVIX325.ZIP"}, {}, root);
  ASSERT_EQ(download.status, 0) << download.err;
  ToolResult diskettes =
      RunTool(TELKARO_MKDIST_PROGRAM, {source, (root / "dist/diskettes").string(), "--diskettes"},
              {}, root);
  ASSERT_EQ(diskettes.status, 0) << diskettes.err;
  ToolResult images =
      RunTool(TELKARO_MKDIST_PROGRAM,
              {source, (root / "dist/diskette-images").string(), "--diskette-images"}, {}, root);
  ASSERT_EQ(images.status, 0) << images.err;
}

TEST(DemoDistribution, BringsEveryFileTheInstallationUses) {
  TempPc pc("C");
  const fs::path root = pc.Folder('C').parent_path();
  ASSERT_NO_FATAL_FAILURE(BuildDemoDistribution(root));
  for (int n = 1; n <= 4; ++n) {
    std::string bytes = ReadHostFile(root / "dist/disk" / ("QVX325_" + std::to_string(n) + ".IDX"));
    for (std::size_t start = 0; start < bytes.size(); start += kScrambleBlockSize) {
      DescrambleBlock(reinterpret_cast<std::uint8_t*>(bytes.data() + start),
                      std::min(kScrambleBlockSize, bytes.size() - start));
    }
    const std::string part = "QVX325_" + std::to_string(n) + ".EXE";
    WriteHostFile(pc.Folder('C') / "BOX" / part, bytes);
    ToolResult run = RunInterpreter(pc, "C:\\BOX", "/C " + part + " -o >NUL");
    ASSERT_EQ(run.status, 0) << run.err;
    fs::remove(pc.Folder('C') / "BOX" / part);
  }
  for (const char* name :
       {"PKUNZIP.EXE",  "VOVE.EXE",     "MENU1.XXX",    "MENU8.XXX",   "MENU9.XXX",
        "TAMOCIAO.MEN", "NEWS.TX",      "SPERTEXT.TX",  "LOGO.ANS",    "EDITMEN.ZIP",
        "EDITMEN.DOC",  "CDMENUES.ZIP", "GSZ0202.ZIP",  "X00-202.ZIP", "RE-RIDOV.ARJ",
        "VO-VIDAV.ZIP", "MANUAL.DOC",   "WASISNEU.TXT", "FIDO.DOC",    "FDBATCH.ZIP",
        "BBS.EXE",      "TAMOBBS.EXE",  "ZTPOINT.EXE",  "WATCH.EXE",   "TOSS.EXE",
        "FILENEUE.EXE", "AREALIST.EXE", "ZMODF.EXE"}) {
    EXPECT_TRUE(pc.Exists('C', std::string("BOX/") + name)) << name;
  }
  EXPECT_NE(pc.Read('C', "BOX/MENU1.XXX").find("\r\n^\""), std::string::npos);
  EXPECT_NE(pc.Read('C', "BOX/MENU9.XXX").find("\r\n^\""), std::string::npos);

  // The unzip runs of the installation, as it makes them.
  for (const char* unzip : {"/C C:\\BOX\\PKUNZIP.EXE -o GSZ0202.ZIP GCOLORS.EXE GSZ.EXE >NUL",
                            "/C C:\\BOX\\PKUNZIP.EXE -o X00-202.ZIP X00.EXE XU.EXE X00.SYS >NUL"}) {
    ToolResult run = RunInterpreter(pc, "C:\\BOX", unzip);
    EXPECT_EQ(run.status, 0) << unzip << run.err;
  }
  for (const char* name : {"GCOLORS.EXE", "GSZ.EXE", "X00.EXE", "XU.EXE", "X00.SYS"}) {
    EXPECT_TRUE(pc.Exists('C', std::string("BOX/") + name)) << name;
  }
  EXPECT_TRUE(ReadZip(pc.Folder('C') / "BOX/CDMENUES.ZIP").contains("MENU1.XXX"));
  EXPECT_TRUE(ReadZip(pc.Folder('C') / "BOX/VO-VIDAV.ZIP").contains("VO-VIDAV.EXE"));
  EXPECT_FALSE(ReadZip(pc.Folder('C') / "BOX/EDITMEN.ZIP").empty());
  EXPECT_FALSE(ReadZip(pc.Folder('C') / "BOX/FDBATCH.ZIP").empty());

  // Every program of it runs as a stand-in that says what it is.
  for (const std::string& file : pc.Files('C')) {
    if (!file.ends_with(".EXE") || file == "BOX/PKUNZIP.EXE" || file == "BOX/VOVE.EXE") continue;
    ToolResult run = RunInterpreter(pc, "C:\\BOX", "/C " + file.substr(4));
    EXPECT_EQ(run.status, 0) << file << run.err;
    EXPECT_NE(run.out.find("stand-in"), std::string::npos) << file << run.out;
  }
}

TEST(DemoPc, LaysOutTheFourKindsOfInstallation) {
  TempPc pc("C");
  const fs::path root = pc.Folder('C').parent_path();
  ASSERT_NO_FATAL_FAILURE(BuildDemoDistribution(root));
  struct Case {
    const char* kind;
    const char* start;  // relative to the PC folder
    const char* args;
    const char* medium_file;
    const char* drive_entry;
  };
  const Case cases[] = {
      {.kind = "diskette",
       .start = "a",
       .args = "BATCH",
       .medium_file = "a/QVX325_1.IDX",
       .drive_entry = "A=%/a,ro;C=%/c;D=%/d,size=2M"},
      {.kind = "download",
       .start = "c/QUVIX",
       .args = "BATCH",
       .medium_file = "c/QUVIX/QUVIX325.ZIP",
       .drive_entry = "C=%/c;D=%/d,size=2M"},
      {.kind = "diskettes --folders",
       .start = "disk1",
       .args = "BATCH",
       .medium_file = "disk4/QVX325_4.IDX",
       .drive_entry = "A=%/disk1+%/disk2+%/disk3+%/disk4,ro;C=%/c;D=%/d,size=2M"},
      {.kind = "diskettes",
       .start = "",
       .args = "--start A:\\ BATCH",
       .medium_file = "disk4.img",
       .drive_entry = "A=%/disk1.img+%/disk2.img+%/disk3.img+%/disk4.img,ro;C=%/c;D=%/d,size=2M"},
      {.kind = "cd --folders",
       .start = "e",
       .args = "BATCH E:\\AREAS.LST",
       .medium_file = "e/DOS/UTIL/FILES.BBS",
       .drive_entry = "C=%/c;D=%/d,size=2M;E=%/e,ro,free=0"},
      {.kind = "cd",
       .start = "",
       .args = "--start E:\\ BATCH E:\\AREAS.LST",
       .medium_file = "cd.iso",
       .drive_entry = "C=%/c;D=%/d,size=2M;E=%/cd.iso,ro,free=0"},
  };
  for (const Case& c : cases) {
    const std::string kind = c.kind;
    const fs::path pc_folder = root / ("pc-" + std::to_string(&c - cases));
    std::vector<std::string> arguments = {(DistributionSource() / "make-demo-pc.sh").string(),
                                          pc_folder.string(), kind.substr(0, kind.find(' '))};
    if (kind.find(' ') != std::string::npos) arguments.push_back(kind.substr(kind.find(' ') + 1));
    ToolResult made =
        RunTool("/bin/bash", arguments, {{"TELKARO_DIST", (root / "dist").string()}}, root);
    ASSERT_EQ(made.status, 0) << c.kind << made.err;
    std::string drives = c.drive_entry;
    for (std::size_t at; (at = drives.find('%')) != std::string::npos;) {
      drives.replace(at, 1, pc_folder.string());
    }
    EXPECT_EQ(ReadHostFile(pc_folder / "drives"), drives + "\n") << c.kind;
    EXPECT_EQ(ReadHostFile(pc_folder / "start"),
              (*c.start ? pc_folder / c.start : pc_folder).string() + "\n")
        << c.kind;
    EXPECT_EQ(ReadHostFile(pc_folder / "args"), std::string(c.args) + "\n") << c.kind;
    EXPECT_TRUE(fs::exists(pc_folder / c.medium_file)) << c.kind;
    EXPECT_EQ(ReadHostFile(pc_folder / "c/AUTOEXEC.BAT").rfind("@ECHO OFF\r\n", 0), 0u) << c.kind;
  }
  // A folder that already holds something is not touched.
  ToolResult again = RunTool(
      "/bin/bash", {(DistributionSource() / "make-demo-pc.sh").string(), (root / "pc-0").string()},
      {{"TELKARO_DIST", (root / "dist").string()}}, root);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;
}

}  // namespace
}  // namespace telkaro::test
