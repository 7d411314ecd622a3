// Phase 1: where the BBS is to live, the RAM drives and the packers.
#include "installer/path_dialogue.h"

#include <cstdint>

#include "console/colors.h"
#include "console/write_ansi.h"
#include "installer/install_settings.h"
#include "installer/questions.h"
#include "platform/console_io.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/process.h"
#include "services/drive_probing.h"
#include "services/file_utils.h"
#include "services/text_utils.h"

namespace telkaro {

namespace {

constexpr std::size_t kMaxProposedBoxPath = 12;

void WarnAboutMissingPackers() {
  SignalTone();
  UseColor(kLightRed);
  SayLine("Die Box-Software läuft ohne die Packprogramme ARJ und PKZIP möglicherweisse");
  SayLine("nicht einwandfrei ! Sie sollten diese beiden Packprogramme unbedingt besorgen");
  SayLine("und in den DOS-PATH Befehl legen, sowie die APACK.BAT und BPACK.BAT ent-");
  SayLine("sprechend anpassen, oder jetzt mit Control-Break abbrechen!");
  PutLine();
  SignalTone();
  UseColor(kLightGreen);
  SayLine("Die neusten ARJ- und PKZIP- Versionen können Sie in meiner Box rund um die Uhr");
  SayLine("unter " + std::string(kMakerBoxPhone) +
          " mit Login \"GAST\" im Verzeichnis: Filebase, IBM/PACKER holen.");
  PutLine();
}

[[noreturn]] void EndWithError(std::string_view utf8_message) {
  UseColor(kLightRed);
  PutLine();
  SayLine(utf8_message);
  SignalTone();
  EndRun(1);
}

std::int32_t FreeSpaceOfPathDrive(const std::string& path) {
  if (path.empty()) return -1;
  int drive = static_cast<unsigned char>(path[0]) - 64;
  if (drive < 1 || drive > 26) return -1;  // not a drive letter: no such drive
  return DiskFree(drive);
}

void AskBoxPath() {
  PutChar('\r');
  UseColor(kLightCyan);
  Say(" Der Pfad für die Box-Soft ist : ");
  UseColor(kWhite);
  Settings.BoxPath = EditAnswer(Settings.BoxPath, 12);
  PutLine();
  TrimPath(Settings.BoxPath);
  // "." and ".." folded before the checks: C:\BOX\.. is the root and as short as "C:". A
  // path without "\" after the drive starts at the root too, which is current when the
  // directory is made.
  Settings.BoxPath = FoldedPath(Settings.BoxPath);
  while (!Settings.BoxPath.empty() && Settings.BoxPath.back() == '\\') Settings.BoxPath.pop_back();
}

void AskPath(std::string_view prompt, std::string& field) {
  field = Ask(prompt, field, 40);
  TrimPath(field);
}

void EnterBoxDirectory() {
  UseColor(kLightRed);
  const std::string drive(1, Settings.BoxPath[0]);
  bool reached = ChangeDirectory(drive + ":") && ChangeDirectory(drive + ":\\");
  reached = reached && IoResult() == 0;
  ClearIoError();
  if (!reached) {
    PutLine(" Laufwerk " + drive + " kann nicht angesprochen werden!");
    EndRun(1);
  }
  MakeDirectory(Settings.BoxPath);  // an existing directory is fine
  ClearIoError();
  bool entered = ChangeDirectory(Settings.BoxPath);
  ClearIoError();
  if (!entered) {
    PutLine(" Verzeichnis " + Settings.BoxPath + " kann nicht erstellt werden!");
    EndRun(1);
  }
}

}  // namespace

std::string ProgramDirectory(std::string_view program_path) {
  std::string directory(program_path.substr(0, program_path.rfind('\\') + 1));
  if (directory.empty()) directory = program_path.size() >= 2 ? program_path.substr(0, 2) : "";
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return directory;
}

void RunPathDialogue() {
  Settings.ArjPath.clear();
  Settings.ZipPath.clear();
  Settings.UnzipProgram.clear();
  Settings.FaxPath = "C:\\FAX";
  Settings.BoxPath = ProgramDirectory(ParamStr(0));
  Settings.AutoexecPathLineSeen = false;
  Settings.TempPath = "D:";
  Settings.MenuPath = "D:";
  Settings.SourcePath = Settings.BoxPath;

  UseColor(kLightCyan);
  Say(" Suche den ARJ-Packer...");
  FindOnDrives("ARJ.EXE", Settings.ArjPath);
  UseColor(kLightCyan);
  Say(" Suche den ZIP-Packer...");
  FindOnDrives("PKZIP.EXE", Settings.ZipPath);
  if (Settings.ArjPath.empty() || Settings.ZipPath.empty()) WarnAboutMissingPackers();

  UseColor(kLightCyan);
  Settings.FromDiskette = false;
  if (!Settings.SourcePath.empty()) {
    char letter = UpcasedGerman(Settings.SourcePath.substr(0, 1))[0];
    if (letter == 'A' || letter == 'B') {
      Settings.FromDiskette = true;
      Settings.BoxPath = "C:\\BOX";
    }
  }
  if (Settings.BoxPath.size() > kMaxProposedBoxPath) Settings.BoxPath = "C:\\BOX";

  PutChar('\r');
  Say(" Suche mögliches Laufwerk...     ");
  Settings.BoxPath = ChooseBoxDrive(Settings.BoxPath);

  AskBoxPath();
  if (Settings.BoxPath.size() < 4) EndWithError(" Ungültiger Pfad, geben Sie z.B. C:\\BOX an !");
  if (FreeSpaceOfPathDrive(Settings.BoxPath) < kMinBoxDriveFree) {
    EndWithError(" Auf dem Box-Laufwerk müssen mindestens 5 MByte Speicher frei sein!");
  }

  Settings.TempPath = GuessRamDrive();
  Settings.MenuPath = Settings.TempPath;
  AskPath(" Temp-Pfad  (Ramlaufwerk >250k): ", Settings.TempPath);
  Settings.MenuPath = Settings.TempPath;
  AskPath(" Menü-Pfad  (Ramlaufwerk >125k): ", Settings.MenuPath);
  AskPath(" PKZIP und PKUNZIP-Pfad        : ", Settings.ZipPath);
  AskPath(" ARJ-Pfad                      : ", Settings.ArjPath);

  Settings.FaxPath = Settings.BoxPath + "\\FAX";
  Settings.AutoexecDir = "C:";
  Settings.AutoexecUpdateDone = false;

  EnterBoxDirectory();
}

}  // namespace telkaro
