// The small batch files the BBS calls at fixed moments or the sysop runs: fax reception,
// archive comments, the sysop-call, login and clock hooks, the file-list job, the watch
// window, the picture viewer hook, the menu conversion, the schedule example and the mail
// tosser. Most carry German comments telling the sysop what to put there.
#include "generators/file_writers.h"
#include "generators/generated_file.h"
#include "generators/generators.h"
#include "platform/files/dos_error.h"
#include "platform/names/cp437.h"
#include "rundata/install_settings.h"

namespace telkaro {

void WriteFaxBatch(const InstallSettings& settings) {
  WriteCheckedFile(InBoxPath(settings, "FAX.BAT"), [&](TextWriter& out) {
    WriteFixedLines(out, {
                             "@echo off",
                             "cls",
                             "echo Starte-Faxempfang ...",
                             "rem xu lock:1:19200:8n1 set:1:19200:8n1",
                         });
    WriteLine(out, Cp437("cd ") + settings.FaxPath);
    WriteFixedLines(out, {
                             "rock-fax /R",
                             "rem xu lock:1:38400:8n1 set:1:38400:8n1",
                             "XU PORT:1:OFF",
                             "XU PORT:1:ON",
                         });
    WriteLine(out, Cp437("cd ") + settings.BoxPath);
  });
}

void WritePackBatches(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "APACK.BAT"), {
                                                       "@ECHO OFF",
                                                       "ARJ c -s1 -z%BOXPFAD%\\JORBA.BOX %1 >NUL",
                                                   });
  WriteFixedFile(InBoxPath(settings, "BPACK.BAT"),
                 {
                     "@ECHO OFF",
                     "PKZIP -z -k -- -+ %1 < %BOXPFAD%\\JORBA.BOX >NUL",
                 });
}

namespace {

void WriteRingBatch(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "KLINGEL.BAT"),
                 {
                     "@ECHO OFF",
                     "REM Hier kann ein Befehl zum Klingeln bei SYSOP-RUF stehen..",
                     "REM das wir dann ausgefuehrt, wenn das WATCH-Fenster nicht laeuft !",
                     "REM fuer Novell-Lite z.B.: ",
                     "REM NET SEND \"%2\" LINE-0",
                     "REM dabei ist %1 die Line, %2 der User + Grund, LINE-0 der Sysop-Rechner",
                     "REM %1 wird hier nicht benutzt, da der ja sowiso von NET gezeigt wird",
                 });
}

void WriteLoginReportBatch(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "MELDUNG.BAT"),
                 {
                     "@ECHO OFF",
                     "REM Wie KLINGEL.BAT, nur dass hier die User gemeldet werden,",
                     "REM die sich gerade in die Box einloggen",
                     "REM hier ist: %1 die Line, %2 der User und %3=\"kommt\"",
                 });
}

void WriteTimeSyncBatch(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "TIMESYNC.BAT"),
                 {
                     "@ECHO OFF",
                     "REM Hier kann man die Zeit des Rechners (alle halbe Stunde) stellen lassen",
                     "REM zum Beispiel mit einer Atomuhrkarte, oder/und die anderen Rechner auf",
                     "REM einen Server-Rechner synconisieren lassen...",
                 });
}

void WriteFileListBatch(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "MAKELIST.BAT"),
                 {
                     "@ECHO OFF",
                     "REM   Erstellt jedesmal die Filelisten und File-Top-Listen ....",
                     "REM   Also schon mindestens 1* die Woche laufen lassen...je nachdem...",
                     "%BOXPROG%\\FILENEUE.EXE LIST",
                     "%BOXPROG%\\AREALIST.EXE",
                     "",
                 });
}

