// Phase 2: unpacking the archive parts with one progress row.
#include "installer/package_unpacking.h"

#include "console/colors.h"
#include "installer/questions.h"
#include "platform/files/dos_error.h"
#include "platform/names/cp437.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "rundata/install_settings.h"
#include "services/descramble.h"
#include "services/file_utils.h"

namespace telkaro {

namespace {
constexpr std::size_t kLabelWidth = 31;
}  // namespace

void NamePackageFiles(InstallSettings& settings) {
  settings.VersionText = "3.25";
  if (settings.VersionText.size() > 4) settings.VersionText.resize(4);
  std::string digits = settings.VersionText;
  if (digits.size() >= 2) digits.erase(1, 1);  // "3.25" -> "325"
  settings.ArchiveName = "QUVIX" + digits + ".ZIP";
  const char* suffixes[4] = {"_1.IDX", "_2.IDX", "_3.IDX", "_4.IDX"};
  for (int n = 0; n < 4; ++n) settings.PartNames[n] = "QVX" + digits + suffixes[n];
}

std::string ProgressLabel() {
  std::string label = Cp437(" Entpacke QUVIX v3.25 Dateien");
  if (label.size() < kLabelWidth) label.resize(kLabelWidth, ' ');
  return label + ": ";
}

void UnpackPackage(InstallSettings& settings) {
  NamePackageFiles(settings);
  const int row = WhereY();
  UseColor(kYellow);

  settings.ArchivePresent = false;
  if (FileExists(settings.SourcePath + "\\" + settings.ArchiveName) == 0) {
    settings.ArchivePresent = true;
  } else if (FileExists(settings.SourcePath + "\\QVX_LITE.ZIP") == 0) {
    settings.ArchiveName = "QVX_LITE.ZIP";
    settings.ArchivePresent = true;
  }
  const bool take_from_medium = settings.ArchivePresent && !settings.CdMode;
  if (take_from_medium) {
    // An unpacked download: the installer's own files go (the running program is not
    // affected).
    DeleteByMask(settings.SourcePath + "\\TELKARO.EXE");
    DeleteByMask(settings.SourcePath + "\\DATEIEN.TXT");
  }
  StopOnIoError();

  GotoXY(1, kStatusRow);
  ClearToEndOfRow();
  GotoXY(1, row);
  PutText(ProgressLabel());
  const int column = WhereX();

  for (std::string& part : settings.PartNames) {
    WaitForDisk(settings.SourcePath, part);
    GotoXY(column, row);
    PutText(part);
    ClearToEndOfRow();
    std::string exe_name = part.substr(0, part.size() - 3) + "EXE";
    DescrambleCopy(settings.SourcePath + "\\" + part, settings.BoxPath + "\\" + exe_name,
                   take_from_medium);
    part = exe_name;
    RunCommandInterpreter("/C " + exe_name + " -o >NUL");
    DeleteByMask(exe_name);
  }

  settings.UnzipProgram = settings.BoxPath + "\\PKUNZIP.EXE";
  if (FileExists(settings.UnzipProgram) != 0) EndRun(1);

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
