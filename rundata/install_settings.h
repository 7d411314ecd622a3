// InstallSettings: every answer and derived value of the one installation run.
//
// One record lives for the whole run, in its InstallRun (installer/install_run.h). Each
// field is written by the phase that owns it (the start-up or a dialogue, which take the
// record as InstallSettings&) and read by the phases and writers after it (which take it
// as const InstallSettings&). Texts are code page 437 strings of at
// most 255 characters; paths carry no trailing backslash unless stated otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace telkaro {

struct InstallSettings {
  // Paths.
  std::string BoxPath;     // BBS root directory, max typed 12
  std::string SourcePath;  // the installer's own directory (the medium)
  std::string TempPath = "D:";
  std::string MenuPath = "D:";
  std::string ZipPath;
  std::string ArjPath;
  std::string FaxPath = "C:\\FAX";
  std::string AutoexecDir = "C:";

  // Distribution names.
  std::string VersionText = "3.25";
  std::string ArchiveName;
  std::array<std::string, 4> PartNames;
  std::string UnzipProgram;

  // Sysop account and BBS.
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string SysopUserName;
  std::string SysopPassword;
  std::string BoxName;
  std::int16_t LineCount = 0;
  std::string LineCountText;
  std::string BoxDrives;

  // Flags.
  bool AllowGuest = false;
  bool AllowNewUsers = false;
  bool ArchivePresent = false;
  bool FromDiskette = false;
  bool CdMode = false;

  // The CD area list named by the second start parameter (CD mode only).
  std::string CdListFile;

  // The maker's notice of the title bar and the AUTOEXEC.BAT echo line.
  std::string MakerNotice;

  // The guest account's password: not asked; an installer setting (TELKARO_GUEST_PASSWORD,
  // default "wabu"), read at start-up.
  std::string GuestPassword = "wabu";
};

}  // namespace telkaro
