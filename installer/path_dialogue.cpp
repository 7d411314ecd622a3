// Phase 1: where the BBS is to live, the RAM drives and the packers.
#include "installer/path_dialogue.h"

#include <cstdint>

#include "console/colors.h"
#include "console/write_ansi.h"
#include "installer/questions.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/dos_path_text.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "rundata/install_settings.h"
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
  const int drive = path.empty() ? 0 : DriveNumber(path[0]);
  if (drive == 0) return -1;  // not a drive letter: no such drive
  return DiskFree(drive);
}

void AskBoxPath(InstallSettings& settings) {
  PutChar('\r');
  UseColor(kLightCyan);
  Say(" Der Pfad für die Box-Soft ist : ");
  UseColor(kWhite);
  settings.BoxPath = EditAnswer(settings.BoxPath, 12);
  PutLine();
  TrimPath(settings.BoxPath);
  // "." and ".." folded before the checks: C:\BOX\.. is the root and as short as "C:". A
  // path without "\" after the drive starts at the root too, which is current when the
  // directory is made.
  settings.BoxPath = FoldedPath(settings.BoxPath);
  while (!settings.BoxPath.empty() && settings.BoxPath.back() == '\\') settings.BoxPath.pop_back();
}

void AskPath(std::string_view prompt, std::string& field) {
  field = Ask(prompt, field, 40);
  TrimPath(field);
}

void EnterBoxDirectory(const InstallSettings& settings) {
  UseColor(kLightRed);
  const std::string drive(1, settings.BoxPath[0]);
  bool reached = ChangeDirectory(drive + ":") && ChangeDirectory(drive + ":\\");
  reached = reached && IoResult() == 0;
  ClearIoError();
  if (!reached) {
    PutLine(" Laufwerk " + drive + " kann nicht angesprochen werden!");
    EndRun(1);
  }
  MakeDirectory(settings.BoxPath);  // an existing directory is fine
  ClearIoError();
  bool entered = ChangeDirectory(settings.BoxPath);
  ClearIoError();
  if (!entered) {
    PutLine(" Verzeichnis " + settings.BoxPath + " kann nicht erstellt werden!");
    EndRun(1);
  }
}

}  // namespace

std::string ProgramDirectory(std::string_view program_path) {
  std::string directory = DirectoryPart(program_path);
  if (directory.empty()) directory = program_path.size() >= 2 ? program_path.substr(0, 2) : "";
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return directory;
}

void RunPathDialogue(InstallSettings& settings) {
  settings.ArjPath.clear();
  settings.ZipPath.clear();
  settings.UnzipProgram.clear();
  settings.FaxPath = "C:\\FAX";
  settings.BoxPath = ProgramDirectory(ParamStr(0));
  settings.TempPath = "D:";
  settings.MenuPath = "D:";
  settings.SourcePath = settings.BoxPath;

  UseColor(kLightCyan);
  Say(" Suche den ARJ-Packer...");
  FindOnDrives(settings.SourcePath, "ARJ.EXE", settings.ArjPath);
  UseColor(kLightCyan);
  Say(" Suche den ZIP-Packer...");
  FindOnDrives(settings.SourcePath, "PKZIP.EXE", settings.ZipPath);
  if (settings.ArjPath.empty() || settings.ZipPath.empty()) WarnAboutMissingPackers();

  UseColor(kLightCyan);
  settings.FromDiskette = false;
  if (!settings.SourcePath.empty()) {
    const int drive = DriveNumber(settings.SourcePath[0]);
    if (drive == 1 || drive == 2) {  // A: or B:
      settings.FromDiskette = true;
      settings.BoxPath = "C:\\BOX";
    }
  }
  if (settings.BoxPath.size() > kMaxProposedBoxPath) settings.BoxPath = "C:\\BOX";

  PutChar('\r');
  Say(" Suche mögliches Laufwerk...     ");
  settings.BoxPath = ChooseBoxDrive(settings.BoxPath);

  AskBoxPath(settings);
  if (settings.BoxPath.size() < 4) EndWithError(" Ungültiger Pfad, geben Sie z.B. C:\\BOX an !");
  if (FreeSpaceOfPathDrive(settings.BoxPath) < kMinBoxDriveFree) {
    EndWithError(" Auf dem Box-Laufwerk müssen mindestens 5 MByte Speicher frei sein!");
  }

  settings.TempPath = GuessRamDrive();
  settings.MenuPath = settings.TempPath;
  AskPath(" Temp-Pfad  (Ramlaufwerk >250k): ", settings.TempPath);
  settings.MenuPath = settings.TempPath;
  AskPath(" Menü-Pfad  (Ramlaufwerk >125k): ", settings.MenuPath);
  AskPath(" PKZIP und PKUNZIP-Pfad        : ", settings.ZipPath);
  AskPath(" ARJ-Pfad                      : ", settings.ArjPath);

  settings.FaxPath = settings.BoxPath + "\\FAX";
  settings.AutoexecDir = "C:";

  EnterBoxDirectory(settings);
}

}  // namespace telkaro
