// The host command interpreter run as the installer runs it: the three kinds of child run
// (a self-extracting archive part, the unzip stand-in, the menu batch), ">NUL", and the
// refusal of everything it does not support.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "tests/support/bounded_run.h"
#include "tests/support/temp_pc.h"
#include "tests/support/tool_run.h"

namespace telkaro::test {
namespace {

std::string StandIn(const std::string& name) {
  return ReadHostFile(DistributionSource() / "demo-dist" / name);
}

TEST(SelfExtractingPart, UnpacksIntoTheCurrentDirectoryAndOverwritesWithO) {
  TempPc pc("C");
  pc.Write('C', "BOX/MENU1.XXX", "old menu\r\n");
  WriteZip(pc.Folder('C') / "BOX/QVX325_1.EXE",
           {{"PKUNZIP.EXE", "unzip"}, {"MENU1.XXX", "new menu\r\n"}, {"SUB/NOTE.TXT", "n"}});

  ToolResult shown = RunInterpreter(pc, "C:\\BOX", "/C QVX325_1.EXE -o");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Inflating: MENU1.XXX"), std::string::npos) << shown.out;
  EXPECT_EQ(pc.Read('C', "BOX/MENU1.XXX"), "new menu\r\n");
  EXPECT_EQ(pc.Read('C', "BOX/PKUNZIP.EXE"), "unzip");
  EXPECT_EQ(pc.Read('C', "BOX/SUB/NOTE.TXT"), "n");

  pc.Write('C', "BOX/MENU1.XXX", "changed\r\n");
  ToolResult quiet = RunInterpreter(pc, "C:\\BOX", "/C QVX325_1.EXE -o >NUL");
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(pc.Read('C', "BOX/MENU1.XXX"), "new menu\r\n");

  // Without -o an existing file is kept, and the user is told.
  pc.Write('C', "BOX/MENU1.XXX", "changed\r\n");
  ToolResult kept = RunInterpreter(pc, "C:\\BOX", "/C QVX325_1 >NUL");
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("MENU1.XXX exists"), std::string::npos) << kept.err;
  EXPECT_EQ(pc.Read('C', "BOX/MENU1.XXX"), "changed\r\n");
}

TEST(UnzipStandIn, ExtractsTheNamedMembersIntoTheCurrentDirectory) {
  TempPc pc("C");
  pc.Write('C', "BOX/PKUNZIP.EXE", StandIn("PKUNZIP.EXE"));
  WriteZip(pc.Folder('C') / "BOX/GSZ0202.ZIP",
           {{"GCOLORS.EXE", "colours"}, {"GSZ.EXE", "gsz"}, {"GSZ.DOC", "doc"}});
  pc.Write('C', "BOX/GSZ.EXE", "older gsz");

  ToolResult named = RunInterpreter(
      pc, "C:\\BOX", "/C C:\\BOX\\PKUNZIP.EXE -o GSZ0202.ZIP GCOLORS.EXE GSZ.EXE >NUL");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(pc.Read('C', "BOX/GCOLORS.EXE"), "colours");
  EXPECT_EQ(pc.Read('C', "BOX/GSZ.EXE"), "gsz");
  EXPECT_FALSE(pc.Exists('C', "BOX/GSZ.DOC"));

  // Without member names: everything, into the current directory (here a subdirectory).
  WriteZip(pc.Folder('C') / "BOX/GAMES/VOVIDAV/VO-VIDAV.ZIP",
           {{"VO-VIDAV.EXE", "chess"}, {"VO-VIDAV.CFG", "cfg"}});
  ToolResult all =
      RunInterpreter(pc, "C:\\BOX\\GAMES\\VOVIDAV", "/C C:\\BOX\\PKUNZIP.EXE -o VO-VIDAV.ZIP >NUL");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(pc.Read('C', "BOX/GAMES/VOVIDAV/VO-VIDAV.EXE"), "chess");
  EXPECT_EQ(pc.Read('C', "BOX/GAMES/VOVIDAV/VO-VIDAV.CFG"), "cfg");

  // A named member that is not in the archive is reported, the others are extracted.
  ToolResult missing =
      RunInterpreter(pc, "C:\\BOX", "/C C:\\BOX\\PKUNZIP.EXE -o GSZ0202 GSZ.DOC NOPE.EXE >NUL");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("NOPE.EXE is not in GSZ0202.ZIP"), std::string::npos) << missing.err;
  EXPECT_EQ(pc.Read('C', "BOX/GSZ.DOC"), "doc");
}

