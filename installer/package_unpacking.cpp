// Phase 2: unpacking the archive parts with one progress row.
#include "installer/package_unpacking.h"

#include "console/colors.h"
#include "installer/install_settings.h"
#include "installer/questions.h"
#include "platform/console_io.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/process.h"
#include "services/descramble.h"
#include "services/file_utils.h"

namespace telkaro {

namespace {
constexpr std::size_t kLabelWidth = 31;
}  // namespace

void NamePackageFiles() {
  Settings.VersionText = "3.25";
  if (Settings.VersionText.size() > 4) Settings.VersionText.resize(4);
  std::string digits = Settings.VersionText;
  if (digits.size() >= 2) digits.erase(1, 1);  // "3.25" -> "325"
  Settings.ArchiveName = "QUVIX" + digits + ".ZIP";
  const char* suffixes[4] = {"_1.IDX", "_2.IDX", "_3.IDX", "_4.IDX"};
  for (int n = 0; n < 4; ++n) Settings.PartNames[n] = "QVX" + digits + suffixes[n];
}

std::string ProgressLabel() {
  std::string label = Cp437(" Entpacke QUVIX v3.25 Dateien");
  if (label.size() < kLabelWidth) label.resize(kLabelWidth, ' ');
  return label + ": ";
}

void UnpackPackage() {
  NamePackageFiles();
  const int row = WhereY();
  UseColor(kYellow);

  Settings.ArchivePresent = false;
  if (FileExists(Settings.SourcePath + "\\" + Settings.ArchiveName) == 0) {
    Settings.ArchivePresent = true;
  } else if (FileExists(Settings.SourcePath + "\\QVX_LITE.ZIP") == 0) {
    Settings.ArchiveName = "QVX_LITE.ZIP";
    Settings.ArchivePresent = true;
  }
  const bool take_from_medium = Settings.ArchivePresent && !Settings.CdMode;
  if (take_from_medium) {
    // An unpacked download: the installer's own files go (the running program is not
    // affected).
    DeleteByMask(Settings.SourcePath + "\\TELKARO.EXE");
    DeleteByMask(Settings.SourcePath + "\\DATEIEN.TXT");
  }
  StopOnIoError();

  GotoXY(1, kStatusRow);
  ClearToEndOfRow();
  GotoXY(1, row);
  PutText(ProgressLabel());
  const int column = WhereX();

  for (std::string& part : Settings.PartNames) {
    WaitForDisk(part);
    GotoXY(column, row);
    PutText(part);
    ClearToEndOfRow();
    std::string exe_name = part.substr(0, part.size() - 3) + "EXE";
    DescrambleCopy(Settings.SourcePath + "\\" + part, Settings.BoxPath + "\\" + exe_name,
                   take_from_medium);
    part = exe_name;
    RunCommandInterpreter("/C " + exe_name + " -o >NUL");
    DeleteByMask(exe_name);
  }

  Settings.UnzipProgram = Settings.BoxPath + "\\PKUNZIP.EXE";
  if (FileExists(Settings.UnzipProgram) != 0) EndRun(1);

  GotoXY(column, row);
  PutText("Ok");
  ClearToEndOfRow();
  // On the last window row the line end scrolls, so the next output starts on a row of
  // its own.
  if (row < ScreenWindowHeight(TheScreen())) {
    GotoXY(1, row + 1);
  } else {
    PutLine();
  }
}

}  // namespace telkaro
