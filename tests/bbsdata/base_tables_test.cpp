// The protocol menu and batches, the level and time tables and the root start batch.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bbsdata/bbs_data.h"
#include "tests/bbsdata/bbsdata_test_support.h"

namespace telkaro {
namespace {

using test::TempPc;

// Lines joined with CR LF, each line ended.
std::string Lines(std::initializer_list<std::string> lines) {
  // An empty item still yields a CR LF of its own: the "" in README.TXT becomes a blank line.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Download(const std::string& command) {
  return Lines(
      {"@echo off", "SET DSZLOG=%BOXPFAD%\\GSZ_LOG.%1",
       "%BOXPFAD%\\PROT\\GSZ.EXE F portx %5,%6 speed %2 handshake on %7 " + command + " >nul",
       "CLS"});
}

// Upload batches change to the receiving directory first. The parameters vary because the X-Modem
// uploads get the file name as %3, which moves everything behind it by one: the path goes from %3
// to %4, address and IRQ from %5,%6 to %6,%7, and the d flag from %7 to %8. `rest` therefore
// carries both the d flag and the receive command.
std::string Upload(const std::string& dir, const std::string& port, const std::string& rest) {
  return Lines(
      {"@echo off", "cd " + dir,
       "%BOXPFAD%\\PROT\\GSZ.EXE F portx " + port + " speed %2 pR1 handshake on " + rest + " >nul",
       "CLS"});
}

// Every file of the tables, by its path below drive C:'s folder.
const std::map<std::string, std::string>& ExpectedTables() {
  // Built on the first call and shared afterwards, so references into it stay valid. The texts are
  // code page 437 bytes: \xF8 is the degree sign, a single byte in the file. BOX.BAT is left out
  // because its drive line follows BoxPath.
  static const std::map<std::string, std::string> files = {
      {"BOX/FILEBASE.PRT",
       Lines({"<M> MobyTurbo, Z-Modem-90", "%BOXPFAD%\\PROT\\F_DOWN0.BAT",
              "%BOXPFAD%\\PROT\\F_UPLO0.BAT", "<Z> Z-Modem", "%BOXPFAD%\\PROT\\F_DOWN1.BAT",
              "%BOXPFAD%\\PROT\\F_UPLO1.BAT", "<Y> Y-Modem, Y-Modem-1k",
              "%BOXPFAD%\\PROT\\F_DOWN2.BAT", "%BOXPFAD%\\PROT\\F_UPLO2.BAT",
              "<X> X-Modem (CRC)\xF8", "%BOXPFAD%\\PROT\\F_DOWN3.BAT",
              "%BOXPFAD%\\PROT\\F_UPLO3.BAT", "<K> X-Modem-1k\xF8", "%BOXPFAD%\\PROT\\F_DOWN4.BAT",
              "%BOXPFAD%\\PROT\\F_UPLO4.BAT"})},
      {"BOX/TAMOLEVE.CFG",
       Lines({"Guggi", "Neuer-User", "User", "UL3", "UL4", "UL5", "UL6", "UL7", "UL8", "UL9",
              "UL10", "UL11", "UL12", "UL13", "CoSysop", "Sysop"})},
      {"BOX/TAMOZEIT.CFG",
       Lines({"Online-Zeiten,30,40,50,60,70,80,90,100,110,120,130,140,150,180,200,240",
              "Download/Tag,500,1000,2000,3000,4000,5000,6000,7000,8000,9000,9000,9000,9000,9000,"
              "9000,9000",
              "Ratio,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"})},
      {"BOX/PROT/F_DOWN0.BAT", Download("sz -mr @%3")},
      {"BOX/PROT/F_DOWN1.BAT", Download("sz -r @%3")},
      {"BOX/PROT/F_DOWN2.BAT", Download("sb -r @%3")},
      {"BOX/PROT/F_DOWN3.BAT", Download("sx %3")},
      {"BOX/PROT/F_DOWN4.BAT", Download("sx -k %3")},
      {"BOX/PROT/F_DOWN5.BAT", Lines({"@echo off", "%BOXPFAD%\\ZMODF.EXE sz %1 -@%3 -r"})},
      {"BOX/PROT/F_UPLO0.BAT", Upload("%3", "%5,%6", "%7 rz -mr")},
      {"BOX/PROT/F_UPLO1.BAT", Upload("%3", "%5,%6", "%7 rz -r")},
      {"BOX/PROT/F_UPLO2.BAT", Upload("%3", "%5,%6", "%7 rb -r")},
      {"BOX/PROT/F_UPLO3.BAT", Upload("%4", "%6,%7", "%8 rx %3")},
      {"BOX/PROT/F_UPLO4.BAT", Upload("%4", "%6,%7", "%8 rc %3")},
      {"BOX/PROT/F_UPLO5.BAT", Lines({"@echo off", "cd %3", "%BOXPFAD%\\ZMODF.EXE rz %1 -32"})},
      {"BOX/PROT/README.TXT",
       Lines({"Uebergeben werden bei den Download-Batches: ",
              "LINE BAUDRATE FILENAME COMPORT ADRESSE IRQ d",
              "dabei kann FILENAME auch eine FILELISTE sein, wenn Batch-Download",
              "bei den Batch-Uploads (Z-Modem/Y-Modem)   : ",
              "LINE BAUDRATE UPLOADPFAD COMPORT ADRESSE IRQ d",
              "bei den X-Modem-Uploads                   : ",
              "LINE BAUDRATE FILENAME UPLOADPFAD COMPORT ADRESSE IRQ d", "",
              "wobei das [d] fuer Disable-CarrierDetect steht, falls eine 0-Modem",
              "Verbindung hergestellt ist, und kein normales Modem dranhaengt!",
              "Haengt ein normales Modem dran, entfaellt das [d] logischerweisse :-)"})},
  };
  return files;
}

TEST(WriteBaseTables, WritesEveryTableAndTheFileBase) {
  TempPc pc;
  // 5000 bytes are more than the new table has, so overwriting without cutting the old file would
  // leave a tail of z and fail the comparison.
  pc.Write('C', "BOX/TAMOZEIT.CFG", std::string(5000, 'z'));  // replaced, not appended to
  InstallSettings settings = test::StartBox(pc);
  // -1 means that the call returned; a run ended by an I/O error gives 0, as in the last test
  // below.
  ASSERT_EQ(test::ExitCodeOf([&] { WriteBaseTables(settings); }), -1);
  for (const auto& [path, text] : ExpectedTables()) EXPECT_EQ(pc.Read('C', path), text) << path;
  EXPECT_EQ(pc.Read('C', "BOX.BAT"), Lines({"@ECHO OFF", "C:", "CD %BOXPFAD%", "BOX %1 %2"}));
  // Without CD mode the file base is one main area, IBM, with one sub area.
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.HPT"), "001----- IBM\r\n");
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.U__"),
            "001-001- Dfue\r\n*\r\nC:\\BOX\\IBMDFUE\r\n");
  // No error may stay pending, since the next StopOnIoError() would end the run for it.
  EXPECT_EQ(IoResult(), 0);
}

TEST(WriteBaseTables, RunTwiceGivesTheSameBytes) {
  TempPc pc;
  InstallSettings settings = test::StartBox(pc);
  WriteBaseTables(settings);
  // Keeps the bytes of the first run, so that the second run is held against them; a file opened
  // for appending would come out doubled.
  std::map<std::string, std::string> first;
  for (const auto& [path, text] : ExpectedTables()) first[path] = pc.Read('C', path);
  first["BOX.BAT"] = pc.Read('C', "BOX.BAT");
  settings.SysopUserName = "OTHER";  // nothing of these tables depends on the answers
  WriteBaseTables(settings);
  for (const auto& [path, text] : first) EXPECT_EQ(pc.Read('C', path), text) << path;
}

TEST(WriteBaseTables, RootBatchGoesOnlyToTheBoxDrive) {
  TempPc pc("C;D");
  // The tree on D: has to exist before StartBox(), because the platform keeps listings in memory.
  // StartBox() makes C:\BOX as well, so a box directory exists on both drives.
  std::filesystem::create_directories(pc.Folder('D') / "MAILBOX" / "FILEBASE");
  std::filesystem::create_directories(pc.Folder('D') / "MAILBOX" / "PROT");
  InstallSettings settings = test::StartBox(pc);
  settings.BoxPath = "D:\\MAILBOX";
  // Both drives are listed, so a batch on D: alone shows that the drive of BoxPath decides.
  settings.BoxDrives = "CD";
  ASSERT_EQ(test::ExitCodeOf([&] { WriteBaseTables(settings); }), -1);
  EXPECT_EQ(pc.Read('D', "BOX.BAT"), Lines({"@ECHO OFF", "D:", "CD %BOXPFAD%", "BOX %1 %2"}));
  EXPECT_FALSE(pc.Exists('C', "BOX.BAT"));
  EXPECT_TRUE(pc.Exists('D', "MAILBOX/PROT/README.TXT"));
}

TEST(WriteBaseTables, UnwritableRootIsSilentAMissingProtDirectoryStopsTheRun) {
  TempPc pc;
  // A directory that already holds the name makes creating the file fail.
  std::filesystem::create_directories(pc.Folder('C') / "BOX.BAT");  // the root batch cannot be made
  InstallSettings settings = test::StartBox(pc);
  ASSERT_EQ(test::ExitCodeOf([&] { WriteBaseTables(settings); }), -1);
  EXPECT_FALSE(test::ShowsIoError());
  EXPECT_TRUE(pc.Exists('C', "BOX/PROT/README.TXT"));
  // The failed creation must also be cleared from the error state, not just kept off the screen.
  EXPECT_EQ(IoResult(), 0);

  TempPc no_prot;
  // FILEBASE exists but PROT does not: the tables directly in BOX succeed and the first batch is
  // where the run stops. make_tree=false keeps StartBox() from adding PROT.
  std::filesystem::create_directories(no_prot.Folder('C') / "BOX" / "FILEBASE");
  settings = test::StartBox(no_prot, /*make_tree=*/false);
  // 0 is the exit code of StopOnIoError(), so a missing directory ends the run in an orderly way
  // instead of crashing it.
  EXPECT_EQ(test::ExitCodeOf([&] { WriteBaseTables(settings); }), 0);
  EXPECT_TRUE(test::ShowsIoError());
  EXPECT_TRUE(no_prot.Exists('C', "BOX/TAMOZEIT.CFG"));            // written before the batches
  EXPECT_FALSE(no_prot.Exists('C', "BOX/FILEBASE/FILEBASE.U__"));  // the file base is not reached
}

}  // namespace
}  // namespace telkaro
