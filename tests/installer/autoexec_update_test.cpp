// Phase 3: the new AUTOEXEC.BAT built from the old one, the kept copies, AUTOEXEC.TXT,
// the question for a missing file and the bounded repetition on a write-protected drive.
#include "installer/autoexec_update.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/installation_run.h"
#include "platform/names/cp437.h"
#include "platform/terminal/screen.h"
#include "rundata/install_settings.h"
#include "tests/installer/installer_fixture.h"
#include "tests/support/run_checks.h"
#include "tests/support/temp_pc.h"

namespace {

// Set by a test: the host refuses to rename a file named AUTOEXEC.NEU; counts the tries.
bool refuse_renaming_the_new_file = false;
int refused_renames = 0;

}  // namespace

// The host's rename, taken in place of the C library's for this test program, so that a
// test can have the host refuse one particular rename.
extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto host_rename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  if (refuse_renaming_the_new_file && std::string_view(from).ends_with("AUTOEXEC.NEU")) {
    ++refused_renames;
    errno = EACCES;
    return -1;
  }
  return host_rename(from_dir, from, to_dir, to, flags);
}

namespace telkaro::test {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The whole expected file: the fixed head with the paths, then `middle`, then the frame and an
// empty line. The values D: for BOXTEMP and BOXMENU match those of SetPaths, so the two must be
// changed together.
std::string NewAutoexec(const std::string& box, const std::vector<std::string>& middle) {
  std::vector<std::string> lines = {
      "@ECHO OFF",          "ECHO QUVIX v3.25 installed  " + std::string(kMakerNotice),
      "SET BOXPFAD=" + box, "SET BOXPROG=" + box,
      "SET BOXTEMP=D:",     "SET BOXMENU=D:",
      "SET BOXTRANS=A:",    "SET DSZLOG=" + box + "\\GSZ_LOG.99"};
  lines.insert(lines.end(), middle.begin(), middle.end());
  lines.push_back("ECHO  -----------------------------------------------------");
  lines.push_back("ECHO  ----    Starten Sie die QUVIX einfach mit BOX    ----");
  lines.push_back("ECHO  -----------------------------------------------------");
  lines.push_back("");
  return Lines(lines);
}

// The screen row (1-based) that begins with `text` (code page 437), 0 when none does.
int RowOf(const std::string& text) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (RowText(row).starts_with(text)) return row;
  }
  // 0 cannot be mistaken for a hit, as rows count from 1. With several hits the topmost row is
  // returned.
  return 0;
}

// Fresh settings of a run that has come to the update, and the console as at start.
InstallSettings SetPaths(const std::string& box, const std::string& arj, const std::string& zip) {
  // Needed before every run, also a second one on the same PC: screen text from an earlier run
  // would mislead the searches, and UpdateAutoexec can change AutoexecDir in the settings.
  ResetConsoleState();
  InstallSettings settings;
  settings.BoxPath = box;
  settings.TempPath = "D:";
  settings.MenuPath = "D:";
  settings.ArjPath = arj;
  settings.ZipPath = zip;
  settings.AutoexecDir = "C:";
  settings.MakerNotice = Cp437(kMakerNotice);
  return settings;
}

// One old file with the packer paths and the part of the new file that depends on them.
struct AutoexecCase {
  const char* name;
  std::string old_file;
  const char* arj;
  const char* zip;
  std::vector<std::string> middle;  // the carried-over lines and the PATH line
};

