// The transfer-protocol menu and batches, the level and time tables and the start batch
// in the root of the BBS drive; then the file base. None depends on the date or the
// answers, so every run writes the same bytes.
#include <initializer_list>
#include <string>
#include <string_view>

#include "bbsdata/bbs_data.h"
#include "bbsdata/file_base.h"
#include "platform/files/dos_error.h"
#include "platform/files/text_file.h"
#include "platform/names/cp437.h"
#include "services/file_utils.h"

namespace telkaro {

namespace {

// Creates the file, writes the lines (UTF-8 program texts), closes it; StopOnIoError.
void WriteTextFile(const std::string& path, std::initializer_list<std::string_view> lines) {
  TextWriter file = RewriteText(path);
  // Code page 437 has one byte per character: the ° in the protocol menu is two bytes in UTF-8 and
  // becomes the single byte F8h.
  for (std::string_view line : lines) WriteLine(file, Cp437(line));
  CloseText(file);
  StopOnIoError();
}

// X:\BOX.BAT for the drive of BoxPath; a root that cannot be written is no error.
void WriteRootStartBatch(const InstallSettings& settings) {
  if (settings.BoxPath.empty()) return;
  // BoxPath must begin with its drive letter: C:\BOX gives the file C:\BOX.BAT.
  const std::string drive(1, settings.BoxPath[0]);
  TextWriter file = RewriteText(drive + ":\\BOX.BAT");
  WriteLine(file, "@ECHO OFF");
  // CD leaves the current drive as it is on DOS, so the drive is changed first. BOX is then looked
  // up in the BBS directory; in the root it could find this batch again.
  WriteLine(file, drive + ":");
  WriteLine(file, "CD %BOXPFAD%");
  WriteLine(file, "BOX %1 %2");
  CloseText(file);
  // A pending error would otherwise be taken for a failure of the next file that is checked.
  ClearIoError();
}

// Row n becomes PROT\F_DOWNn.BAT, so the row order must match the menu in FILEBASE.PRT. %1 is the
// line, which gives each line its own log; %5 and %6 are address and IRQ, %7 the optional d. Rows
// 0 to 2 pass @%3, a list of files, rows 3 and 4 a single file name.
constexpr std::string_view kDownloadBatches[6][4] = {
    {"@echo off", "SET DSZLOG=%BOXPFAD%\\GSZ_LOG.%1",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 handshake on %7 sz -mr @%3 >nul", "CLS"},
    {"@echo off", "SET DSZLOG=%BOXPFAD%\\GSZ_LOG.%1",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 handshake on %7 sz -r @%3 >nul", "CLS"},
    {"@echo off", "SET DSZLOG=%BOXPFAD%\\GSZ_LOG.%1",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 handshake on %7 sb -r @%3 >nul", "CLS"},
    {"@echo off", "SET DSZLOG=%BOXPFAD%\\GSZ_LOG.%1",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 handshake on %7 sx %3 >nul", "CLS"},
    {"@echo off", "SET DSZLOG=%BOXPFAD%\\GSZ_LOG.%1",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 handshake on %7 sx -k %3 >nul", "CLS"},
    {"@echo off", "%BOXPFAD%\\ZMODF.EXE sz %1 -@%3 -r", {}, {}},
};

// X-Modem transmits no file name, so rows 3 and 4 take it as %3. That moves the later parameters
// up by one: the path is %4 instead of %3, the address %6, the IRQ %7 and the d %8.
constexpr std::string_view kUploadBatches[6][4] = {
    {"@echo off", "cd %3",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 pR1 handshake on %7 rz -mr >nul", "CLS"},
    {"@echo off", "cd %3",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 pR1 handshake on %7 rz -r >nul", "CLS"},
    {"@echo off", "cd %3",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 pR1 handshake on %7 rb -r >nul", "CLS"},
    {"@echo off", "cd %4",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %6,%7 speed %2 pR1 handshake on %8 rx %3 >nul", "CLS"},
    {"@echo off", "cd %4",
     "%BOXPFAD%\\PROT\\GSZ.EXE F portx %6,%7 speed %2 pR1 handshake on %8 rc %3 >nul", "CLS"},
    {"@echo off", "cd %3", "%BOXPFAD%\\ZMODF.EXE rz %1 -32", {}},
};

// A batch of up to four lines; an empty slot (the short ZMODF batches) ends it.
void WriteBatch(const std::string& path, const std::string_view (&lines)[4]) {
  TextWriter file = RewriteText(path);
  for (std::string_view line : lines) {
    // Lines must fill the slots from the front; one placed after an empty slot would be dropped.
    if (line.empty()) break;
    WriteLine(file, Cp437(line));
  }
  CloseText(file);
  StopOnIoError();
}

}  // namespace

void WriteBaseTables(const InstallSettings& settings) {
  const std::string& box = settings.BoxPath;
  WriteRootStartBatch(settings);
  WriteInitialAreaLists(settings);
  // Three lines per protocol: menu text, download batch, upload batch. The batch names are fixed
  // texts here and must stay in step with those the loops below build.
  WriteTextFile(
      box + "\\FILEBASE.PRT",
      {"<M> MobyTurbo, Z-Modem-90", "%BOXPFAD%\\PROT\\F_DOWN0.BAT", "%BOXPFAD%\\PROT\\F_UPLO0.BAT",
       "<Z> Z-Modem", "%BOXPFAD%\\PROT\\F_DOWN1.BAT", "%BOXPFAD%\\PROT\\F_UPLO1.BAT",
       "<Y> Y-Modem, Y-Modem-1k", "%BOXPFAD%\\PROT\\F_DOWN2.BAT", "%BOXPFAD%\\PROT\\F_UPLO2.BAT",
       "<X> X-Modem (CRC)°", "%BOXPFAD%\\PROT\\F_DOWN3.BAT", "%BOXPFAD%\\PROT\\F_UPLO3.BAT",
       "<K> X-Modem-1k°", "%BOXPFAD%\\PROT\\F_DOWN4.BAT", "%BOXPFAD%\\PROT\\F_UPLO4.BAT"});
  // The line position is the level number, counted from 0: Guggi is 0, UL3 is 3, Sysop is 15.
  // Inserting a name would shift the meaning of levels already stored in user records.
  WriteTextFile(box + "\\TAMOLEVE.CFG",
                {"Guggi", "Neuer-User", "User", "UL3", "UL4", "UL5", "UL6", "UL7", "UL8", "UL9",
                 "UL10", "UL11", "UL12", "UL13", "CoSysop", "Sysop"});
  // Each row is a label and one value per level: level 2 gets 50 for online time and 2000 for
  // downloads. The two Download/Tag literals join into one line; a comma between them would split
  // the row.
  WriteTextFile(box + "\\TAMOZEIT.CFG",
                {"Online-Zeiten,30,40,50,60,70,80,90,100,110,120,130,140,150,180,200,240",
                 "Download/Tag,500,1000,2000,3000,4000,5000,6000,7000,8000,9000,9000,9000,9000,"
                 "9000,9000,9000",
                 "Ratio,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"});
  for (int n = 0; n < 6; ++n) {
    WriteBatch(box + "\\PROT\\F_DOWN" + std::to_string(n) + ".BAT", kDownloadBatches[n]);
  }
  for (int n = 0; n < 6; ++n) {
    WriteBatch(box + "\\PROT\\F_UPLO" + std::to_string(n) + ".BAT", kUploadBatches[n]);
  }
  // The text lists the batch parameters in their order from %1 on, so it has to change with the
  // tables above.
  WriteTextFile(box + "\\PROT\\README.TXT",
                {"Uebergeben werden bei den Download-Batches: ",
                 "LINE BAUDRATE FILENAME COMPORT ADRESSE IRQ d",
                 "dabei kann FILENAME auch eine FILELISTE sein, wenn Batch-Download",
                 "bei den Batch-Uploads (Z-Modem/Y-Modem)   : ",
                 "LINE BAUDRATE UPLOADPFAD COMPORT ADRESSE IRQ d",
                 "bei den X-Modem-Uploads                   : ",
                 "LINE BAUDRATE FILENAME UPLOADPFAD COMPORT ADRESSE IRQ d", "",
                 "wobei das [d] fuer Disable-CarrierDetect steht, falls eine 0-Modem",
                 "Verbindung hergestellt ist, und kein normales Modem dranhaengt!",
                 "Haengt ein normales Modem dran, entfaellt das [d] logischerweisse :-)"});
  BuildFileBase(settings);
}

}  // namespace telkaro