TEST(UnzipStandIn, FullDiskFailsLoudlyAndLeavesNoPartialFile) {
  TempPc pc("C,free=64K");
  pc.Write('C', "BOX/PKUNZIP.EXE", StandIn("PKUNZIP.EXE"));
  WriteZip(pc.Folder('C') / "BOX/BIG.ZIP", {{"BIG.DAT", std::string(200 * 1024, 'x')}});
  ToolResult result = RunInterpreter(pc, "C:\\BOX", "/C PKUNZIP.EXE -o BIG.ZIP >NUL");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot write BIG.DAT"), std::string::npos) << result.err;
  EXPECT_FALSE(pc.Exists('C', "BOX/BIG.DAT"));
}

// The menu batch exactly as the installer writes it.
constexpr const char* kMenuBatch =
    "@echo off\r\n"
    "vove menu1.me n o\r\ncopy menu1.neu menu1.men >NUL\r\ndel  menu1.neu >NUL\r\n"
    "vove menu2.me n o\r\ncopy menu2.neu menu2.men >NUL\r\ndel  menu2.neu >NUL\r\n"
    "vove menu1.me f n o\r\ncopy menu1.neu menu4.men >NUL\r\ndel  menu1.neu >NUL\r\n"
    "vove menu2.me f n\r\ncopy menu2.neu menu5.men >NUL\r\ndel  menu2.neu >NUL\r\n"
    "vove menu9.me n o\r\ncopy menu9.neu menu9.men >NUL\r\ndel  menu9.neu >NUL\r\n"
    "vove menu8.me n o\r\ncopy menu8.neu zt_term.men >NUL\r\ndel  menu8.neu >NUL\r\n"
    "vove news.tx n o\r\ncopy news.neu news.txt >NUL\r\ndel  news.neu >NUL\r\n"
    "vove spertext.tx n\r\ncopy spertext.neu spertext.txt >NUL\r\ndel  spertext.neu >NUL\r\n";

