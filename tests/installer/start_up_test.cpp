// Start-up in-process: the screen frame, the start parameters, CD mode and the guest
// password setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "installer/installation_run.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "rundata/install_settings.h"
#include "tests/installer/installer_fixture.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {
namespace {

TEST(StartUp, MakerNoticeKeepsTheTitleOnOneRow) {
  EXPECT_LE(kMakerNotice.size(), 29u);
}

TEST(StartUp, TitleBarAndWarnings) {
  TempPc pc("A;C,size=40M");
  pc.Start({.start_directory = "A:\\", .parameters = {"BATCH"}});
  ResetConsoleState();
  InstallSettings settings;
  ASSERT_EQ(RunUntilEnd([&] { StartUp(settings); }), std::nullopt);
  const Screen& screen = TheScreen();
  EXPECT_EQ(ScreenRowText(screen, 1).substr(0, 51 + kMakerNotice.size()),
            " [Grund-Installation]  QUVIX-Mailboxprogramm v3.25 " + std::string(kMakerNotice));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(CellAt(screen, column, 1).attribute, 0x4F) << column;
  }
  const char* warnings[] = {" Abbrechen können Sie mit CONTROL-BREAK (Strg-Pause)",
                            " ACHTUNG: Unter OS/2 im DOS-Fenster keinen Platten-Cache benutzen",
                            "          während der Installation, da am Ende nicht alle Daten auf",
                            "          die Platte geschrieben werden. Ausserdem müssen Sie ihre",
                            "          AUTOEXEC.BAT selbst ändern unter Umständen.",
                            "          Zur Sicherheit wird die neue AUTOEXEC.BAT auch nochmal als",
                            "          AUTOEXEC.BOX gespeichert."};
  for (int i = 0; i < 7; ++i) {
    std::string row = ScreenRowText(screen, 3 + i);
    std::string expected = Cp437(warnings[i]);
    EXPECT_EQ(row.substr(0, expected.size()), expected);
    EXPECT_EQ(CellAt(screen, 1, 3 + i).attribute, 0x1E);
  }
  // The rest of the screen is blue; the window starts below the title.
  EXPECT_EQ(CellAt(screen, 80, 25).attribute, 0x1E);
  EXPECT_EQ(screen.window_top, 2);
  EXPECT_EQ(WhereY(), 10);
}

TEST(StartUp, ParametersAndCdMode) {
  struct Case {
    std::vector<std::string> parameters;
    std::optional<int> exit_code;
    bool cd_mode;
    const char* cd_list;
  };
  const Case cases[] = {
      {{}, 0, false, ""},
      {{"batch"}, 0, false, ""},
      {{"BATCH"}, {}, false, ""},
      {{"Batch"}, {}, false, ""},
      {{"BATCH", "NOFILE.TXT"}, {}, false, ""},
      {{"BATCH", ""}, {}, false, ""},
      {{"BATCH", "cdlist.txt"}, {}, true, "E:\\CDLIST.TXT"},
      {{"BATCH", "E:\\CDLIST.TXT"}, {}, true, "E:\\CDLIST.TXT"},
      {{"BATCH", "E:CDLIST.TXT"}, {}, true, "E:\\CDLIST.TXT"},
      {{"BATCH", "E:.\\CDLIST.TXT"}, {}, true, "E:\\CDLIST.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.empty()
                     ? "none"
                     : c.parameters[0] + " " + (c.parameters.size() > 1 ? c.parameters[1] : ""));
    TempPc pc("C,size=40M;E,ro");
    pc.Write('E', "CDLIST.TXT", "1 E:\\\r\n");
    pc.Start({.start_directory = "E:\\", .parameters = c.parameters});
    ResetConsoleState();
    InstallSettings settings;
    EXPECT_EQ(RunUntilEnd([&] { StartUp(settings); }), c.exit_code);
    if (c.exit_code) {
      EXPECT_NE(
          ScreenText().find("Starten Sie die Erstinstallation der QUVIX v3.25 mit INSTALL.BAT !"),
          std::string::npos);
      continue;
    }
    EXPECT_EQ(settings.CdMode, c.cd_mode);
    if (c.cd_mode) {
      EXPECT_EQ(UpcasedGerman(settings.CdListFile), c.cd_list);
    }
  }
}

TEST(StartUp, GuestPasswordFromTheEnvironment) {
  TempPc pc("C,size=40M");
  pc.Start({.parameters = {"BATCH"}});
  ResetConsoleState();
  unsetenv("TELKARO_GUEST_PASSWORD");
  InstallSettings settings;
  ASSERT_EQ(RunUntilEnd([&] { StartUp(settings); }), std::nullopt);
  EXPECT_EQ(settings.GuestPassword, "wabu");
  setenv("TELKARO_GUEST_PASSWORD", "anders", 1);
  ResetConsoleState();
  settings = InstallSettings{};
  ASSERT_EQ(RunUntilEnd([&] { StartUp(settings); }), std::nullopt);
  unsetenv("TELKARO_GUEST_PASSWORD");
  EXPECT_EQ(settings.GuestPassword, "anders");
}

}  // namespace
}  // namespace telkaro::test
