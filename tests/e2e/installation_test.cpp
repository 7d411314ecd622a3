// Whole scripted installations of the demo distribution: from the diskette on A:, from
// an unpacked download in C:\QUVIX with QUVIX325.ZIP, and in CD mode from E: with an area
// list. Every file left on the demo PC is compared byte for byte (archives excepted, see
// IsBuildProduct): a copy of the distribution with its source in distribution/demo-dist, any other
// with expected/<kind>/files; TELKARO_E2E_UPDATE=1 rewrites the expected files from a run,
// for review before they are committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

bool Updating() {
  const char* update = std::getenv("TELKARO_E2E_UPDATE");
  return update != nullptr && std::string(update) == "1";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool Contains(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Archives and archive parts are built with the build's time stamps inside, so their
// bytes differ from build to build; the manifest still checks where they end up.
bool IsBuildProduct(const std::string& entry) {
  const std::string extension = entry.size() >= 4 ? entry.substr(entry.size() - 4) : "";
  return extension == ".ZIP" || extension == ".IDX";
}

// The files the installation copies unchanged from the distribution: "ENTRY SOURCE" lines,
// SOURCE below distribution/demo-dist. Only the files it writes itself lie in
// expected/<kind>/files.
std::vector<std::pair<std::string, std::string>> ReadCopies(const fs::path& list) {
  std::vector<std::pair<std::string, std::string>> copies;
  std::istringstream lines(ReadHostFile(list));
  for (std::string entry, source; lines >> entry >> source;) copies.emplace_back(entry, source);
  return copies;
}

// The source below distribution/demo-dist with exactly these bytes (one of the same file name
// first), or "" for a file the installation wrote itself.
std::string SourceOf(const fs::path& file) {
  const std::string bytes = ReadHostFile(file);
  if (bytes.empty()) return "";
  std::string found;
  const fs::path demo = TELKARO_DEMO_SOURCE;
  for (const fs::directory_entry& source : fs::recursive_directory_iterator(demo)) {
    if (!source.is_regular_file() || ReadHostFile(source.path()) != bytes) continue;
    const std::string name = source.path().lexically_relative(demo).string();
    if (found.empty() || source.path().filename() == file.filename()) found = name;
  }
  return found;
}

// Compares (or, when updating, records) the whole state of the demo PC.
void CompareWithExpected(const DemoPc& pc, const std::string& kind) {
  const fs::path expected = fs::path(TELKARO_E2E_EXPECTED) / kind;
  const std::vector<std::string> entries = pc.Entries();
  if (Updating()) {
    fs::remove_all(expected);
    WriteHostFile(expected / "manifest.txt", Joined(entries));
    std::string copies;
    for (const std::string& entry : entries) {
      if (entry.back() == '/' || IsBuildProduct(entry)) continue;
      const std::string source = SourceOf(pc.root() / entry);
      if (!source.empty()) {
        copies += entry + " " + source + "\n";
      } else {
        WriteHostFile(expected / "files" / entry, ReadHostFile(pc.root() / entry));
      }
    }
    WriteHostFile(expected / "copies.txt", copies);
    GTEST_SKIP() << "expected files of " << kind << " rewritten in " << expected;
  }
  EXPECT_EQ(Joined(entries), ReadHostFile(expected / "manifest.txt"));
  std::vector<std::string> copied;
  for (const auto& [entry, source] : ReadCopies(expected / "copies.txt")) {
    copied.push_back(entry);
    const fs::path installed = pc.root() / entry;
    const fs::path original = fs::path(TELKARO_DEMO_SOURCE) / source;
    ASSERT_TRUE(fs::is_regular_file(original)) << original;
    EXPECT_TRUE(fs::is_regular_file(installed) && ReadHostFile(installed) == ReadHostFile(original))
        << entry << " is missing or differs from its source " << original;
  }
  for (const std::string& entry : entries) {
    if (entry.back() == '/' || IsBuildProduct(entry) || Contains(copied, entry)) continue;
    const fs::path reference = expected / "files" / entry;
    EXPECT_TRUE(fs::is_regular_file(reference) &&
                ReadHostFile(pc.root() / entry) == ReadHostFile(reference))
        << entry << " differs from " << reference << " (or that is missing)";
  }
}

void ExpectEndState(const DemoPc& pc, const std::string& box) {
  const std::vector<std::string> entries = pc.Entries();
  EXPECT_FALSE(Contains(entries, box + "PKUNZIP.EXE"));
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    if (entry.rfind(box + "MENUES/", 0) == 0) {
      EXPECT_EQ(entry.find(".XXX"), std::string::npos);
    }
    // No descrambled archive part is left anywhere.
    if (entry.find("QVX325_") != std::string::npos) {
      EXPECT_NE(entry.find(".IDX"), std::string::npos);
    }
  }
  EXPECT_TRUE(Contains(entries, box + "DOCUMENT/AUTOEXEC.TXT"));
  EXPECT_FALSE(Contains(entries, box + "AUTOEXEC.TXT"));
  EXPECT_TRUE(Contains(entries, "c/AUTOEXEC.ALT"));
  EXPECT_TRUE(Contains(entries, "c/AUTOEXEC.BOX"));
  EXPECT_EQ(ReadHostFile(pc.root() / "c/AUTOEXEC.BAT"), ReadHostFile(pc.root() / "c/AUTOEXEC.BOX"));
}

void ExpectLastScreen(const DemoPc& pc, bool from_diskette) {
  const std::string dump = pc.ScreenDump();
  EXPECT_NE(dump.find(" --  Taste  --"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" Die Box können Sie dann einfach mit BOX starten!"), std::string::npos);
  const std::string remove =
      "Nehmen Sie die Diskette aus dem Laufwerk und drücken Sie eine beliebige Taste!";
  EXPECT_EQ(dump.find(remove) != std::string::npos, from_diskette);
  // Attributes of the last rows: the request to remove the diskette is light magenta on
  // black across the row, the key prompt keeps the colour in force (white on blue else).
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < dump.size();) {
    std::size_t end = dump.find('\n', start);
    lines.push_back(dump.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 51u);
  for (int row = 0; row < 25; ++row) {
    if (lines[row].rfind(" --  Taste  --", 0) == 0) {
      EXPECT_EQ(lines[26 + row].substr(0, 2), from_diskette ? "0D" : "1F");
    }
    if (lines[row].rfind("Nehmen Sie die Diskette", 0) == 0) {
      EXPECT_EQ(lines[26 + row], [] {
        std::string magenta;
        for (int column = 0; column < 80; ++column) magenta += "0D";
        return magenta;
      }());
    }
  }
}

TEST(Installation, FromTheDiskette) {
  DemoPc pc("diskette");
  const std::vector<std::string> medium_before = pc.Entries();
  ProcessResult result = pc.Install(DemoKeys("diskette"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  ExpectEndState(pc, "c/BOX/");
  ExpectLastScreen(pc, true);
  EXPECT_TRUE(Contains(pc.Entries(), "c/BOX/IBMDFUE/"));
  for (const std::string& entry : medium_before) {
    if (entry.rfind("a/", 0) == 0) {
      EXPECT_TRUE(Contains(pc.Entries(), entry)) << entry;
    }
  }
  CompareWithExpected(pc, "diskette");
}

// The drives from the demo PC's DOSBox configuration instead of TELKARO_DRIVES: the same
// installation, byte for byte, on the screen and on every drive. (In CD mode the CD-ROM
// drive of the configuration has no free space, unlike E=...,ro, so it is rightly not
// offered as a BBS disk there.)
TEST(Installation, DrivesFromADosboxConfigurationGiveTheSameInstallation) {
  for (const std::string kind : {"diskette", "download"}) {
    SCOPED_TRACE(kind);
    DemoPc by_map(kind);
    DemoPc by_conf(kind);
    const ProcessResult map_run = by_map.Install(DemoKeys(kind));
    const ProcessResult conf_run = by_conf.Install(
        DemoKeys(kind), {"--dosbox-conf", by_conf.DosboxConf().string()}, {{"TELKARO_DRIVES", ""}});
    ASSERT_EQ(map_run.exit_status, 3) << map_run.err;
    ASSERT_EQ(conf_run.exit_status, 3) << conf_run.err;
    EXPECT_EQ(conf_run.out, map_run.out);
    EXPECT_EQ(conf_run.err, map_run.err);
    EXPECT_EQ(by_conf.ScreenDump(), by_map.ScreenDump());
    ASSERT_EQ(by_conf.Entries(), by_map.Entries());
    for (const std::string& entry : by_map.Entries()) {
      if (entry.back() == '/') continue;
      EXPECT_TRUE(ReadHostFile(by_conf.root() / entry) == ReadHostFile(by_map.root() / entry))
          << entry;
    }
  }
}

TEST(Installation, FromAnUnpackedDownload) {
  DemoPc pc("download");
  ProcessResult result = pc.Install(DemoKeys("download"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  ExpectEndState(pc, "c/QUVIX/");
  ExpectLastScreen(pc, false);
  const std::vector<std::string> entries = pc.Entries();
  // The installer's own files and the archive parts are gone from the download; the
  // archive itself is offered for download by the BBS.
  for (const char* own : {"TELKARO.EXE", "DATEIEN.TXT", "B_INST.BAT", "INSTALL.BAT", "FILE_ID.DIZ",
                          "QVX325_1.IDX", "QVX325_4.IDX"}) {
    EXPECT_FALSE(Contains(entries, std::string("c/QUVIX/") + own)) << own;
  }
  EXPECT_TRUE(Contains(entries, "c/QUVIX/IBMDFUE/QUVIX325.ZIP"));
  CompareWithExpected(pc, "download");
}

TEST(Installation, InCdMode) {
  DemoPc pc("cd --folders");
  const std::vector<std::string> before = pc.Entries();
  ProcessResult result = pc.Install(DemoKeys("cd"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  ExpectEndState(pc, "c/QUVIX/");
  ExpectLastScreen(pc, false);
  const std::vector<std::string> entries = pc.Entries();
  EXPECT_FALSE(Contains(entries, "c/QUVIX/IBMDFUE/"));
  for (const char* kept : {"RE-RIDOV.ARJ", "GSZ0202.ZIP", "X00-202.ZIP"}) {
    EXPECT_TRUE(Contains(entries, std::string("c/QUVIX/") + kept)) << kept;
  }
  // The CD is left untouched.
  for (const std::string& entry : before) {
    if (entry.rfind("e/", 0) == 0) {
      EXPECT_TRUE(Contains(entries, entry)) << entry;
    }
  }
  EXPECT_NE(pc.ScreenDump().find(" CD-Menüs werden installiert..."), std::string::npos);
  EXPECT_TRUE(Contains(entries, "c/QUVIX/MENUES/CDROM.ANS"));
  CompareWithExpected(pc, "cd");
}

TEST(Installation, CdModeWithTheStandardMenus) {
  DemoPc pc("cd");
  ProcessResult result = pc.Install(DemoKeys("cd", "c"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  EXPECT_NE(pc.ScreenDump().find(" Normale Jorba-Menüs werden installiert..."), std::string::npos);
  // CDMENUES.ZIP stays packed: its CDROM.ANS is not in MENUES (with the CD menus it is).
  EXPECT_FALSE(Contains(pc.Entries(), "c/QUVIX/MENUES/CDROM.ANS"));
  EXPECT_TRUE(Contains(pc.Entries(), "c/QUVIX/MENUES/CDMENUES.ZIP"));
}

}  // namespace
}  // namespace telkaro::test

namespace telkaro::test {
namespace {

TEST(Installation, UnpackingProgressAndAutoexecOnScreen) {
  DemoPc pc("diskette");
  // Only the path answers: the run stops at the first sysop question (keys ran out).
  ProcessResult result = pc.Install("\n\n\n\n\n");
  ASSERT_EQ(result.exit_status, 4) << result.err;
  const std::string dump = pc.ScreenDump();
  // The label is padded to 31 characters, the part names and "Ok" start in column 34.
  const std::string progress = " Entpacke QUVIX v3.25 Dateien  : Ok";
  std::size_t at = dump.find(progress);
  ASSERT_NE(at, std::string::npos) << dump;
  EXPECT_EQ(at - (dump.rfind('\n', at) + 1), 0u);
  EXPECT_NE(dump.find(" Ändere Autoexec.bat... (alte AUTOEXEC.BAT ==> AUTOEXEC.ALT)"),
            std::string::npos);
  EXPECT_NE(dump.find(" Ihr Vorname                  : "), std::string::npos);
  // The transcript (standard output, a pipe) gives each rewrite of the progress row a line
  // of its own, and the status row's copy line stands apart from the question after it.
  EXPECT_NE(result.out.find("\n Entpacke QUVIX v3.25 Dateien  : QVX325_1.IDX\nQVX325_2.IDX\n"
                            "QVX325_3.IDX\nQVX325_4.IDX\nOk\n Ändere Autoexec.bat..."),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nKopiere C:\\AUTOEXEC.BAT nach C:\\AUTOEXEC.BOX\n Ihr Vorname"),
            std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace telkaro::test

namespace telkaro::test {
namespace {

TEST(Installation, CdModeKeepsTheMediumEvenWithTheArchive) {
  DemoPc pc("cd --folders");
  // The full archive beside the installer and a writable medium: still nothing goes.
  fs::copy_file(fs::path(TELKARO_DIST_DIR) / "download" / "QUVIX325.ZIP",
                pc.Drive('E') / "QUVIX325.ZIP");
  std::string drives = pc.drives();
  // E: is the last drive of the CD demo PC; writable now, too small for the BBS.
  drives.replace(drives.rfind(",ro"), 3, ",size=5M");
  pc.set_drives(drives);
  const std::vector<std::string> before = pc.Entries();
  ProcessResult result = pc.Install(DemoKeys("cd"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  const std::vector<std::string> after = pc.Entries();
  for (const std::string& entry : before) {
    if (entry.rfind("e/", 0) == 0) {
      EXPECT_TRUE(Contains(after, entry)) << entry;
    }
  }
  EXPECT_FALSE(Contains(after, "c/QUVIX/IBMDFUE/"));
}

}  // namespace
}  // namespace telkaro::test

namespace telkaro::test {
namespace {

TEST(Installation, DownloadWithTheLiteArchive) {
  DemoPc pc("download");
  const fs::path download = pc.Drive('C') / "QUVIX";
  fs::rename(download / "QUVIX325.ZIP", download / "QVX_LITE.ZIP");
  ProcessResult result = pc.Install(DemoKeys("download"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  const std::vector<std::string> entries = pc.Entries();
  EXPECT_TRUE(Contains(entries, "c/QUVIX/IBMDFUE/QVX_LITE.ZIP"));
  EXPECT_FALSE(Contains(entries, "c/QUVIX/IBMDFUE/QUVIX325.ZIP"));
  EXPECT_FALSE(Contains(entries, "c/QUVIX/INSTALL.BAT"));
  EXPECT_FALSE(Contains(entries, "c/QUVIX/QVX325_2.IDX"));
  // The lite archive gets the distribution archive's description: the area file is that of
  // the full download with the other (equally long) name.
  std::string area = ReadHostFile(fs::path(TELKARO_E2E_EXPECTED) / "download" / "files" / "c" /
                                  "QUVIX" / "FILEBASE" / "FB001001.BAS");
  const std::size_t name = area.find("QUVIX325.ZIP");
  ASSERT_NE(name, std::string::npos);
  area.replace(name, 12, "QVX_LITE.ZIP");
  EXPECT_TRUE(ReadHostFile(pc.Drive('C') / "QUVIX" / "FILEBASE" / "FB001001.BAS") == area);
}

}  // namespace
}  // namespace telkaro::test