TEST(MenuBatch, ConvertsEveryMenuAndLeavesNoIntermediateFiles) {
  TempPc pc("C");
  pc.Write('C', "BOX/MENUES/VOVE.EXE", StandIn("VOVE.EXE"));
  pc.Write('C', "BOX/MENUES/MEN.BAT", kMenuBatch);
  for (const char* name : {"MENU1.ME", "MENU2.ME", "MENU9.ME", "MENU8.ME"}) {
    pc.Write('C', std::string("BOX/MENUES/") + name,
             "; comment\r\nMenu\t1  \r\n^\"C:\\BOX\\MENUES\\N.TXT\"\r\n");
  }
  pc.Write('C', "BOX/MENUES/NEWS.TX", "News\r\n");
  pc.Write('C', "BOX/MENUES/SPERTEXT.TX", "Locked\r\n");

  ToolResult result = RunInterpreter(pc, "C:\\BOX\\MENUES", "/C MEN.BAT");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // echo off: no batch lines; >NUL on the copy lines: no copy messages; the VOVE lines
  // have no redirection, so their messages show.
  EXPECT_EQ(result.out.find("MENUES>"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("copied"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("VOVE: SPERTEXT.TX -> SPERTEXT.NEU"), std::string::npos) << result.out;

  EXPECT_EQ(pc.Read('C', "BOX/MENUES/MENU1.MEN"),
            ";VOVE demo conversion of MENU1.ME, options: n o\r\n"
            "Menu    1\r\n^\"C:\\BOX\\MENUES\\N.TXT\"\r\n");
  EXPECT_EQ(pc.Read('C', "BOX/MENUES/MENU5.MEN").substr(0, 47),
            ";VOVE demo conversion of MENU2.ME, options: f n");
  EXPECT_EQ(pc.Read('C', "BOX/MENUES/NEWS.TXT"),
            ";VOVE demo conversion of NEWS.TX, options: n o\r\nNews\r\n");
  for (const char* made : {"MENU2.MEN", "MENU4.MEN", "MENU9.MEN", "ZT_TERM.MEN", "SPERTEXT.TXT"}) {
    EXPECT_TRUE(pc.Exists('C', std::string("BOX/MENUES/") + made)) << made;
  }
  for (const std::string& file : pc.Files('C')) {
    EXPECT_EQ(file.find(".NEU"), std::string::npos) << file;
  }
}

TEST(MenuBatch, EchoesLinesUntilEchoOffAndStopsAtAnUnsupportedLine) {
  TempPc pc("C");
  pc.Write('C', "BOX/A.TXT", "a");
  pc.Write('C', "BOX/T.BAT",
           "copy a.txt b.txt\r\n@echo off\r\ncopy a.txt c.txt\r\ngoto x\r\ncopy a.txt d.txt\r\n");
  ToolResult result = RunInterpreter(pc, "C:\\BOX", "/C T");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("C:\\BOX>copy a.txt b.txt"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("c.txt"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("stopped at line 4"), std::string::npos) << result.err;
  EXPECT_TRUE(pc.Exists('C', "BOX/B.TXT"));
  EXPECT_TRUE(pc.Exists('C', "BOX/C.TXT"));
  EXPECT_FALSE(pc.Exists('C', "BOX/D.TXT"));
}

TEST(Interpreter, RefusesWhatItDoesNotRun) {
  struct Case {
    const char* command_line;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"/C NOSUCH.EXE -o >NUL", 1, "bad command or file name: NOSUCH.EXE"},
      {"/C NOSUCH", 1, "bad command or file name: NOSUCH"},
      {"/C DIR", 1, "bad command or file name: DIR"},
      {"/C README.TXT", 1, "not a program"},
      {"/C REAL.EXE", 1, "DOS program that the host cannot run"},
      {"/C ECHO hello >OUT.TXT", 1, "only >NUL"},
      {"/C ECHO hello >>NUL", 1, "only >NUL"},
      {"/C DEL *.TXT | MORE", 1, "pipes"},
      {"/C DEL *.*", 1, "would delete every file"},
      {"/C COPY /B README.TXT X.TXT", 1, "no switches"},
      {"/K MEN.BAT", 2, "only \"/C COMMAND\""},
      {"", 2, "only \"/C COMMAND\""},
  };
  TempPc pc("C");
  pc.Write('C', "BOX/README.TXT", "text");
  pc.Write('C', "BOX/REAL.EXE", std::string("MZ\x90\0\3", 5));
  for (const Case& c : cases) {
    ToolResult result = RunInterpreter(pc, "C:\\BOX", c.command_line);
    EXPECT_EQ(result.status, c.status) << c.command_line;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << c.command_line << ": " << result.err;
  }
  EXPECT_EQ(pc.Files('C'), (std::vector<std::string>{"BOX/README.TXT", "BOX/REAL.EXE"}));
}

// A COPY whose target is the source reached by another path is refused as DOS refuses a
// copy onto itself, and the source keeps its bytes. A bind mount (made in a user and mount
// namespace of the child's own, so no root is needed) gives the target path a host text of
// its own; two drives on one folder need none.
TEST(Interpreter, RefusesACopyOntoItselfByAnotherPath) {
  struct Case {
    const char* what;
    const char* command_line;
    bool bind_box;         // BOX bound onto BOX\BM
    bool second_by_mount;  // D: on a bind mount of C:'s folder, else on that folder itself
  };
  const Case cases[] = {
      {"two drives on one folder", "/C COPY A.TXT D:\\BOX\\A.TXT", false, false},
      {"a bind mount of the folder", "/C COPY A.TXT BM\\A.TXT", true, false},
      {"a second drive on a bind mount", "/C COPY C:\\BOX\\A.TXT D:\\BOX", false, true},
  };
  const bool namespaces = RunCommand({"unshare", "-rm", "true"}).exit_status == 0;
  for (const Case& c : cases) {
    if ((c.bind_box || c.second_by_mount) && !namespaces) {
      std::cout << "[ SKIPPED  ] " << c.what << ": unshare -rm (user namespaces) unavailable\n";
      continue;
    }
    TempPc pc("C");
    pc.Write('C', "BOX/A.TXT", "precious\r\n");
    const std::filesystem::path c_folder = pc.Folder('C');
    const std::filesystem::path mounted = c_folder.parent_path() / "mounted";
    std::filesystem::create_directories(mounted);
    std::filesystem::create_directories(c_folder / "BOX/BM");
    const std::string drives =
        pc.config().drive_map_text + ";D=" + (c.second_by_mount ? mounted : c_folder).string();
    const std::map<std::string, std::string> environment = {{"TELKARO_DRIVES", drives},
                                                            {"TELKARO_DOSDIR", "C:\\BOX"}};
    ToolResult result;
    if (c.bind_box || c.second_by_mount) {
      const std::filesystem::path from = c.bind_box ? c_folder / "BOX" : c_folder;
      const std::filesystem::path onto = c.bind_box ? c_folder / "BOX/BM" : mounted;
      result = RunTool(
          "/bin/sh",
          {"-c",
           "exec unshare -rm sh -c 'mount --bind \"$1\" \"$2\" && exec \"$3\" \"$4\"' sh \"$@\"",
           "sh", from.string(), onto.string(), TELKARO_COMMAND_PROGRAM, c.command_line},
          environment, c_folder / "BOX");
    } else {
      result = RunTool(TELKARO_COMMAND_PROGRAM, {c.command_line}, environment, c_folder / "BOX");
    }
    EXPECT_EQ(result.status, 1) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find("File cannot be copied onto itself"), std::string::npos)
        << c.what << ": " << result.err;
    EXPECT_NE(result.out.find("0 file(s) copied"), std::string::npos)
        << c.what << ": " << result.out;
    EXPECT_EQ(pc.Read('C', "BOX/A.TXT"), "precious\r\n") << c.what;
  }
}

// The interpreter's own start: the drive map and the DOS directory from the environment, or
// a clear refusal (exit 2) before any command runs.
TEST(Interpreter, StartsOnTheDrivesAndDirectoryItIsGiven) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    bool in_box;  // started in C:\BOX's host folder (else in a folder on no drive)
    int status;
    const char* message;  // in standard error; "" for a clean run
  };
  TempPc pc("C");
  const std::string drives = pc.config().drive_map_text;
  const std::string missing = (pc.Folder('C') / "NOPE").string();
  const Case cases[] = {
      {"no map",
       {{"TELKARO_DRIVES", " "}, {"TELKARO_DOSDIR", "C:\\BOX"}},
       true,
       2,
       "TELKARO_DRIVES is not set"},
      {"malformed map",
       {{"TELKARO_DRIVES", "C"}, {"TELKARO_DOSDIR", "C:\\BOX"}},
       true,
       2,
       "TELKARO_DRIVES is malformed"},
      {"missing folder",
       {{"TELKARO_DRIVES", drives + ";E=" + missing}, {"TELKARO_DOSDIR", "C:\\BOX"}},
       true,
       2,
       "does not exist for drive E:"},
      {"missing directory",
       {{"TELKARO_DRIVES", drives}, {"TELKARO_DOSDIR", "C:\\NOPE"}},
       true,
       2,
       "the start directory C:\\NOPE does not exist"},
      {"off the drives",
       {{"TELKARO_DRIVES", drives}, {"TELKARO_DOSDIR", ""}},
       false,
       2,
       "current folder lies on no drive"},
      {"directory from the folder",
       {{"TELKARO_DRIVES", drives}, {"TELKARO_DOSDIR", ""}},
       true,
       0,
       ""},
      // The installer hands its programs absolute folders: a relative one is not taken from
      // wherever the program runs.
      {"relative folder",
       {{"TELKARO_DRIVES", "C=.."}, {"TELKARO_DOSDIR", "C:\\BOX"}},
       true,
       2,
       "names a relative folder (..)"},
      {"bad clock",
       {{"TELKARO_DRIVES", drives},
        {"TELKARO_DOSDIR", "C:\\BOX"},
        {"TELKARO_CLOCK", "2026-02-30T10:00:00"}},
       true,
       2,
       "TELKARO_CLOCK=2026-02-30T10:00:00 is not a date"},
  };
  for (const Case& c : cases) {
    pc.Write('C', "BOX/A.TXT", "a");
    std::filesystem::remove(pc.Folder('C') / "BOX/B.TXT");
    const std::filesystem::path folder =
        c.in_box ? pc.Folder('C') / "BOX" : std::filesystem::temp_directory_path();
    ToolResult result =
        RunTool(TELKARO_COMMAND_PROGRAM, {"/C COPY A.TXT B.TXT >NUL"}, c.environment, folder);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    if (*c.message == '\0') {
      EXPECT_EQ(result.err, "") << c.what;
      EXPECT_EQ(pc.Read('C', "BOX/B.TXT"), "a") << c.what;
    } else {
      EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
      EXPECT_FALSE(pc.Exists('C', "BOX/B.TXT")) << c.what;
    }
  }
}