// Each old line is dropped, carried over or treated as a path line. Any remaining line that
// mentions PATH counts as a path line, even a REM: it is upper-cased and gets the packer
// directories. When there is none, a PATH line with the root of the BBS drive is added after the
// carried-over lines.
TEST(AutoexecUpdate, TableOfOldLines) {
  InstallSettings settings;
  const std::vector<AutoexecCase> cases = {
      {.name = "earlier settings dropped, REM path upper-cased",
       .old_file = "set boxpfad = d:\\old\r\n@echo off\r\nECHO OFF\r\nREM path to tools\r\n",
       .arj = "C:\\ARJ",
       .zip = "C:\\PKZ",
       .middle = {"ECHO OFF", "REM PATH TO TOOLS;C:\\ARJ;C:\\PKZ;"}},
      {.name = "packer already in PATH",
       .old_file = "PATH C:\\DOS;C:\\ARJ\r\n",
       .arj = "C:\\ARJ",
       .zip = "C:\\PKZ",
       .middle = {"PATH C:\\DOS;C:\\ARJ;C:\\PKZ;"}},
      {.name = "empty ArjPath never appended",
       .old_file = "path c:\\dos\r\n",
       .arj = "",
       .zip = "C:\\PKZ",
       .middle = {"PATH C:\\DOS;C:\\PKZ;"}},
      {.name = "no PATH line, no packers",
       .old_file = "REM nothing\r\n",
       .arj = "",
       .zip = "",
       .middle = {"REM nothing", "PATH C:\\;"}},
      {.name = "equal packer paths",
       .old_file = "REM x\r\n",
       .arj = "C:\\TOOLS",
       .zip = "C:\\TOOLS",
       .middle = {"REM x", "PATH C:\\;C:\\TOOLS;"}},
      {.name = "blank lines dropped",
       .old_file = "\r\n   \r\nREM x\r\n\r\n",
       .arj = "C:\\ARJ",
       .zip = "C:\\PKZ",
       .middle = {"REM x", "PATH C:\\;C:\\ARJ;C:\\PKZ;"}},
      {.name = "old frame and echo line dropped",
       .old_file = "@ECHO OFF\r\nECHO QUVIX v3.25 installed  x\r\nECHO  ----    Starten\r\n"
                   "ECHO ---- x\r\nREM SERIAL.CFG\r\nSET DSZLOG=C:\\X\r\nSET BOXTRANS=A:\r\nSET "
                   "BOXPROG=C:\\Y\r\n"
                   "SET BOXMENU=D:\r\nSET BOXTEMP=D:\r\nPROMPT $P$G\r\n",
       .arj = "C:\\ARJ",
       .zip = "C:\\PKZ",
       .middle = {"PROMPT $P$G", "PATH C:\\;C:\\ARJ;C:\\PKZ;"}},
      {.name = "LF line ends, no final line end",
       .old_file = "REM a\nPATH C:\\DOS\nREM b",
       .arj = "C:\\ARJ",
       .zip = "C:\\PKZ",
       .middle = {"REM a", "PATH C:\\DOS;C:\\ARJ;C:\\PKZ;", "REM b"}},
      {.name = "Ctrl-Z ends the text, NUL bytes kept",
       .old_file = std::string("REM \0x\r\nREM b\x1Arest\r\n", 20),
       .arj = "C:\\ARJ",
       .zip = "C:\\PKZ",
       .middle = {std::string("REM \0x", 6), "REM b", "PATH C:\\;C:\\ARJ;C:\\PKZ;"}},
      {.name = "line over 255 characters cut",
       .old_file = "REM " + std::string(300, 'X') + "\r\nREM next\r\n",
       .arj = "C:\\ARJ",
       .zip = "C:\\PKZ",
       .middle = {"REM " + std::string(251, 'X'), "REM next", "PATH C:\\;C:\\ARJ;C:\\PKZ;"}},
  };
  for (const AutoexecCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempPc pc("C,size=40M;D,size=1M");
    pc.Write('C', "AUTOEXEC.BAT", c.old_file);
    pc.Write('C', "QUVIX/README", "");
    pc.Start({.parameters = {"BATCH"}});
    settings = SetPaths("C:\\QUVIX", c.arj, c.zip);
    // No value means that UpdateAutoexec returned and the run goes on; an exit code here would
    // mean that the run had ended.
    ASSERT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), std::nullopt);
    std::string expected = NewAutoexec("C:\\QUVIX", c.middle);
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), expected);
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BOX"), expected);
    // The kept copy is the old file byte for byte, including what the new one drops, such as blank
    // lines or the text after Ctrl-Z.
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.ALT"), c.old_file);
    // AUTOEXEC.NEU is only the name under which the new file is built; after the last rename
    // nothing of it may remain.
    EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.NEU"));
  }
}

