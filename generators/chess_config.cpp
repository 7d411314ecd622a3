// VO-VIDAV.CFG, the configuration of the multi-node chess door game: its directories, the
// sysop's name split from the BBS user name, the BBS name and fixed limits, followed by
// comment lines that name each value line (the game reads the file by line position).
#include <string>

#include "generators/generated_file.h"
#include "generators/generators.h"
#include "rundata/install_settings.h"

namespace telkaro {

void WriteChessConfig(const InstallSettings& settings) {
  // First name up to the first blank, last name everything after it.
  const std::string& user = settings.SysopUserName;
  const std::size_t blank = user.find(' ');
  const std::string first_name = user.substr(0, blank);
  const std::string last_name = blank == std::string::npos ? "" : user.substr(blank + 1);

  WriteCheckedFile(InBoxPath(settings, "GAMES\\VOVIDAV\\VO-VIDAV.CFG"), [&](TextWriter& out) {
    WriteLine(out, InBoxPath(settings, "GAMES\\VOVIDAV"));
    WriteLine(out, settings.BoxPath);
    WriteLine(out, settings.TempPath);
    WriteLine(out, first_name);
    WriteLine(out, last_name);
    WriteLine(out, settings.BoxName);
    WriteFixedLines(out, {
                             "60",
                             "7",
                             "15",
                             "2",
                             "JA",
                             "10",
                             "------------------",
                             "Zeile 1 ist der Pfad in dem sich die VO-VIDAV Dateien befinden",
                             "Zeile 2 ist der Pfad in dem die Datei DORINFOx.DEF zu finden ist",
                             "Zeile 3 sollte ein Ram-Laufwerk sein (n paar Bytes halt)",
                             "Zeile 4 Sysop-Vorname",
                             "Zeile 5 Sysop-Nachname",
                             "Zeile 6 Name der Box",
                             "Zeile 7 ist die maximale Online-Zeit in Minuten, pro Spielstart",
                             "Zeile 8 wielange fertige Spiele behalten werde (in Tagen)",
                             "Zeile 9 wielange vergessene Spiele behalten werden",
                             "Zeile10 die max. Anzahl an Spielen pro Spieler",
                             "Zeile11 OnlineZeit auf MaximalZeit setzten: JA/NEIN",
                             "Zeile12 Inactivity-TimeOut (in Minuten)",
                         });
  });
}

}  // namespace telkaro
