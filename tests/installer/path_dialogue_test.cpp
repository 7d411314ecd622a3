// Phase 1 on simulated PCs: where the installer starts, which drives have room or are
// write-protected, and what is typed decide the BBS directory or the early end.
#include "installer/path_dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/install_settings.h"
#include "installer/installation_run.h"
#include "installer_fixture.h"
#include "platform/console_io.h"
#include "platform/dos_files.h"
#include "platform/screen.h"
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
};

const char* kWarning = "Die Box-Software läuft ohne die Packprogramme";

std::vector<PathCase> Cases() {
  const std::string four_enters = "\n\n\n\n";
  return {
      {"diskette",
       "A;C,size=40M;D,size=1M",
       "A:\\",
       {},
       "\n" + four_enters,
       {},
       "C:\\BOX",
       true,
       {" Der Pfad für die Box-Soft ist : C:\\BOX", kWarning},
       {}},
      {"own directory",
       "C,size=40M;D,size=1M",
       "C:\\QUVIX",
       {"QUVIX/INSTALL.BAT"},
       "\n" + four_enters,
       {},
       "C:\\QUVIX",
       false,
       {" Der Pfad für die Box-Soft ist : C:\\QUVIX"},
       {}},
      {"long directory",
       "C,size=40M;D,size=1M",
       "C:\\DOWNLOAD\\QUVIX",
       {"DOWNLOAD/QUVIX/INSTALL.BAT"},
       "\n" + four_enters,
       {},
       "C:\\BOX",
       false,
       {},
       {}},
      {"C: too full",
       "A;C,size=40M,free=4M;D,size=40M",
       "A:\\",
       {},
       "\n" + four_enters,
       {},
       "D:\\QUVIX",
       true,
       {},
       {}},
      {"C: write-protected",
       "A;C,ro,size=40M;D,size=40M",
       "A:\\",
       {},
       "\n" + four_enters,
       {},
       "D:\\QUVIX",
       true,
       {},
       {}},
      {"no drive with room",
       "A;C,ro,size=40M;D,size=1M",
       "A:\\",
       {},
       "",
       0,
       "",
       true,
       {" Fehler: Kein Laufwerk mit mindestens 10 MByte freiem Speicherplatz gefunden!",
        "         Oder alle Laufwerke sind schreibgeschützt!"},
       {" Der Pfad für die Box-Soft"},
       0x1C},
      {"answer trimmed",
       "A;C,size=40M;D,size=1M",
       "A:\\",
       {},
       EraseKeys(6) + " c:\\box\\ \n" + four_enters,
       {},
       "C:\\BOX",
       true,
       {},
       {}},
      {"root is no BBS directory",
       "A;C,size=40M;D,size=1M",
       "A:\\",
       {},
       EraseKeys(6) + "C:\\\n",
       1,
       "",
       true,
       {" Ungültiger Pfad, geben Sie z.B. C:\\BOX an !"},
       {" Temp-Pfad"},
       0x1C},
      {"exactly 5,000,000 free",
       "A;C,size=40M,free=5000000;D,size=40M",
       "A:\\",
       {},
       EraseKeys(8) + "C:\\BOX\n" + four_enters,
       {},
       "C:\\BOX",
       true,
       {" Der Pfad für die Box-Soft ist : C:\\BOX"},
       {}},
      {"4,999,999 free",
       "A;C,size=40M,free=4999999;D,size=40M",
       "A:\\",
       {},
       EraseKeys(8) + "C:\\BOX\n",
       1,
       "",
       true,
       {" Auf dem Box-Laufwerk müssen mindestens 5 MByte Speicher frei sein!"},
       {" Temp-Pfad"},
       0x1C},
      {"parent missing",
       "A;C,size=40M;D,size=1M",
       "A:\\",
       {},
       EraseKeys(6) + "C:\\A\\B\n" + four_enters,
       1,
       "",
       true,
       {" Verzeichnis C:\\A\\B kann nicht erstellt werden!"},
       {},
       0x1C},
      {"both packers found",
       "A;C,size=40M;D,size=1M",
       "A:\\",
       {"ARJ/ARJ.EXE", "PKZ/PKZIP.EXE"},
       "\n" + four_enters,
       {},
       "C:\\BOX",
       true,
       {" Suche den ARJ-Packer... gefunden in C:\\ARJ",
        " Suche den ZIP-Packer... gefunden in C:\\PKZ", " PKZIP und PKUNZIP-Pfad        : C:\\PKZ",
        " ARJ-Pfad                      : C:\\ARJ"},
       {kWarning}},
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
    ResetRunState();
    std::optional<int> end = RunUntilEnd([] {
      StartUp();
      RunPathDialogue();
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
    EXPECT_EQ(Settings.FromDiskette, c.from_diskette);
    if (!c.exit_code) {
      EXPECT_EQ(Settings.BoxPath, c.box_path);
      EXPECT_EQ(CurrentDirectory(), c.box_path);
      EXPECT_EQ(Settings.FaxPath, std::string(c.box_path) + "\\FAX");
      EXPECT_EQ(Settings.AutoexecDir, "C:");
    }
  }
}

TEST(PathDialogue, DisketteStartFillsTheDefaults) {
  TempPc pc("A;C,size=40M;D,size=1M");
  pc.Start({.keys = "\n\n\n\n\n", .start_directory = "A:\\", .parameters = {"BATCH"}});
  ResetRunState();
  ASSERT_EQ(RunUntilEnd([] {
              StartUp();
              RunPathDialogue();
            }),
            std::nullopt);
  EXPECT_EQ(Settings.SourcePath, "A:");
  EXPECT_EQ(Settings.TempPath, "D:");
  EXPECT_EQ(Settings.MenuPath, "D:");
  EXPECT_EQ(Settings.ZipPath, "");
  EXPECT_EQ(Settings.ArjPath, "");
  EXPECT_TRUE(pc.Exists('C', "BOX"));
  // Nothing of the drive test is left behind.
  for (const std::string& file : pc.Files('C')) EXPECT_EQ(file.find("QVXTEST"), std::string::npos);
}

TEST(PathDialogue, ProgramDirectoryOfOwnPath) {
  EXPECT_EQ(ProgramDirectory("A:\\TELKARO.EXE"), "A:");
  EXPECT_EQ(ProgramDirectory("C:\\QUVIX\\TELKARO.EXE"), "C:\\QUVIX");
  EXPECT_EQ(ProgramDirectory("C:\\DOWNLOAD\\QUVIX\\TELKARO.EXE"), "C:\\DOWNLOAD\\QUVIX");
}

}  // namespace
}  // namespace telkaro::test
