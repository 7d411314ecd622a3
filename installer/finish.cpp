// Phases 7-13: tree, extras, configuration, menus, chess game, tidying up and the end.
#include "installer/finish.h"

#include <cstdint>
#include <initializer_list>

#include "bbsdata/bbs_data.h"
#include "console/colors.h"
#include "console/write_ansi.h"
#include "generators/generators.h"
#include "installer/questions.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/keyboard.h"
#include "rundata/install_settings.h"
#include "services/file_utils.h"

namespace telkaro {

namespace {

constexpr std::uint8_t kMagentaOnBlack = 0x0D;

std::string InBox(const InstallSettings& settings, std::string_view relative) {
  return settings.BoxPath + std::string(relative);
}

void ChangeDirectoryQuietly(const std::string& path) {
  ChangeDirectory(path);
  ClearIoError();
}

void MoveAll(const InstallSettings& settings, std::initializer_list<std::string_view> masks,
             std::string_view dest) {
  for (std::string_view mask : masks) MoveFiles(InBox(settings, mask), InBox(settings, dest));
}

// The unzip program with its argument text. Its output would go over the top of the
// window, so the cursor goes there and comes back to the row it was on.
void RunUnzipAtTop(const InstallSettings& settings,
                   std::initializer_list<std::string_view> argument_texts) {
  const int row = WhereY();
  for (std::string_view arguments : argument_texts) {
    GotoXY(1, 1);
    RunCommandInterpreter("/C " + settings.UnzipProgram + std::string(arguments));
  }
  GotoXY(1, row);
}

// Waits for one key; an extended key counts as one (its scan code is taken too).
std::uint8_t WaitForOneKey() {
  std::uint8_t key = ReadKey();
  if (key == 0) ReadKey();
  return key;
}

void ChooseCdMenus(const InstallSettings& settings) {
  std::string text = "\r\n";
  WriteAnsi(text);
  text = "\x1b[37m\x1b[1m" +
         Cp437(" Sie können an dieser Stelle zwischen 2 Grund-Menüs auswählen:") + "\x1b[K\r\n";
  WriteAnsi(text);
  text =
      Cp437(" Wenn Sie anstatt der CD-Menüs lieber die Jorba-Menüs haben wollen,") + "\x1b[K\r\n";
  WriteAnsi(text);
  text = Cp437(" drücken Sie jetzt \"C\", ansonsten eine beliebige Taste.") + "\x1b[K";
  WriteAnsi(text);

  DiscardTypeAhead();
  std::uint8_t key = WaitForOneKey();
  if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
  std::string choice;
  if (key == 'C') {
    choice = Cp437("Normale Jorba-Menüs");
  } else {
    RunCommandInterpreter("/C " + settings.UnzipProgram + " -o CDMENUES.ZIP >NUL");
    choice = Cp437("CD-Menüs");
  }
  text = "\r\n\x1b[K " + choice + " werden installiert...\r\n";
  WriteAnsi(text);
}

}  // namespace

std::vector<std::string> BoxDirectories(bool cd_mode) {
  std::vector<std::string> directories = {"\\CD-ROM",   "\\DOCUMENT", "\\FILELIST",
                                          "\\FILEBASE", "\\GAMES",    "\\GAMES\\VOVIDAV"};
  if (!cd_mode) directories.push_back("\\IBMDFUE");
  for (const char* name : {"\\MENUES", "\\NETZ", "\\NETZ\\PACKETE", "\\NETZ\\FILES", "\\NETZ\\TEMP",
                           "\\PROT", "\\TEXTE", "\\UPLOAD0"}) {
    directories.push_back(name);
  }
  return directories;
}

void CreateBoxTree(const InstallSettings& settings) {
  PutLine();
  UseColor(kYellow);
  Say(" Dateien und Pfade werden erstellt...");
  ClearToEndOfRow();
  PutLine();
  PutLine();

  for (const std::string& directory : BoxDirectories(settings.CdMode)) {
    MakeDirectory(InBox(settings, directory));  // an existing one is fine
  }
  ClearIoError();

  MoveFiles(InBox(settings, "\\VOVE.EXE"), InBox(settings, "\\MENUES"));
  CopyFile(InBox(settings, "\\MENU8.XXX"), InBox(settings, "\\MENUES\\MENU8.ME"), false);
  MoveAll(settings,
          {"\\MENU8.XXX", "\\TAMOCIAO.MEN", "\\*.TX", "\\*.ANS", "\\*.XXX", "\\EDITMEN.ZIP",
           "\\EDITMEN.DOC", "\\CDMENUES.ZIP"},
          "\\MENUES");

  RunUnzipAtTop(settings, {" -o GSZ0202.ZIP GCOLORS.EXE GSZ.EXE >NUL",
                           " -o X00-202.ZIP X00.EXE XU.EXE X00.SYS >NUL"});
  MoveAll(settings, {"\\GCOLORS.EXE", "\\GSZ.EXE"}, "\\PROT");

  if (!settings.CdMode) {
    MoveAll(settings, {"\\GSZ0202.ZIP", "\\X00-202.ZIP", "\\RE-RIDOV.ARJ"}, "\\IBMDFUE");
    CopyFile(InBox(settings, "\\VO-VIDAV.ZIP"), InBox(settings, "\\IBMDFUE\\VO-VIDAV.ZIP"), false);
    if (settings.ArchivePresent) {
      // The BBS offers its own distribution archive for download.
      CopyFile(settings.SourcePath + "\\" + settings.ArchiveName,
               InBox(settings, "\\IBMDFUE\\") + settings.ArchiveName, false);
    }
  }
  MoveFiles(InBox(settings, "\\VO-VIDAV.ZIP"), InBox(settings, "\\GAMES\\VOVIDAV"));
}

void WriteConfiguration(const InstallSettings& settings, const LineTable& lines) {
  UseColor(kYellow);
  GotoXY(1, kStatusRow);
  Say(" Verschiedene Config-Dateien werden erstellt...");
  ClearToEndOfRow();
  PutLine();
  WriteConfigFiles(settings, lines);
  WriteBaseTables(settings);
  WriteUserFile(settings);
}

void ShowStartHints() {
  UseColor(kYellow);
  PutLine();
  SayLine(" In die Box können Sie, indem Sie einfach BOX.BAT aufrufen.");
  SayLine(" Sie dürfen sich selbst NIE einen Userlevel<15 setzten!");
  SayLine(" Die anderen Lines werden mit BOX [Line] gestartet (z.B.: BOX 1 )");
  SayLine(" Wenn die Line NICHT an einem Modem, sondern an einem anderen");
  SayLine(" Computer hängt (Null-Modem-Kabel) dann muß diese mit BOX 1 LOCAL");
  SayLine(" gestartet werden...");
}

void InstallMenus(const InstallSettings& settings) {
  UseColor(kYellow);
  ChangeDirectoryQuietly(InBox(settings, "\\MENUES"));
  const std::string cd_menus = InBox(settings, "\\MENUES\\CDMENUES.ZIP");
  if (FileExists(cd_menus) == 0) {
    if (settings.CdMode) {
      ChooseCdMenus(settings);
    } else {
      DeleteByMask(cd_menus);  // the standard menus stay
    }
  }
  ClearIoError();
  PrepareMenus(settings);
  PutLine(Cp437(" Menü-Dateien werden mit ") + InBox(settings, "\\MENUES\\MEN.BAT erstellt..."));

  const int row = WhereY();
  GotoXY(1, 1);
  RunCommandInterpreter("/C MEN.BAT");
  HideCursor();
  UseColor(kYellow);
  GotoXY(1, row);
}

void InstallChessGame(const InstallSettings& settings) {
  ChangeDirectoryQuietly(settings.BoxPath);
  ChangeDirectoryQuietly(settings.BoxPath.substr(0, 1) + ":");
  ChangeDirectoryQuietly(InBox(settings, "\\GAMES\\VOVIDAV"));
  RunUnzipAtTop(settings, {" -o VO-VIDAV.ZIP >NUL"});
  WriteChessConfig(settings);
  DeleteByMask(InBox(settings, "\\PKUNZIP.EXE"));  // the unzip program does not stay in the BBS
  ChangeDirectoryQuietly(settings.BoxPath);
}

void TidyUp(const InstallSettings& settings) {
  PutLine();
  UseColor(kYellow);
  SayLine(" Box-Grund-Installation fertig...");
  DiscardTypeAhead();
  DeleteByMask(InBox(settings, "\\MENUES\\*.XXX"));
  PutLine();
  SayLine(" Lesen bitte sorgfältig die Dateien MANUAL.DOC und WASISTNEU.TXT durch!");
  PutLine(Cp437(" Alle DOCUs sind in ") + InBox(settings, "\\DOCUMENT abgelegt!"));
  PutLine();
  MoveAll(settings, {"\\*.DOC", "\\*.TXT", "\\WASISNEU.*", "\\FDBATCH.ZIP"}, "\\DOCUMENT");
  PutChar('\r');
  ClearToEndOfRow();
  WriteTossBatch(settings);
  if (settings.ArchivePresent && !settings.CdMode) {
    // The rest of the installer's own files in an unpacked download.
    for (const char* name : {"\\B_INST.BAT", "\\INSTALL.BAT", "\\FILE_ID.DIZ"}) {
      DeleteByMask(settings.SourcePath + name);
    }
  }
}

void FinishAndReboot(const InstallSettings& settings) {
  UseColor(kYellow);
  SayLine(" Um RE-RIDOV zu installieren starten Sie dann einfach INSTALL.EXE");
  SayLine(" Um Fido und Jorba-Tamo-Netz einzurichten, lesen Sie FIDO.DOC");
  PutLine();
  UseColor(kWhite);
  SayLine(" Ich führe jetzt einen NEUSTART des Computers durch, damit die");
  SayLine(" SET-Befehle in der Autoexec.bat wirksam werden");
  SayLine(" Die Box können Sie dann einfach mit BOX starten!");
  PutLine();
  SayLine(" STELLEN SIE UNBEDINGT SICHER, daß sich in ihrer CONFIG.SYS Datei folgender");
  SayLine(" Befehl befindet:  SHELL=C:\\COMMAND.COM C:\\ /P /E:512");
  SayLine(" wichtig dabei ist eine genügend grosse Variable für das Command-Environment!");
  if (settings.FromDiskette) {
    PutLine();
    SetTextAttribute(kMagentaOnBlack);
    ClearToEndOfRow();
    SayLine("Nehmen Sie die Diskette aus dem Laufwerk und drücken Sie eine beliebige Taste!");
  }
  SignalTone();
  Delay(1000);
  SignalTone();
  SayLine(" --  Taste  --");
  DiscardTypeAhead();
  WaitForOneKey();
  Reboot();
}

}  // namespace telkaro