TEST(AutoexecUpdate, NetworkTemplate) {
  InstallSettings settings;
  TempPc pc("C,size=40M;D,size=1M");
  pc.Write('C', "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  pc.Write('C', "QUVIX/README", "");
  pc.Start({.parameters = {"BATCH"}});
  // Both passes use the same PC, so the second also shows that an existing AUTOEXEC.TXT is
  // replaced and not extended.
  for (bool equal : {false, true}) {
    SCOPED_TRACE(equal);
    // With equal packer paths the directory must stand only once in the PATH line.
    settings = SetPaths("C:\\QUVIX", "C:\\ARJ", equal ? "C:\\ARJ" : "C:\\PKZ");
    ASSERT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), std::nullopt);
    EXPECT_EQ(pc.Read('C', "QUVIX/AUTOEXEC.TXT"),
              Lines({"REM Das MUSS unbedingt in die Autoexec.bat jedes Rechners!",
                     "REM Dabei ist BOXTEMP ein Ram-Laufwerk fuer alle Rechner",
                     "REM und BOXMENU ein Ram-Laufwerk local bei jedem einzelnen", "",
                     equal ? "PATH = C:\\ARJ;" : "PATH = C:\\ARJ;C:\\PKZ;",
                     "SET BOXPFAD=C:\\QUVIX  ; der Pfad zum Programm",
                     "SET BOXPROG=C:\\QUVIX  ; der Pfad zu localen Programm-Dateien (EXE+OVR)",
                     "SET BOXTEMP=D:  ; ein gemeinsames RAM-LWK (Server)",
                     "SET BOXMENU=D:  ; fuer jeden Rechner eins", "",
                     "REM SET BOXTRANS=C:\\COPY wenn hier nix steht, dann werden",
                     "REM Filetransfers von einer LOCALEN Line nach A: geleitet",
                     "REM ansonsten in das angegebene Verzeichnis"}));
  }
}

TEST(AutoexecUpdate, SecondRunLeavesOneSetOfLines) {
  InstallSettings settings;
  // A BBS path that mentions PATH makes the earlier run's SET lines mention it too; they
  // are still dropped, while the user's own lines that mention PATH get the packers.
  struct SecondRunCase {
    const char* box;
    std::string old_file;
    std::vector<std::string> middle;
  };
  const std::vector<SecondRunCase> cases = {
      {"C:\\QUVIX", "@echo off\r\nPROMPT $P$G\r\n", {"PROMPT $P$G", "PATH C:\\;C:\\ARJ;C:\\PKZ;"}},
      {"E:\\XPATH", "@echo off\r\nPROMPT $P$G\r\n", {"PROMPT $P$G", "PATH E:\\;C:\\ARJ;C:\\PKZ;"}},
      {"C:\\PATHS",
       "PATH C:\\DOS\r\nREM path to tools\r\n",
       {"PATH C:\\DOS;C:\\ARJ;C:\\PKZ;", "REM PATH TO TOOLS;C:\\ARJ;C:\\PKZ;"}},
      {"D:\\MYPATH", "REM x\r\n", {"REM x", "PATH D:\\;C:\\ARJ;C:\\PKZ;"}},
  };
  for (const SecondRunCase& c : cases) {
    SCOPED_TRACE(c.box);
    TempPc pc("C,size=40M;D,size=1M;E,size=40M");
    pc.Write('C', "AUTOEXEC.BAT", c.old_file);
    // Splits the path into its drive letter and the folder after "C:\", so that the BBS directory
    // exists on its own drive.
    pc.Write(c.box[0], std::string(c.box + 3) + "/README", "");
    pc.Start({.parameters = {"BATCH"}});
    settings = SetPaths(c.box, "C:\\ARJ", "C:\\PKZ");
    ASSERT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), std::nullopt);
    const std::string first = pc.Read('C', "AUTOEXEC.BAT");
    EXPECT_EQ(first, NewAutoexec(c.box, c.middle));
    // The second run reads the file that the first one wrote, with the settings set up again as at
    // the start.
    settings = SetPaths(c.box, "C:\\ARJ", "C:\\PKZ");
    ASSERT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), std::nullopt);
    // The added lines are dropped and written anew, and the packers already in the PATH line are
    // not added twice, so the result does not change.
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), first);
    // The kept copy is now the result of the first run; the user's original file is no longer in
    // it.
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.ALT"), first);
  }
}

