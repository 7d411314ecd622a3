// Phase 3: the passes over AUTOEXEC.BAT, AUTOEXEC.BOX and AUTOEXEC.TXT.
#include "installer/autoexec_update.h"

#include <array>

#include "console/colors.h"
#include "installer/questions.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "rundata/install_settings.h"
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

std::string Dir(const InstallSettings& settings, std::string_view name) {
  return settings.AutoexecDir + "\\" + std::string(name);
}

// The message of a directory whose AUTOEXEC.BAT cannot be changed. It stays within 79
// columns so that no character of it wraps onto a row of its own; a directory too long for
// one row puts the rest of the sentence on the next.
void SayCannotChange(const InstallSettings& settings) {
  const std::string head = Cp437(" Die AUTOEXEC.BAT in ") + settings.AutoexecDir;
  const std::string tail = Cp437(" kann nicht geändert werden (schreibgeschützt/voll?)!");
  if (head.size() + tail.size() < kScreenColumns) {
    PutLine(head + tail);
  } else {
    PutLine(head);
    PutLine(tail);
  }
}

void AskAutoexecDir(InstallSettings& settings) {
  Say(" Wo ist die AUTOEXEC.BAT: ");
  settings.AutoexecDir = EditAnswer(settings.AutoexecDir, 40);
  PutLine();
}

// Where AUTOEXEC.BAT is missing but AUTOEXEC.ALT is there: says so, and that it is kept.
void TellAboutKeptCopies(const InstallSettings& settings) {
  if (FileExists(Dir(settings, "AUTOEXEC.ALT")) != 0) return;
  const bool new_there = FileExists(Dir(settings, "AUTOEXEC.NEU")) == 0;
  const int colour = TextAttribute() & 0x0F;
  UseColor(kLightRed);
  PutLine(Cp437(" In ") + settings.AutoexecDir +
          Cp437(" fehlt die AUTOEXEC.BAT, dort liegt aber ") +
          (new_there ? "AUTOEXEC.ALT und AUTOEXEC.NEU." : "AUTOEXEC.ALT."));
  PutLine(Cp437(" Die AUTOEXEC.ALT (wohl die alte AUTOEXEC.BAT) bleibt erhalten; benennen Sie"));
  PutLine(Cp437(" sie in AUTOEXEC.BAT um oder geben Sie ein anderes Verzeichnis an."));
  UseColor(colour);
}

// One pass of writing the new file; true when it was written and put in place.
bool RewriteAutoexec(const InstallSettings& settings, bool& path_line_seen) {
  SayLine(" Ändere Autoexec.bat... (alte AUTOEXEC.BAT ==> AUTOEXEC.ALT)");
  TextReader old_file = ResetText(Dir(settings, "AUTOEXEC.BAT"));
  int open_error = IoResult();
  TextWriter new_file = RewriteText(Dir(settings, "AUTOEXEC.NEU"));
  open_error += IoResult();
  if (open_error != 0) {
    CloseText(old_file);
    CloseText(new_file);
    ClearIoError();
    return false;
  }

  const std::string& box = settings.BoxPath;
  WriteLine(new_file, "@ECHO OFF");
  WriteLine(new_file, "ECHO QUVIX v3.25 installed  " + settings.MakerNotice);
  WriteLine(new_file, "SET BOXPFAD=" + box);
  WriteLine(new_file, "SET BOXPROG=" + box);
  WriteLine(new_file, "SET BOXTEMP=" + settings.TempPath);
  WriteLine(new_file, "SET BOXMENU=" + settings.MenuPath);
  WriteLine(new_file, "SET BOXTRANS=A:");
  WriteLine(new_file, "SET DSZLOG=" + box + "\\GSZ_LOG.99");

  std::string line;
  while (ReadLine(old_file, line)) {
    if (std::optional<std::string> kept = CarriedOverLine(settings, line, path_line_seen))
      WriteLine(new_file, *kept);
  }
  if (!path_line_seen) WriteLine(new_file, NewPathLine(settings));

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
    DeleteFile(Dir(settings, "AUTOEXEC.NEU"));  // a half-written file is of no use to anyone
    ClearIoError();
    return false;
  }
  // The new file only counts as written once it is in place. When the old one cannot
  // be renamed (an AUTOEXEC.ALT that cannot be deleted), it stays as it was; when the new
  // one cannot take its name, the old one gets its name back. Either way the pass failed.
  bool in_place = RenameFile(Dir(settings, "AUTOEXEC.BAT"), Dir(settings, "AUTOEXEC.ALT"));
  if (in_place && !RenameFile(Dir(settings, "AUTOEXEC.NEU"), Dir(settings, "AUTOEXEC.BAT"))) {
    RenameFile(Dir(settings, "AUTOEXEC.ALT"), Dir(settings, "AUTOEXEC.BAT"));
    in_place = false;
  }
  if (!in_place) DeleteFile(Dir(settings, "AUTOEXEC.NEU"));
  ClearIoError();
  return in_place;
}

