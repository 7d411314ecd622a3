// Start-up, screen frame and the fixed order of the phases of one installation run.
#include "installer/installation_run.h"

#include <string>

#include "console/colors.h"
#include "console/write_ansi.h"
#include "installer/autoexec_update.h"
#include "installer/finish.h"
#include "installer/package_unpacking.h"
#include "installer/path_dialogue.h"
#include "installer/questions.h"
#include "installer/sysop_dialogue.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_path_text.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "rundata/install_settings.h"
#include "services/file_utils.h"

namespace telkaro {

namespace {

constexpr int kRed = 4;

void DrawScreenFrame(const InstallSettings& settings) {
  UseColor(kYellow);
  ClearWindow();
  TextColor(kWhite);
  TextBackground(kRed);
  ClearToEndOfRow();
  Say(" [Grund-Installation]  QUVIX-Mailboxprogramm v3.25 ");
  PutText(settings.MakerNotice);
  SetWindow(1, 2, 80, 25);
  GotoXY(1, 1);
  UseColor(kYellow);
  PutLine();
}

void WriteWarnings() {
  UseColor(kYellow);
  SayLine(" Abbrechen können Sie mit CONTROL-BREAK (Strg-Pause)");
  SayLine(" ACHTUNG: Unter OS/2 im DOS-Fenster keinen Platten-Cache benutzen");
  SayLine("          während der Installation, da am Ende nicht alle Daten auf");
  SayLine("          die Platte geschrieben werden. Ausserdem müssen Sie ihre");
  SayLine("          AUTOEXEC.BAT selbst ändern unter Umständen.");
  SayLine("          Zur Sicherheit wird die neue AUTOEXEC.BAT auch nochmal als");
  SayLine("          AUTOEXEC.BOX gespeichert.");
  PutLine();
}

}  // namespace

bool IsBatchParameter(std::string_view parameter) {
  return parameter == "BATCH" || parameter == "Batch";
}

void StartUp(InstallSettings& settings) {
  SetDefaultOpenMode(kOpenReadWrite);
  Say("Loading TELKARO.EXE...");
  settings.MakerNotice = Cp437(kMakerNotice);
  // The guest password is an installer setting, not a built-in constant.
  if (std::string guest = GetEnvironment("TELKARO_GUEST_PASSWORD"); !guest.empty()) {
    settings.GuestPassword = guest.substr(0, 255);
  }

  if (ParamCount() < 1 || !IsBatchParameter(ParamStr(1))) {
    PutLine();
    SayLine("Starten Sie die Erstinstallation der QUVIX v3.25 mit INSTALL.BAT !");
    PutLine();
    EndRun(0);
  }

  HideCursor();
  Delay(500);

  settings.CdMode = false;
  if (ParamCount() >= 2) {
    std::string list = ParamStr(2);
    if (!list.empty() && FileExists(list) == 0) {
      settings.CdMode = true;
      // Made absolute against the start directory: the list is read much later, when the
      // current directory is the BBS directory (a list on the current drive named with its
      // drive, "C:LIST", too: that drive's current directory is the one that changes).
      settings.CdListFile = CanonicalDosPath(list, CurrentDirectory());
    }
  }

  DrawScreenFrame(settings);
  WriteWarnings();
}

void RunInstallation(InstallRun& run) {
  InstallSettings& settings = run.settings;
  StartUp(settings);
  RunPathDialogue(settings);                // phase 1
  UnpackPackage(settings);                  // phase 2
  UpdateAutoexec(settings);                 // phase 3
  AskSysopAccount(settings);                // phase 4
  WriteFirstBatches(settings);              // phase 5
  AskLineParameters(settings, run.lines);   // phase 6
  CreateBoxTree(settings);                  // phase 7
  WriteConfiguration(settings, run.lines);  // phase 8
  ShowStartHints();                         // phase 9
  InstallMenus(settings);                   // phase 10
  InstallChessGame(settings);               // phase 11
  TidyUp(settings);                         // phase 12
  FinishAndReboot(settings);                // phase 13
}

}  // namespace telkaro