TEST(AutoexecUpdate, MissingFileIsAskedFor) {
  InstallSettings settings;
  TempPc pc("C,size=40M;D,size=40M");
  // C:, where the search begins, has no AUTOEXEC.BAT, so the question must come.
  pc.Write('D', "AUTOEXEC.BAT", "REM on d\r\n");
  pc.Write('C', "QUVIX/README", "");
  // First a directory without the file again (asked once more), then d: (upper-cased).
  pc.Start({.keys = "\n<BS><BS>d:\\\n", .parameters = {"BATCH"}});
  settings = SetPaths("C:\\QUVIX", "C:\\ARJ", "C:\\PKZ");
  ASSERT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), std::nullopt);
  // The answer is stored in capitals and without its final backslash.
  EXPECT_EQ(settings.AutoexecDir, "D:");
  std::string screen = ScreenText();
  std::size_t first = screen.find(" Wo ist die AUTOEXEC.BAT: C:");
  ASSERT_NE(first, std::string::npos) << screen;
  // The search starts behind the first question, so the screen must show two questions, one after
  // the other.
  EXPECT_NE(screen.find(" Wo ist die AUTOEXEC.BAT: d:\\", first + 1), std::string::npos);
  // The added PATH line names C:\, the drive of the BBS, although the AUTOEXEC.BAT lies on D:.
  EXPECT_EQ(pc.Read('D', "AUTOEXEC.BAT"),
            NewAutoexec("C:\\QUVIX", {"REM on d", "PATH C:\\;C:\\ARJ;C:\\PKZ;"}));
  EXPECT_TRUE(pc.Exists('D', "AUTOEXEC.BOX"));
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.BAT"));
}

TEST(AutoexecUpdate, WriteProtectedStartUpDriveIsBounded) {
  InstallSettings settings;
  const std::string old_file = "PATH C:\\DOS\r\n";
  {
    // Without an answer the run cannot go on: it ends when the keys run out (exit 4),
    // it does not try for ever.
    TempPc pc("C,ro,size=40M;D,size=40M");
    // The test can put the file there although the drive is write-protected for the PC.
    pc.Write('C', "AUTOEXEC.BAT", old_file);
    pc.Write('D', "QUVIX/README", "");
    pc.Start({.parameters = {"BATCH"}});
    // The BBS is on D:, so the protected C: is the only reason for a failure.
    settings = SetPaths("D:\\QUVIX", "C:\\ARJ", "C:\\PKZ");
    EXPECT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), 4);
    std::string screen = ScreenText();
    // The message fits its row; the question follows on the next.
    const std::string message =
        Cp437(" Die AUTOEXEC.BAT in C: kann nicht geändert werden (schreibgeschützt/voll?)!");
    const int row = RowOf(message);
    // Stops here when the message is missing, since row 0 does not exist on the screen.
    ASSERT_GT(row, 0) << screen;
    EXPECT_EQ(RowText(row), message);
    // With the directory C: the message has 21 + 2 + 53 = 76 characters and stays below the 80 of
    // a row.
    EXPECT_LT(message.size(), 80U);
    EXPECT_EQ(RowOf(Cp437(" Wo ist die AUTOEXEC.BAT: C:")), row + 1);
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), old_file);
  }
  {
    // A directory too long for one row puts the rest of the sentence on the next.
    const std::string dir = "C:\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" +
                            std::string(8, 'F') + "\\" + std::string(8, 'G');
    TempPc pc("C,ro,size=40M;D,size=40M");
    pc.Write('C', "DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/AUTOEXEC.BAT", old_file);
    pc.Write('D', "QUVIX/README", "");
    pc.Start({.parameters = {"BATCH"}});
    settings = SetPaths("D:\\QUVIX", "C:\\ARJ", "C:\\PKZ");
    // Set after SetPaths, which would put C: back.
    settings.AutoexecDir = dir;
    EXPECT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), 4);
    // The start of the sentence has 21 characters and the directory 38, together 59. The remaining
    // 53 would make 112, too many for one row, so the break comes right after the directory.
    const int row = RowOf(" Die AUTOEXEC.BAT in " + dir);
    ASSERT_GT(row, 0) << ScreenText();
    EXPECT_EQ(RowText(row), " Die AUTOEXEC.BAT in " + dir);
    EXPECT_EQ(RowText(row + 1), Cp437(" kann nicht geändert werden (schreibgeschützt/voll?)!"));
  }
  {
    // Another directory is then accepted.
    TempPc pc("C,ro,size=40M;D,size=40M");
    pc.Write('C', "AUTOEXEC.BAT", old_file);
    pc.Write('D', "AUTOEXEC.BAT", old_file);
    pc.Write('D', "QUVIX/README", "");
    // The keys are used only when the first pass on C: has failed: two backspaces remove the
    // offered C:, then D: is typed.
    pc.Start({.keys = "<BS><BS>D:\n", .parameters = {"BATCH"}});
    settings = SetPaths("D:\\QUVIX", "C:\\ARJ", "C:\\PKZ");
    EXPECT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), std::nullopt);
    // The failed pass must not have changed the file on C:, even though the update then succeeds
    // on D:.
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), old_file);
    EXPECT_EQ(pc.Read('D', "AUTOEXEC.BAT"),
              NewAutoexec("D:\\QUVIX", {"PATH C:\\DOS;C:\\ARJ;C:\\PKZ;"}));
  }
}

