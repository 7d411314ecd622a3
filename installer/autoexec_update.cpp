// Phase 3: the passes over AUTOEXEC.BAT, AUTOEXEC.BOX and AUTOEXEC.TXT.
#include "installer/autoexec_update.h"

#include <array>

#include "console/colors.h"
#include "installer/install_settings.h"
#include "installer/questions.h"
#include "platform/console_io.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/screen.h"
#include "platform/text_file.h"
#include "services/file_utils.h"
#include "services/text_utils.h"

namespace telkaro {

namespace {

// Lines of an earlier installation, recognised in the upper-cased line without blanks.
constexpr std::array<std::string_view, 6> kOldSetLines = {
    "SETBOXPFAD=", "SETBOXTEMP=", "SETBOXMENU=", "SETBOXPROG=", "SETBOXTRANS=", "SETDSZLOG="};
constexpr std::array<std::string_view, 5> kOldFrameLines = {"@ECHO----", "ECHO----", "SERIAL.CFG",
                                                            "@ECHOOFF", "QUVIXV"};

template <std::size_t N>
bool ContainsAny(const std::array<std::string_view, N>& needles, const std::string& text) {
  for (std::string_view needle : needles) {
    if (ContainsText(needle, text)) return true;
  }
  return false;
}

std::string Dir(std::string_view name) {
  return Settings.AutoexecDir + "\\" + std::string(name);
}

// The message of a directory whose AUTOEXEC.BAT cannot be changed. It stays within 79
// columns so that no character of it wraps onto a row of its own; a directory too long for
// one row puts the rest of the sentence on the next.
void SayCannotChange() {
  const std::string head = Cp437(" Die AUTOEXEC.BAT in ") + Settings.AutoexecDir;
  const std::string tail = Cp437(" kann nicht geändert werden (schreibgeschützt/voll?)!");
  if (head.size() + tail.size() < kScreenColumns) {
    PutLine(head + tail);
  } else {
    PutLine(head);
    PutLine(tail);
  }
}

void AskAutoexecDir() {
  Say(" Wo ist die AUTOEXEC.BAT: ");
  Settings.AutoexecDir = EditAnswer(Settings.AutoexecDir, 40);
  PutLine();
}

// Where AUTOEXEC.BAT is missing but AUTOEXEC.ALT is there: says so, and that it is kept.
void TellAboutKeptCopies() {
  if (FileExists(Dir("AUTOEXEC.ALT")) != 0) return;
  const bool new_there = FileExists(Dir("AUTOEXEC.NEU")) == 0;
  const int colour = TextAttribute() & 0x0F;
  UseColor(kLightRed);
  PutLine(Cp437(" In ") + Settings.AutoexecDir +
          Cp437(" fehlt die AUTOEXEC.BAT, dort liegt aber ") +
          (new_there ? "AUTOEXEC.ALT und AUTOEXEC.NEU." : "AUTOEXEC.ALT."));
  PutLine(Cp437(" Die AUTOEXEC.ALT (wohl die alte AUTOEXEC.BAT) bleibt erhalten; benennen Sie"));
  PutLine(Cp437(" sie in AUTOEXEC.BAT um oder geben Sie ein anderes Verzeichnis an."));
  UseColor(colour);
}

// One pass of writing the new file; true when it was written and put in place.
bool RewriteAutoexec() {
  SayLine(" Ändere Autoexec.bat... (alte AUTOEXEC.BAT ==> AUTOEXEC.ALT)");
  TextReader old_file = ResetText(Dir("AUTOEXEC.BAT"));
  int open_error = IoResult();
  TextWriter new_file = RewriteText(Dir("AUTOEXEC.NEU"));
  open_error += IoResult();
  if (open_error != 0) {
    CloseText(old_file);
    CloseText(new_file);
    ClearIoError();
    return false;
  }

  const std::string& box = Settings.BoxPath;
  WriteLine(new_file, "@ECHO OFF");
  WriteLine(new_file, "ECHO QUVIX v3.25 installed  " + Settings.MakerNotice);
  WriteLine(new_file, "SET BOXPFAD=" + box);
  WriteLine(new_file, "SET BOXPROG=" + box);
  WriteLine(new_file, "SET BOXTEMP=" + Settings.TempPath);
  WriteLine(new_file, "SET BOXMENU=" + Settings.MenuPath);
  WriteLine(new_file, "SET BOXTRANS=A:");
  WriteLine(new_file, "SET DSZLOG=" + box + "\\GSZ_LOG.99");

  std::string line;
  while (ReadLine(old_file, line)) {
    if (std::optional<std::string> kept = CarriedOverLine(line)) WriteLine(new_file, *kept);
  }
  if (!Settings.AutoexecPathLineSeen) WriteLine(new_file, NewPathLine());

  WriteLine(new_file, "ECHO  -----------------------------------------------------");
  WriteLine(new_file, "ECHO  ----    Starten Sie die QUVIX einfach mit BOX    ----");
  WriteLine(new_file, "ECHO  -----------------------------------------------------");
  WriteLine(new_file);

  int error = IoResult();
  CloseText(old_file);
  error += IoResult();
  CloseText(new_file);
  error += IoResult();
  if (error != 0) {
    DeleteFile(Dir("AUTOEXEC.NEU"));  // a half-written file is of no use to anyone
    ClearIoError();
    return false;
  }
  // The new file only counts as written once it is in place. When the old one cannot
  // be renamed (an AUTOEXEC.ALT that cannot be deleted), it stays as it was; when the new
  // one cannot take its name, the old one gets its name back. Either way the pass failed.
  bool in_place = RenameFile(Dir("AUTOEXEC.BAT"), Dir("AUTOEXEC.ALT"));
  if (in_place && !RenameFile(Dir("AUTOEXEC.NEU"), Dir("AUTOEXEC.BAT"))) {
    RenameFile(Dir("AUTOEXEC.ALT"), Dir("AUTOEXEC.BAT"));
    in_place = false;
  }
  if (!in_place) DeleteFile(Dir("AUTOEXEC.NEU"));
  ClearIoError();
  return in_place;
}

void WriteNetworkTemplate() {
  TextWriter file = RewriteText(Settings.BoxPath + "\\AUTOEXEC.TXT");
  WriteLine(file, "REM Das MUSS unbedingt in die Autoexec.bat jedes Rechners!");
  WriteLine(file, "REM Dabei ist BOXTEMP ein Ram-Laufwerk fuer alle Rechner");
  WriteLine(file, "REM und BOXMENU ein Ram-Laufwerk local bei jedem einzelnen");
  WriteLine(file);
  if (Settings.ArjPath != Settings.ZipPath) {
    WriteLine(file, "PATH = " + Settings.ArjPath + ";" + Settings.ZipPath + ";");
  } else {
    WriteLine(file, "PATH = " + Settings.ArjPath + ";");
  }
  WriteLine(file, "SET BOXPFAD=" + Settings.BoxPath + "  ; der Pfad zum Programm");
  WriteLine(file, "SET BOXPROG=" + Settings.BoxPath +
                      "  ; der Pfad zu localen Programm-Dateien (EXE+OVR)");
  WriteLine(file, "SET BOXTEMP=" + Settings.TempPath + "  ; ein gemeinsames RAM-LWK (Server)");
  WriteLine(file, "SET BOXMENU=" + Settings.MenuPath + "  ; fuer jeden Rechner eins");
  WriteLine(file);
  WriteLine(file, "REM SET BOXTRANS=C:\\COPY wenn hier nix steht, dann werden");
  WriteLine(file, "REM Filetransfers von einer LOCALEN Line nach A: geleitet");
  WriteLine(file, "REM ansonsten in das angegebene Verzeichnis");
  CloseText(file);
  StopOnIoError();
}

}  // namespace

std::optional<std::string> CarriedOverLine(const std::string& line) {
  std::string squeezed = UpcasedGerman(line);
  StripSpaces(squeezed);
  // An earlier run's SET lines go first: with a BBS path that mentions PATH they would
  // otherwise be kept as PATH lines and override the new ones at boot.
  if (ContainsAny(kOldSetLines, squeezed)) return std::nullopt;
  if (ContainsText("PATH", squeezed)) {
    Settings.AutoexecPathLineSeen = true;
    std::string path_line = line;
    if (!ContainsText(Settings.ArjPath, squeezed)) AppendToPathList(Settings.ArjPath, path_line);
    if (!ContainsText(Settings.ZipPath, squeezed)) AppendToPathList(Settings.ZipPath, path_line);
    return UpcasedGerman(path_line);
  }
  if (ContainsAny(kOldFrameLines, squeezed) || IsBlank(line)) return std::nullopt;
  return line;
}

std::string NewPathLine() {
  std::string path_line = "PATH " + Settings.BoxPath.substr(0, 1) + ":\\;";
  AppendToPathList(Settings.ArjPath, path_line);
  if (!ContainsText(Settings.ZipPath, path_line)) AppendToPathList(Settings.ZipPath, path_line);
  return UpcasedGerman(path_line);
}

void UpdateAutoexec() {
  // The colour is the yellow left by the unpacking, the typed answers included.
  int failed_passes = 0;
  while (!Settings.AutoexecUpdateDone) {
    UpcaseGerman(Settings.AutoexecDir);
    if (!Settings.AutoexecDir.empty() && Settings.AutoexecDir.back() == '\\') {
      Settings.AutoexecDir.pop_back();
    }
    // An AUTOEXEC.ALT without an AUTOEXEC.BAT beside it may be the only copy of the
    // user's file (a run ended between its two renames): it is deleted only once an
    // AUTOEXEC.BAT is there to take its place.
    if (FileExists(Dir("AUTOEXEC.BAT")) != 0) {
      ClearIoError();
      TellAboutKeptCopies();
      AskAutoexecDir();
      failed_passes = 0;
      continue;
    }
    DeleteFile(Dir("AUTOEXEC.ALT"));
    ClearIoError();
    if (RewriteAutoexec()) {
      Settings.AutoexecUpdateDone = true;
    } else if (++failed_passes >= kMaxFailedAutoexecPasses) {
      // A persisting failure (a write-protected start-up drive, a full disk): say so and
      // let the user name another directory instead of trying for ever.
      const int colour = TextAttribute() & 0x0F;
      UseColor(kLightRed);
      SayCannotChange();
      UseColor(colour);
      AskAutoexecDir();
      failed_passes = 0;
    }
  }

  UseColor(kYellow);
  const int row = WhereY();
  CopyFile(Dir("AUTOEXEC.BAT"), Dir("AUTOEXEC.BOX"), false);
  GotoXY(1, kStatusRow);
  ClearToEndOfRow();
  GotoXY(1, row);
  WriteNetworkTemplate();
}

}  // namespace telkaro
