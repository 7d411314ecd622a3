// SERIAL.CFG (the serial parameters of lines 0 to LineCount) and BOX.BAT (the start batch
// of a line: FOSSIL driver set-up, then the loop between the BBS programs by exit code),
// and WriteConfigFiles, which writes them with the other files of the configuration phase.
#include <string>

#include "generators/file_writers.h"
#include "generators/generated_file.h"
#include "generators/generators.h"
#include "rundata/install_settings.h"
#include "rundata/line_list.h"

namespace telkaro {

namespace {

constexpr std::size_t kSerialBaudWidth = 6;

// The FOSSIL port number of a line: COM1 is port 0.
std::string FossilPort(const LineConfig& line) {
  return std::to_string(line.ComPort - 1);
}

}  // namespace

void WriteSerialConfig(const InstallSettings& settings, const LineTable& lines) {
  WriteCheckedFile(InBoxPath(settings, "SERIAL.CFG"), [&](TextWriter& out) {
    const int last = settings.LineCount;
    for (int n = 0; n <= last; ++n) {
      const LineTexts text = LineToText(n, SelectLine(lines, n));
      std::string baud = text.BaudText;
      if (baud.size() < kSerialBaudWidth) baud.insert(0, kSerialBaudWidth - baud.size(), '0');
      WriteLine(out, text.LineNoText + ":" + text.ComText + ",$" + text.IoText + "," +
                         text.IrqText + "," + baud);
    }
    WriteLine(out, "[Init-Strings]");
    for (int n = 0; n <= last; ++n) WriteLine(out, SelectLine(lines, n).InitString);
    WriteLine(out, "[Answer-Strings]");
    for (int n = 0; n <= last; ++n) WriteLine(out, SelectLine(lines, n).AnswerString);
  });
}

void WriteBoxBatch(const InstallSettings& settings, const LineTable& lines) {
  WriteCheckedFile(InBoxPath(settings, "BOX.BAT"), [&](TextWriter& out) {
    const std::string drive = BoxDriveLine(settings);
    WriteLine(out, "@echo off");
    WriteLine(out, drive);
    WriteLine(out, "CD %BOXPFAD%");

    // Driver lines from the highest line down; lines without a COM port get none.
    for (int n = settings.LineCount; n >= 1; --n) {
      const LineConfig& line = SelectLine(lines, n);
      if (line.ComPort == 0) continue;
      const LineTexts text = LineToText(n, line);
      WriteLine(out, "IF " + text.LineNoText + " == %1 X00 e " + FossilPort(line) + "=COM" +
                         text.ComText + ",IRQ" + text.IrqText + " T=2048 R=2048 FIFO=12 DV");
    }
    for (int n = settings.LineCount; n >= 1; --n) {
      const LineConfig& line = SelectLine(lines, n);
      if (line.ComPort == 0) continue;
      const LineTexts text = LineToText(n, line);
      const std::string port = FossilPort(line);
      WriteLine(out, "IF " + text.LineNoText + " == %1 XU LOCK:" + port + ":" + text.BaudText +
                         ":8N1 " + "SET:" + port + ":" + text.BaudText + ":8N1");
    }

    WriteFixedLines(out, {
                             "IF LOCAL == %2 goto LOC",
                             "%BOXPROG%\\BBS.EXE %1 %2",
                             "goto WEITER",
                             ":ENDE_LINE",
                             "if exist %BOXPFAD%\\!FIDO.%1 CALL %BOXPFAD%\\ZT_TOSS.BAT in -p",
                             "if exist %BOXPFAD%\\!FIDO.%1 DEL %BOXPFAD%\\!FIDO.%1 >NUL",
                             "if exist %BOXPFAD%\\!EVENT%1.BAT CALL %BOXPFAD%\\!EVENT%1.BAT",
                             "if exist %BOXPFAD%\\!EVENT%1.BAT DEL %BOXPFAD%\\!EVENT%1.BAT >NUL",
                         });
    WriteLine(out, drive);
    WriteFixedLines(out, {
                             "cd %BOXPFAD%",
                             "%BOXPROG%\\BBS.EXE %1 REENTRY %2",
                             ":WEITER",
                             "if errorlevel 99 goto ende_Line",
                             "if errorlevel 9 goto ende",
                             "if errorlevel 8 goto P_TAMO",
                             "if errorlevel 7 goto S_POINT",
                             "if errorlevel 6 goto S_AUTO",
                             "if errorlevel 5 goto S_ANRUF",
                             "if errorlevel 4 goto SYS_F",
                             "if errorlevel 3 goto S_SYSOP",
                             "if errorlevel 2 goto MIN_F",
                             "if errorlevel 1 goto S_TAMO",
                             "goto ende",
                             ":S_POINT",
                             "%BOXPROG%\\ZTPOINT.EXE P%1",
                             "goto ENDE_LINE",
                             ":S_AUTO",
                             "%BOXPROG%\\ZTPOINT.EXE %1 AUTO",
                             "goto ENDE_LINE",
                             ":S_ANRUF",
                             "goto ENDE_LINE",
                             ":P_TAMO",
                             "goto ENDE_LINE",
                             ":LOC",
                             "%BOXPROG%\\BBS.EXE %1 LOCAL",
                             "%BOXPROG%\\TAMOBBS.EXE %1",
                             "goto LOC_W",
                             ":S_SYSOP",
                             "%BOXPROG%\\TAMOBBS.EXE 0",
                             "goto SYS_W",
                             ":SYS_F",
                             "%BOXPROG%\\TAMOBBS.EXE 0 FAST",
                             "goto SYS_W",
                             ":SYS_R",
                             "%BOXPROG%\\TAMOBBS.EXE 0 REENTRY",
                             ":SYS_W",
                             "if errorlevel 6 goto SYS_R",
                             "if errorlevel 5 CALL %BOXPROG%\\CHA0.BAT",
                             "if errorlevel 4 CALL %BOXPROG%\\PRG0.BAT",
                             "if errorlevel 3 goto SYS_R",
                             "if errorlevel 2 goto ende",
                             "goto SYS_R",
                             ":S_TAMO",
                             "%BOXPROG%\\TAMOBBS.EXE %1",
                             "goto MIN_W",
                             ":MIN_F",
                             "%BOXPROG%\\TAMOBBS.EXE %1 FAST",
                             "goto MIN_W",
                             ":MIN_R",
                             "%BOXPROG%\\TAMOBBS.EXE %1 REENTRY",
                             ":MIN_W",
                             "if errorlevel 6 goto MIN_R",
                             "if errorlevel 5 CALL %BOXPROG%\\CHA%1.BAT",
                             "if errorlevel 4 CALL %BOXPROG%\\PRG%1.BAT",
                             "if errorlevel 3 goto MIN_R",
                             "if errorlevel 2 goto ENDE_LINE",
                             "goto MIN_R",
                             ":LOC_R",
                             "%BOXPROG%\\TAMOBBS.EXE %1 REENTRY",
                             ":LOC_W",
                             "if errorlevel 6 goto LOC_R",
                             "if errorlevel 5 CALL %BOXPROG%\\CHA%1.BAT",
                             "if errorlevel 4 CALL %BOXPROG%\\PRG%1.BAT",
                             "if errorlevel 3 goto LOC_R",
                             "if errorlevel 2 goto ende",
                             "goto LOC_R",
                             ":TOSSEN",
                             "IF EXIST %BOXTEMP%\\ZT_TOSS.AKT goto FERTIG",
                             "CALL %BOXPFAD%\\ZT_TOSS.BAT",
                             "goto FERTIG",
                             ":ende",
                             "REM       ---   End  of  Program   ---",
                         });
    WriteLine(out, drive);
    WriteFixedLines(out, {
                             "CD %BOXPFAD%",
                             "IF EXIST %BOXTEMP%\\MUSSTOSS.IDX goto TOSSEN",
                             ":FERTIG",
                             "",
                         });
  });
}

void WriteConfigFiles(const InstallSettings& settings, const LineTable& lines) {
  WriteSerialConfig(settings, lines);
  WriteBoxBatch(settings, lines);
  WriteFaxInitConfig(settings);
  WriteGifBatch(settings);
  WriteMenuBatch(settings);
  WriteTapeBatch(settings);
  WriteGiftConfig(settings);
  WriteNoLoginConfig(settings);
}

}  // namespace telkaro