TEST(AutoexecUpdate, OldCopyThatCannotBeReplaced) {
  InstallSettings settings;
  // A read-only AUTOEXEC.ALT cannot be deleted, so the old file cannot become the new
  // AUTOEXEC.ALT: the old AUTOEXEC.BAT stays in place and the update is not claimed.
  const std::string old_file = "PATH C:\\DOS\r\n";
  TempPc pc("C,size=40M;D,size=40M");
  pc.Write('C', "AUTOEXEC.BAT", old_file);
  pc.Write('C', "AUTOEXEC.ALT", "REM kept by the user\r\n");
  pc.Write('D', "QUVIX/README", "");
  // The right is taken away on the host, so this one file is read-only while the rest of the drive
  // can be written.
  std::filesystem::permissions(pc.Folder('C') / "AUTOEXEC.ALT", std::filesystem::perms::owner_read);
  pc.Start({.parameters = {"BATCH"}});
  settings = SetPaths("D:\\QUVIX", "C:\\ARJ", "C:\\PKZ");
  // The update fails and asks for another directory; as no keys are given, the run ends with 4.
  EXPECT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), 4);
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), old_file);
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.ALT"), "REM kept by the user\r\n");
  // The new file had been built when the renaming failed, so it has to be removed again.
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.NEU"));
  // AUTOEXEC.BOX is a copy of an update that succeeded and must not appear after a failed one.
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.BOX"));
  EXPECT_NE(ScreenText().find(" Die AUTOEXEC.BAT in C: kann nicht geändert werden"),
            std::string::npos);
}

TEST(AutoexecUpdate, NewFileThatCannotTakeItsName) {
  InstallSettings settings;
  // The old file has become AUTOEXEC.ALT, but the host refuses to rename AUTOEXEC.NEU to
  // AUTOEXEC.BAT: the old file gets its name back and the update is not claimed. The
  // failing rewrite is tried exactly three times before the cannot-change message.
  const std::string old_file = "PATH C:\\DOS\r\n";
  TempPc pc("C,size=40M;D,size=40M");
  pc.Write('C', "AUTOEXEC.BAT", old_file);
  pc.Write('D', "QUVIX/README", "");
  pc.Start({.parameters = {"BATCH"}});
  settings = SetPaths("D:\\QUVIX", "C:\\ARJ", "C:\\PKZ");
  refuse_renaming_the_new_file = true;
  refused_renames = 0;
  const std::optional<int> end = RunUntilEnd([&] { UpdateAutoexec(settings); });
  refuse_renaming_the_new_file = false;
  EXPECT_EQ(end, 4);
  EXPECT_EQ(refused_renames, 3);
  const int message = RowOf(Cp437(" Die AUTOEXEC.BAT in C: kann nicht geändert werden"));
  ASSERT_GT(message, 3) << ScreenText();
  int tries = 0;
  for (int row = 1; row < message; ++row) {
    tries += RowText(row).starts_with(Cp437(" Ändere Autoexec.bat..."));
  }
  EXPECT_EQ(tries, 3) << ScreenText();
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), old_file);
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.ALT"));
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.NEU"));
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.BOX"));
  EXPECT_NE(ScreenText().find(" Die AUTOEXEC.BAT in C: kann nicht geändert werden"),
            std::string::npos);
}

TEST(AutoexecUpdate, FullDiskKeepsTheOldFile) {
  InstallSettings settings;
  // The new file does not fit: the pass fails, nothing of the old file is lost.
  const std::string old_file = "REM " + std::string(200, 'x') + "\r\n";
  // The old line of 206 bytes is carried over into the new file, so that file needs more than the
  // 100 bytes that are free.
  TempPc pc("C,size=40M,free=100;D,size=40M");
  pc.Write('C', "AUTOEXEC.BAT", old_file);
  pc.Write('D', "QUVIX/README", "");
  pc.Start({.parameters = {"BATCH"}});
  settings = SetPaths("D:\\QUVIX", "C:\\ARJ", "C:\\PKZ");
  EXPECT_EQ(RunUntilEnd([&] { UpdateAutoexec(settings); }), 4);
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), old_file);
  // The old file is renamed only after the new one is complete, so a failure while writing leaves
  // no AUTOEXEC.ALT.
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.ALT"));
}

}  // namespace
}  // namespace telkaro::test