void WriteWatchBatch(const InstallSettings& settings) {
  WriteCheckedFile(InBoxPath(settings, "W.BAT"), [&](TextWriter& out) {
    const std::string drive = BoxDriveLine(settings);
    WriteFixedLines(out, {
                             "@ECHO OFF",
                             "REM Hiermit wird das WATCH-Fenster gestartet",
                             "REM W fuer Line-0 eingeben, oder z.B. W 8 fuer Line-8",
                             "",
                             ":weiter",
                         });
    WriteLine(out, drive);
    WriteFixedLines(out, {
                             "CD %BOXPFAD%",
                             "%BOXPROG%\\WATCH.EXE %1 %2",
                             "if errorlevel 100 goto ende",
                         });
    WriteLine(out, drive);
    WriteFixedLines(out, {
                             "CD %BOXPFAD%",
                             "CALL %BOXPFAD%\\BOX.BAT %1",
                             "goto weiter",
                             ":ende",
                         });
    WriteLine(out, drive);
    WriteFixedLines(out, {"CD %BOXPFAD%"});
  });
}

}  // namespace

void WriteHookFiles(const InstallSettings& settings) {
  WriteRingBatch(settings);
  WriteLoginReportBatch(settings);
  WriteTimeSyncBatch(settings);
  WriteFileListBatch(settings);
  WriteWatchBatch(settings);
  WriteBoxConfig(settings);
  WriteGameList(settings);
  WriteNetCallConfig(settings);
}

void WriteGifBatch(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "GIFGUCK.BAT"),
                 {
                     "@ECHO OFF",
                     "ECHO Hier sollte ein Gifgucker eingebaut werden!",
                     "REM ",
                     "REM z.B. \"PICEM %1\" wenn der PICEM-Gifgucker im Pfad ist.",
                     "VPIC %1 /a >NUL",
                 });
}

void WriteMenuBatch(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "MENUES\\MEN.BAT"), {
                                                             "@echo off",
                                                             "vove menu1.me n o",
                                                             "copy menu1.neu menu1.men >NUL",
                                                             "del  menu1.neu >NUL",
                                                             "vove menu2.me n o",
                                                             "copy menu2.neu menu2.men >NUL",
                                                             "del  menu2.neu >NUL",
                                                             "vove menu1.me f n o",
                                                             "copy menu1.neu menu4.men >NUL",
                                                             "del  menu1.neu >NUL",
                                                             "vove menu2.me f n",
                                                             "copy menu2.neu menu5.men >NUL",
                                                             "del  menu2.neu >NUL",
                                                             "vove menu9.me n o",
                                                             "copy menu9.neu menu9.men >NUL",
                                                             "del  menu9.neu >NUL",
                                                             "vove menu8.me n o",
                                                             "copy menu8.neu zt_term.men >NUL",
                                                             "del  menu8.neu >NUL",
                                                             "vove news.tx n o",
                                                             "copy news.neu news.txt >NUL",
                                                             "del  news.neu >NUL",
                                                             "vove spertext.tx n",
                                                             "copy spertext.neu spertext.txt >NUL",
                                                             "del  spertext.neu >NUL",
                                                         });
}

void WriteTapeBatch(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "TAPE.BAT"),
                 {
                     "@ECHO OFF",
                     "REM Hier kann zum Beispiel ein Automatisches Backup gestartet werden...",
                     "REM oder sonst was....",
                     "REM",
                     "REM Einfach den Namen der Batch in GROSSBuchstaben in die NETZCALL.CFG",
                     "REM eintragen, wie zum Bleistift [TAPE.BAT] ...",
                 });
}

void WriteTossBatch(const InstallSettings& settings) {
  // The tosser batch is optional for the run: a failure is silent and leaves no pending
  // error for a later check to report.
  TextWriter out = RewriteText(InBoxPath(settings, "ZT_TOSS.BAT"));
  WriteFixedLines(out, {
                           "@ECHO OFF",
                           "%BOXPROG%\\TOSS.EXE",
                           "",
                       });
  CloseText(out);
  ClearIoError();
}

}  // namespace telkaro
