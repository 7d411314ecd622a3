// Phase 1 on simulated PCs: where the installer starts, which drives have room or are
// write-protected, and what is typed decide the BBS directory or the early end.
#include "installer/path_dialogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/installation_run.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "rundata/install_settings.h"
#include "tests/installer/installer_fixture.h"
#include "tests/support/run_checks.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {
namespace {

struct PathCase {
  const char* name;
  const char* drives;
  const char* start;
  std::vector<const char*> files;  // on C:
  std::string keys;
  std::optional<int> exit_code;  // nothing: the phase completes
  const char* box_path;          // expected BoxPath (checked when the phase completes)
  bool from_diskette;
  std::vector<const char*> shown;      // texts on the screen
  std::vector<const char*> not_shown;  // texts that must not be there
  int message_attribute = 0;           // attribute of the row of shown[0], when set
  const char* current = nullptr;       // the directory entered, when not BoxPath itself
};

const char* const kWarning = "Die Box-Software läuft ohne die Packprogramme";

std::vector<PathCase> Cases() {
  const std::string four_enters = "\n\n\n\n";
  return {
      {.name = "diskette",
       .drives = "A;C,size=40M;D,size=1M",
       .start = "A:\\",
       .keys = "\n" + four_enters,
       .box_path = "C:\\BOX",
       .from_diskette = true,
       .shown = {" Der Pfad für die Box-Soft ist : C:\\BOX", kWarning}},
      {.name = "own directory",
       .drives = "C,size=40M;D,size=1M",
       .start = "C:\\QUVIX",
       .files = {"QUVIX/INSTALL.BAT"},
       .keys = "\n" + four_enters,
       .box_path = "C:\\QUVIX",
       .from_diskette = false,
       .shown = {" Der Pfad für die Box-Soft ist : C:\\QUVIX"}},
      {.name = "long directory",
       .drives = "C,size=40M;D,size=1M",
       .start = "C:\\DOWNLOAD\\QUVIX",
       .files = {"DOWNLOAD/QUVIX/INSTALL.BAT"},
       .keys = "\n" + four_enters,
       .box_path = "C:\\BOX",
       .from_diskette = false},
      {.name = "C: too full",
       .drives = "A;C,size=40M,free=4M;D,size=40M",
       .start = "A:\\",
       .keys = "\n" + four_enters,
       .box_path = "D:\\QUVIX",
       .from_diskette = true},
      {.name = "C: write-protected",
       .drives = "A;C,ro,size=40M;D,size=40M",
       .start = "A:\\",
       .keys = "\n" + four_enters,
       .box_path = "D:\\QUVIX",
       .from_diskette = true},
      {.name = "no drive with room",
       .drives = "A;C,ro,size=40M;D,size=1M",
       .start = "A:\\",
       .exit_code = 0,
       .box_path = "",
       .from_diskette = true,
       .shown = {" Fehler: Kein Laufwerk mit mindestens 10 MByte freiem Speicherplatz gefunden!",
                 "         Oder alle Laufwerke sind schreibgeschützt!"},
       .not_shown = {" Der Pfad für die Box-Soft"},
       .message_attribute = 0x1C},
      {.name = "answer trimmed",
       .drives = "A;C,size=40M;D,size=1M",
       .start = "A:\\",
       .keys = EraseKeys(6) + " c:\\box\\ \n" + four_enters,
       .box_path = "C:\\BOX",
       .from_diskette = true},
      {.name = "root is no BBS directory",
       .drives = "A;C,size=40M;D,size=1M",
       .start = "A:\\",
       .keys = EraseKeys(6) + "C:\\\n",
       .exit_code = 1,
       .box_path = "",
       .from_diskette = true,
       .shown = {" Ungültiger Pfad, geben Sie z.B. C:\\BOX an !"},
       .not_shown = {" Temp-Pfad"},
       .message_attribute = 0x1C},
      {.name = "exactly 5,000,000 free",
       .drives = "A;C,size=40M,free=5000000;D,size=40M",
       .start = "A:\\",
       .keys = EraseKeys(8) + "C:\\BOX\n" + four_enters,
       .box_path = "C:\\BOX",
       .from_diskette = true,
       .shown = {" Der Pfad für die Box-Soft ist : C:\\BOX"}},
      {.name = "4,999,999 free",
       .drives = "A;C,size=40M,free=4999999;D,size=40M",
       .start = "A:\\",
       .keys = EraseKeys(8) + "C:\\BOX\n",
       .exit_code = 1,
       .box_path = "",
       .from_diskette = true,
       .shown = {" Auf dem Box-Laufwerk müssen mindestens 5 MByte Speicher frei sein!"},
       .not_shown = {" Temp-Pfad"},
       .message_attribute = 0x1C},
      {.name = "parent missing",
       .drives = "A;C,size=40M;D,size=1M",
       .start = "A:\\",
       .keys = EraseKeys(6) + "C:\\A\\B\n" + four_enters,
       .exit_code = 1,
       .box_path = "",
       .from_diskette = true,
       .shown = {" Verzeichnis C:\\A\\B kann nicht erstellt werden!"},
       .message_attribute = 0x1C},
      {.name = "a device name",
       .drives = "A;C,size=40M;D,size=1M",
       .start = "A:\\",
       .keys = EraseKeys(6) + "C:\\NUL\n" + four_enters,
       .exit_code = 1,
       .box_path = "",
       .from_diskette = true,
       .shown = {" Verzeichnis C:\\NUL kann nicht erstellt werden!"},
       .message_attribute = 0x1C},
      {.name = "a typed .. is folded and stays on the drive",
       .drives = "A;C,size=40M;D,size=1M",
       .start = "A:\\",
       .keys = EraseKeys(6) + "C:\\..\\..\\ESC\n" + four_enters,
       .box_path = "C:\\ESC",
       .from_diskette = true,
       .current = "C:\\ESC"},
      {.name = "both packers found",
       .drives = "A;C,size=40M;D,size=1M",
       .start = "A:\\",
       .files = {"ARJ/ARJ.EXE", "PKZ/PKZIP.EXE"},
       .keys = "\n" + four_enters,
       .box_path = "C:\\BOX",
       .from_diskette = true,
       .shown = {" Suche den ARJ-Packer... gefunden in C:\\ARJ",
                 " Suche den ZIP-Packer... gefunden in C:\\PKZ",
                 " PKZIP und PKUNZIP-Pfad        : C:\\PKZ",
                 " ARJ-Pfad                      : C:\\ARJ"},
       .not_shown = {kWarning}},
  };
}

int RowShowing(const std::string& text) {
  std::string screen = ScreenText();
  std::size_t at = screen.find(text);
  if (at == std::string::npos) return 0;
  int row = 1;
  for (std::size_t i = 0; i < at; ++i) row += screen[i] == '\n';
  return row;
}

TEST(PathDialogue, TableOfStartsDrivesAndAnswers) {
  for (const PathCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempPc pc(c.drives);
    for (const char* file : c.files) pc.Write('C', file, "stand-in");
    pc.Start({.keys = c.keys, .start_directory = c.start, .parameters = {"BATCH"}});
    ResetConsoleState();
    InstallSettings settings;
    std::optional<int> end = RunUntilEnd([&] {
      StartUp(settings);
      RunPathDialogue(settings);
    });
    std::string screen = ScreenText();
    EXPECT_EQ(end, c.exit_code) << screen;
    for (const char* text : c.shown)
      EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    for (const char* text : c.not_shown) EXPECT_EQ(screen.find(text), std::string::npos) << text;
    if (c.message_attribute != 0) {
      int row = RowShowing(c.shown[0]);
      ASSERT_GT(row, 1);
      EXPECT_EQ(CellAt(TheScreen(), 2, row).attribute, c.message_attribute);
    }
    EXPECT_EQ(settings.FromDiskette, c.from_diskette);
    if (!c.exit_code) {
      EXPECT_EQ(settings.BoxPath, c.box_path);
      EXPECT_EQ(CurrentDirectory(), c.current != nullptr ? c.current : c.box_path);
      EXPECT_EQ(settings.FaxPath, std::string(c.box_path) + "\\FAX");
      EXPECT_EQ(settings.AutoexecDir, "C:");
    }
  }
}

// The same table with the built program as a process: a completed dialogue goes on to
// the unpacking, which waits for the (missing) first diskette until the keys run out.
TEST(PathDialogue, TableAsProcesses) {
  namespace fs = std::filesystem;
  for (const PathCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const fs::path root =
        fs::temp_directory_path() / ("telkaro-phase1-" + std::to_string(getpid()));
    fs::remove_all(root);
    std::string drives;
    for (std::string_view rest = c.drives; !rest.empty();) {
      std::size_t end = std::min(rest.find(';'), rest.size());
      std::string_view entry = rest.substr(0, end);
      rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
      const std::string letter(1, static_cast<char>(std::tolower(entry[0])));
      fs::create_directories(root / letter);
      if (!drives.empty()) drives += ';';
      drives +=
          std::string(1, entry[0]) + "=" + (root / letter).string() + std::string(entry.substr(1));
    }
    for (const char* file : c.files) WriteHostFile(root / "c" / file, "stand-in");
    std::string start = c.start;  // "C:\QUVIX" -> root/c/QUVIX
    fs::path folder = root / std::string(1, static_cast<char>(std::tolower(start[0])));
    for (std::size_t at = 3; at < start.size();) {
      std::size_t end = std::min(start.find('\\', at), start.size());
      folder /= start.substr(at, end - at);
      at = end + 1;
    }
    WriteHostFile(root / "keys", c.keys);
    ProcessResult result = RunProcess(TELKARO_BINARY, {"BATCH"},
                                      {{"TELKARO_DRIVES", drives},
                                       {"TELKARO_KEYS", (root / "keys").string()},
                                       {"TELKARO_SCREEN", (root / "screen").string()},
                                       {"TELKARO_NODELAY", "1"}},
                                      folder);
    const std::string dump = ReadHostFile(root / "screen");
    EXPECT_EQ(result.exit_status, c.exit_code.value_or(4)) << result.err << dump;
    for (const char* text : c.shown) EXPECT_NE(dump.find(text), std::string::npos) << text;
    for (const char* text : c.not_shown) EXPECT_EQ(dump.find(text), std::string::npos) << text;
    if (!c.exit_code) {
      const std::string box = c.current != nullptr ? c.current : c.box_path;
      fs::path box_folder =
          root / std::string(1, static_cast<char>(std::tolower(box[0]))) / box.substr(3);
      EXPECT_TRUE(fs::is_directory(box_folder)) << box_folder;
      EXPECT_NE(dump.find("Legen Sie die Diskette mit QVX325_1.IDX in "), std::string::npos)
          << dump;
    }
    // Nothing appears beside the drive folders.
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.size() == 1 || name == "keys" || name == "screen") << name;
    }
    EXPECT_FALSE(fs::exists(root.parent_path() / "ESC"));
    fs::remove_all(root);
  }
}