TEST(Interpreter, NotesTheMediumInADriveWithASet) {
  TempPc pc("C");
  pc.Write('C', "BOX/A.TXT", "a");
  const std::filesystem::path disk1 = pc.Folder('C').parent_path() / "disk1";
  const std::filesystem::path disk2 = pc.Folder('C').parent_path() / "disk2";
  std::filesystem::create_directories(disk1);
  std::filesystem::create_directories(disk2);
  ToolResult result =
      RunTool(TELKARO_COMMAND_PROGRAM, {"/C COPY A.TXT B.TXT >NUL"},
              {{"TELKARO_DRIVES",
                pc.config().drive_map_text + ";A=" + disk1.string() + "+" + disk2.string() + ",ro"},
               {"TELKARO_DOSDIR", "C:\\BOX"}},
              pc.Folder('C') / "BOX");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "[telkaro: A: medium 1 of 2 (" + disk1.string() + ")]\n");
  EXPECT_EQ(pc.Read('C', "BOX/B.TXT"), "a");
}

TEST(Interpreter, ProgramStandInShowsWhatItIs) {
  TempPc pc("C");
  pc.Write('C', "BOX/BBS.EXE", StandIn("BBS.EXE"));
  ToolResult shown = RunInterpreter(pc, "C:\\BOX", "/C bbs 1 LOCAL");
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("BBS.EXE of the telkaro demo distribution: a stand-in"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(RunInterpreter(pc, "C:\\BOX", "/C BBS >NUL").out, "");
}

}  // namespace
}  // namespace telkaro::test
