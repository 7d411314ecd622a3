// Looking at drives C: to Z: to propose the BBS drive, the RAM drive and the BBS hard
// disks. Free space and size are the platform's signed 32-bit counts; a drive that does not
// exist reports -1 and so fails every threshold (each test is strictly greater than).
#include "services/drive_probing.h"

#include <cstdint>
#include <string>

#include "console/colors.h"
#include "console/write_ansi.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_path_text.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"

namespace telkaro {

namespace {

constexpr int kFirstDrive = 3;  // C:
constexpr int kLastDrive = 26;  // Z:

constexpr std::int32_t kUsableFree = 10000;
constexpr std::int32_t kSmallDriveSize = 19'999'999;  // larger is a hard disk
constexpr std::int32_t kBoxFree = 9'999'999;          // the "10 MByte" for the BBS

bool HasRoomForBox(int drive) {
  return DiskFree(drive) > kBoxFree && DriveWritable(drive);
}

[[noreturn]] void NoDriveForBox() {
  PutText("\r");
  ClearToEndOfRow();
  UseColor(kLightRed);
  PutLine(Cp437(" Fehler: Kein Laufwerk mit mindestens 10 MByte freiem Speicherplatz gefunden!"));
  PutLine(Cp437("         Oder alle Laufwerke sind schreibgeschützt!"));
  SignalTone();
  SignalTone();
  Delay(2500);
  EndRun(0);
}

}  // namespace

std::string ListLargeDrives() {
  std::string list;
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (DiskFree(drive) > kUsableFree && DiskSize(drive) > kSmallDriveSize) {
      list += ' ';
      list += DriveLetter(drive);
      list += ':';
    }
  }
  if (!list.empty()) list.erase(0, 1);
  return list.empty() ? "C:" : list;
}

std::string GuessRamDrive() {
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (DiskFree(drive) > kUsableFree && DiskSize(drive) <= kSmallDriveSize) {
      return std::string{DriveLetter(drive), ':'};
    }
  }
  return "C:";
}

bool DriveWritable(int drive) {
  SetDefaultOpenMode(kOpenReadWrite);
  const std::string test_file = std::string{DriveLetter(drive)} + ":\\$QVXTEST.$$$";
  const FileHandle file = CreateFile(test_file);
  bool writable = file != kNoFile;
  ClearIoError();
  if (file != kNoFile) {
    if (!CloseFile(file)) writable = false;
    ClearIoError();
    if (!DeleteFile(test_file)) writable = false;
    ClearIoError();
  }
  return writable;
}

std::string ChooseBoxDrive(std::string_view proposed_path) {
  // Only a letter names a drive; anything else (drive number 0 would be the current drive)
  // fails the test like a missing drive.
  const int proposed_drive = proposed_path.empty() ? 0 : DriveNumber(proposed_path[0]);
  const bool is_drive = proposed_drive != 0;

  int chosen = 0;
  if (is_drive && HasRoomForBox(proposed_drive)) {
    chosen = proposed_drive;
  } else {
    for (int drive = kFirstDrive; drive <= kLastDrive && chosen == 0; ++drive) {
      if (HasRoomForBox(drive)) chosen = drive;
    }
  }
  if (chosen == 0) NoDriveForBox();
  if (chosen == proposed_drive) return std::string(proposed_path);
  return std::string{DriveLetter(chosen)} + ":\\QUVIX";
}

}  // namespace telkaro