TEST(PathDialogue, DisketteStartFillsTheDefaults) {
  TempPc pc("A;C,size=40M;D,size=1M");
  pc.Start({.keys = "\n\n\n\n\n", .start_directory = "A:\\", .parameters = {"BATCH"}});
  ResetConsoleState();
  InstallSettings settings;
  ASSERT_EQ(RunUntilEnd([&] {
              StartUp(settings);
              RunPathDialogue(settings);
            }),
            std::nullopt);
  EXPECT_EQ(settings.SourcePath, "A:");
  EXPECT_EQ(settings.TempPath, "D:");
  EXPECT_EQ(settings.MenuPath, "D:");
  EXPECT_EQ(settings.ZipPath, "");
  EXPECT_EQ(settings.ArjPath, "");
  EXPECT_TRUE(pc.Exists('C', "BOX"));
  // Nothing of the drive test is left behind.
  for (const std::string& file : pc.Files('C')) EXPECT_EQ(file.find("QVXTEST"), std::string::npos);
  // The packer hint fits its row: one empty row, then the path prompt.
  const int hint = RowShowing("unter " + std::string(kMakerBoxPhone));
  ASSERT_GT(hint, 1);
  EXPECT_EQ(RowText(hint), "unter " + std::string(kMakerBoxPhone) +
                               " mit Login \"GAST\" im Verzeichnis: Filebase, IBM/PACKER holen.");
  EXPECT_LT(RowText(hint).size(), 80U);
  EXPECT_EQ(RowText(hint + 1), "");
  EXPECT_EQ(RowText(hint + 2), Cp437(" Der Pfad für die Box-Soft ist : C:\\BOX"));
}

TEST(PathDialogue, ProgramDirectoryOfOwnPath) {
  EXPECT_EQ(ProgramDirectory("A:\\TELKARO.EXE"), "A:");
  EXPECT_EQ(ProgramDirectory("C:\\QUVIX\\TELKARO.EXE"), "C:\\QUVIX");
  EXPECT_EQ(ProgramDirectory("C:\\DOWNLOAD\\QUVIX\\TELKARO.EXE"), "C:\\DOWNLOAD\\QUVIX");
}

}  // namespace
}  // namespace telkaro::test