void WriteNetworkTemplate(const InstallSettings& settings) {
  TextWriter file = RewriteText(settings.BoxPath + "\\AUTOEXEC.TXT");
  WriteLine(file, "REM Das MUSS unbedingt in die Autoexec.bat jedes Rechners!");
  WriteLine(file, "REM Dabei ist BOXTEMP ein Ram-Laufwerk fuer alle Rechner");
  WriteLine(file, "REM und BOXMENU ein Ram-Laufwerk local bei jedem einzelnen");
  WriteLine(file);
  if (settings.ArjPath != settings.ZipPath) {
    WriteLine(file, "PATH = " + settings.ArjPath + ";" + settings.ZipPath + ";");
  } else {
    WriteLine(file, "PATH = " + settings.ArjPath + ";");
  }
  WriteLine(file, "SET BOXPFAD=" + settings.BoxPath + "  ; der Pfad zum Programm");
  WriteLine(file, "SET BOXPROG=" + settings.BoxPath +
                      "  ; der Pfad zu localen Programm-Dateien (EXE+OVR)");
  WriteLine(file, "SET BOXTEMP=" + settings.TempPath + "  ; ein gemeinsames RAM-LWK (Server)");
  WriteLine(file, "SET BOXMENU=" + settings.MenuPath + "  ; fuer jeden Rechner eins");
  WriteLine(file);
  WriteLine(file, "REM SET BOXTRANS=C:\\COPY wenn hier nix steht, dann werden");
  WriteLine(file, "REM Filetransfers von einer LOCALEN Line nach A: geleitet");
  WriteLine(file, "REM ansonsten in das angegebene Verzeichnis");
  CloseText(file);
  StopOnIoError();
}

}  // namespace

std::optional<std::string> CarriedOverLine(const InstallSettings& settings, const std::string& line,
                                           bool& path_line_seen) {
  std::string squeezed = UpcasedGerman(line);
  StripSpaces(squeezed);
  // An earlier run's SET lines go first: with a BBS path that mentions PATH they would
  // otherwise be kept as PATH lines and override the new ones at boot.
  if (ContainsAny(kOldSetLines, squeezed)) return std::nullopt;
  if (ContainsText("PATH", squeezed)) {
    path_line_seen = true;
    std::string path_line = line;
    if (!ContainsText(settings.ArjPath, squeezed)) AppendToPathList(settings.ArjPath, path_line);
    if (!ContainsText(settings.ZipPath, squeezed)) AppendToPathList(settings.ZipPath, path_line);
    return UpcasedGerman(path_line);
  }
  if (ContainsAny(kOldFrameLines, squeezed) || IsBlank(line)) return std::nullopt;
  return line;
}

std::string NewPathLine(const InstallSettings& settings) {
  std::string path_line = "PATH " + settings.BoxPath.substr(0, 1) + ":\\;";
  AppendToPathList(settings.ArjPath, path_line);
  if (!ContainsText(settings.ZipPath, path_line)) AppendToPathList(settings.ZipPath, path_line);
  return UpcasedGerman(path_line);
}

void UpdateAutoexec(InstallSettings& settings) {
  // The colour is the yellow left by the unpacking, the typed answers included.
  int failed_passes = 0;
  bool path_line_seen = false;  // by any pass so far
  bool done = false;
  while (!done) {
    UpcaseGerman(settings.AutoexecDir);
    if (!settings.AutoexecDir.empty() && settings.AutoexecDir.back() == '\\') {
      settings.AutoexecDir.pop_back();
    }
    // An AUTOEXEC.ALT without an AUTOEXEC.BAT beside it may be the only copy of the
    // user's file (a run ended between its two renames): it is deleted only once an
    // AUTOEXEC.BAT is there to take its place.
    if (FileExists(Dir(settings, "AUTOEXEC.BAT")) != 0) {
      ClearIoError();
      TellAboutKeptCopies(settings);
      AskAutoexecDir(settings);
      failed_passes = 0;
      continue;
    }
    DeleteFile(Dir(settings, "AUTOEXEC.ALT"));
    ClearIoError();
    if (RewriteAutoexec(settings, path_line_seen)) {
      done = true;
    } else if (++failed_passes >= kMaxFailedAutoexecPasses) {
      // A persisting failure (a write-protected start-up drive, a full disk): say so and
      // let the user name another directory instead of trying for ever.
      const int colour = TextAttribute() & 0x0F;
      UseColor(kLightRed);
      SayCannotChange(settings);
      UseColor(colour);
      AskAutoexecDir(settings);
      failed_passes = 0;
    }
  }

  UseColor(kYellow);
  const int row = WhereY();
  CopyFile(Dir(settings, "AUTOEXEC.BAT"), Dir(settings, "AUTOEXEC.BOX"), false);
  GotoXY(1, kStatusRow);
  ClearToEndOfRow();
  GotoXY(1, row);
  WriteNetworkTemplate(settings);
}

}  // namespace telkaro
