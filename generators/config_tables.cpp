// The starting versions of the BBS's text tables: the main configuration, the door-game
// list, the schedule of network calls, the fax modem settings, the gifts and the blocked
// line times. The BBS reads them by line position, so the number and order of the lines
// are part of the format.
#include <string>

#include "generators/file_writers.h"
#include "generators/generated_file.h"
#include "generators/generator_constants.h"
#include "platform/names/cp437.h"
#include "rundata/install_settings.h"
#include "services/text_utils.h"

namespace telkaro {

namespace {

std::string_view YesNo(bool yes) {
  return yes ? "JA" : "NEIN";
}

}  // namespace

void WriteBoxConfig(const InstallSettings& settings) {
  WriteCheckedFile(InBoxPath(settings, "TAMOBBS.CFG"), [&](TextWriter& out) {
    // The day of the month when the file is written.
    WriteLine(out, DateText().date.substr(0, 2));
    WriteLine(out, settings.SysopUserName);
    WriteLine(out, Cp437(kBoxConfigFixedText));
    WriteLine(out, Cp437("---  ") + settings.BoxName + Cp437("  ---"));
    WriteFixedLines(out, {"JA"});
    WriteLine(out, settings.LineCountText);
    WriteLine(out, settings.BoxDrives);
    WriteFixedLines(out, {"NEIN", "5", "NEIN", YesNo(settings.AllowGuest),
                          YesNo(settings.AllowNewUsers), "7", "JA", "JA", "1", "JA", "1"});
  });
}

void WriteGameList(const InstallSettings& settings) {
  WriteCheckedFile(InBoxPath(settings, "TAMOGAME.CFG"), [&](TextWriter& out) {
    WriteFixedLines(out, {
                             "VO-Vidav (Multi-Node Schach)",
                             "%BOXPFAD%\\GAMES\\VOVIDAV",
                             "VO-VIDAV %",
                             "---",
                             "Global-War (im Menue ist dann: -GG02, 1. G=Startkey)",
                             "%BOXPFAD%\\GAMES",
                         });
    WriteLine(out, Cp437("WAR /r ") + settings.BoxPath + Cp437("\\DORINFO%.DEF"));
    WriteFixedLines(out, {"---"});
  });
}

void WriteNetCallConfig(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "NETZCALL.CFG"), {
                                                          " Automatische-Netzcalls  ZT-Tamo-Netz ",
                                                          "[Line][Tag] [Uhrzeit] [Box-Name]",
                                                          "-[1] [MO] [04:45] [MAKELIST.BAT]",
                                                          "-[1] [DI] [04:45] [MAKELIST.BAT]",
                                                          "-[1] [MI] [04:45] [MAKELIST.BAT]",
                                                          "-[1] [DO] [04:45] [MAKELIST.BAT]",
                                                          "-[1] [FR] [04:45] [MAKELIST.BAT]",
                                                          "-[1] [SA] [04:45] [MAKELIST.BAT]",
                                                          "-[1] [SO] [04:45] [MAKELIST.BAT]",
                                                          "-[1] [MO] [06:00] [MESSLOE.EXE]",
                                                          "-[1] [DI] [06:00] [MESSLOE.EXE]",
                                                          "-[1] [MI] [06:00] [MESSLOE.EXE]",
                                                          "-[1] [DO] [06:00] [MESSLOE.EXE]",
                                                          "-[1] [FR] [06:00] [MESSLOE.EXE]",
                                                          "-[1] [SA] [06:00] [MESSLOE.EXE]",
                                                          "-[1] [SO] [06:00] [MESSLOE.EXE]",
                                                          "-[x] [MO] [05:30] [Jorba-Tamo-BBS]",
                                                          "-[x] [MI] [05:30] [Jorba-Tamo-BBS]",
                                                          "-[x] [DO] [12:00] [AUS]",
                                                          "-[x] [DO] [13:00] [EIN]",
                                                          "-[x] [DO] [14:00] [TAPE.BAT]",
                                                          "-[x] [FR] [05:30] [Jorba-Tamo-BBS]",
                                                          "-[x] [SO] [05:30] [Jorba-Tamo-BBS]",
                                                      });
}

void WriteFaxInitConfig(const InstallSettings& settings) {
  WriteCheckedFile(InBoxPath(settings, "FAXINIT.CFG"), [&](TextWriter& out) {
    WriteFixedLines(out, {"[Fax-Init-Datei]", "9"});
    WriteLine(out, Cp437("ATN2 +FLID=\"") + Cp437(kFaxStationNumber) + "\"");
    WriteFixedLines(out, {
                             "AT +FDIS=0,3,0,2,0,0,0,4",
                             "----------------------------------",
                             "Zeile 2 ist die Line fuer Modem-Fax-Connects",
                             "Zeite 3 und 4 ist der Init-String fuer ATRIE-Modems",
                             "Bei Zeile 3 muss natuerlich die eigene Nummer rein!",
                         });
  });
}

void WriteGiftConfig(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "GESCHENK.CFG"),
                 {
                     "A:  50, OL: 100, KB:2500",
                     "A: 100, OL: 120, KB:3000",
                     "A: 200, OL: 180, KB:3000",
                     "A: 300, OL: 240, KB:4000",
                     "A: 400, OL: 240, KB:5000",
                     "A: 500, OL: 240, KB:6000",
                     "",
                     "H:  50, OL:  60, KB:2000",
                     "H: 100, OL: 120, KB:3000",
                     "H: 150, OL: 120, KB:4000",
                     "H: 200, OL: 240, KB:5000",
                     "",
                     "D:1212, OL: 240, KB:9000, G:   Jorba  hat  heute  Geburtstag  :)",
                     "D:2412, OL: 240, KB:9000, G:     Heute ist Weihnachten !",
                     "D:3112, OL: 120, KB:2000, G:        Nen guten Rutsch !",
                 });
}

void WriteNoLoginConfig(const InstallSettings& settings) {
  WriteFixedFile(InBoxPath(settings, "NO_LOGIN.CFG"), {
                                                          " Line(s) sperren",
                                                          "[Line][Tag] [von/bis] [Baudrate]",
                                                          "-[9] [MO] [00:00-24:00] [14400]",
                                                          "-[9] [DI] [00:00-24:00] [2400]",
                                                          "-[9] [MI] [00:00-24:00] [*9600]",
                                                          "-[9] [DO] [00:00-24:00] [*9600]",
                                                          "-[9] [FR] [00:00-24:00] [*9600]",
                                                          "-[9] [SA] [00:00-24:00] [*9600]",
                                                          "-[9] [SO] [00:00-24:00] [*9600]",
                                                      });
}

}  // namespace telkaro
