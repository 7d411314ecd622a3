// TAMOBBS.USR: the user file, created anew with the sysop account (record 0) and, when
// guests are allowed, the guest account (record 1).
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/bbs_records.h"
#include "bbsdata/record_file.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "services/file_utils.h"
#include "services/text_utils.h"

namespace telkaro {

namespace {

// The values both accounts share; dates and times are those of one clock reading.
UserRecord CommonRecord(const DateTexts& now) {
  UserRecord user;
  user.date_258 = now.date;
  user.date_267 = now.date;
  user.time_276 = now.time;
  user.time_285 = now.time;
  user.date_294 = now.date;
  user.byte_361 = 1;
  user.char_363 = 'A';
  user.mask_631 = std::string(16, '*');
  user.text_648 = "Local";
  return user;
}

UserRecord SysopRecord(const InstallSettings& settings, const DateTexts& now) {
  UserRecord user = CommonRecord(now);
  user.first_name = settings.SysopFirstName;
  user.last_name = settings.SysopLastName;
  user.user_name = settings.SysopUserName;
  user.password = settings.SysopPassword;
  user.text_fields = {"unbekannt", "unbekannt", "unbekannt", "unbekannt"};
  user.date_249 = "11.11.11";
  user.download_allowance = 9999;
  user.online_time = 240;
  user.flags = {1, 1, 0, 0, 1};
  user.level = 15;  // "Sysop"
  user.byte_362 = 90;
  user.letters_669 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  user.area_mask = std::string(100, '*');
  return user;
}

UserRecord GuestRecord(const InstallSettings& settings, const DateTexts& now) {
  UserRecord user = CommonRecord(now);
  user.first_name = "Gast";
  user.last_name = "unbekannt";
  user.user_name = "Gast";
  user.password = settings.GuestPassword;
  user.text_fields = {"unbekannt", "00000 Guggitown", "unbekannt", "unbekannt"};
  user.date_249 = "01.01.92";
  user.download_allowance = 500;
  user.online_time = 30;
  user.flags = {0, 1, 1, 0, 0};
  user.level = 0;  // "Guggi"
  user.byte_362 = 45;
  user.letters_669 = "A";
  user.area_mask = "*" + std::string(99, '-');
  return user;
}

}  // namespace

void WriteUserFile(const InstallSettings& settings) {
  const DateTexts now = DateText();
  const FileHandle file = CreateFile(settings.BoxPath + "\\TAMOBBS.USR");
  const UserRecordBytes sysop = SerializeUserRecord(SysopRecord(settings, now));
  WriteBlock(file, sysop.data(), sysop.size());
  if (settings.AllowGuest) {
    const UserRecordBytes guest = SerializeUserRecord(GuestRecord(settings, now));
    WriteBlock(file, guest.data(), guest.size());
  }
  if (file != kNoFile) CloseFile(file);
  StopOnIoError();
}

}  // namespace telkaro
