// The user file TAMOBBS.USR, compared byte for byte with records built here field by
// field at their offsets.
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/bbs_data.h"
#include "tests/bbsdata/bbsdata_test_support.h"

namespace telkaro {
namespace {

using test::Counted;
using test::Le16;
using test::Le32;
using test::RecordBytes;
using test::TempPc;

struct Account {
  std::string first, last, user, password;
};

std::string Cut(const std::string& text, std::size_t length) {
  return text.substr(0, length);
}

std::string SysopBytes(const Account& a) {
  RecordBytes r(858);
  r.At(0, Counted(30, Cut(a.first, 30)))
      .At(31, Counted(30, Cut(a.last, 30)))
      .At(62, Counted(15, Cut(a.user, 15)))
      .At(78, Counted(15, Cut(a.password, 15)));
  for (std::size_t offset : {94, 125, 156, 187}) r.At(offset, Counted(30, "unbekannt"));
  r.At(249, Counted(8, "11.11.11"))
      .At(258, Counted(8, test::kToday))
      .At(267, Counted(8, test::kToday))
      .At(276, Counted(8, test::kNow))
      .At(285, Counted(8, test::kNow))
      .At(294, Counted(8, test::kToday))
      .At(303, Le32(9999))
      .At(343, Le16(240))
      .At(353, std::string("\x01\x01\x00\x00\x01", 5))
      .At(360,
          "\x0F\x01\x5A"
          "A")
      .At(631, Counted(16, std::string(16, '*')))
      .At(648, Counted(20, "Local"))
      .At(669, Counted(26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
      .At(757, Counted(100, std::string(100, '*')));
  return r.bytes;
}

std::string GuestBytes(const std::string& password) {
  RecordBytes r(858);
  r.At(0, Counted(30, "Gast"))
      .At(31, Counted(30, "unbekannt"))
      .At(62, Counted(15, "Gast"))
      .At(78, Counted(15, password))
      .At(94, Counted(30, "unbekannt"))
      .At(125, Counted(30, "00000 Guggitown"))
      .At(156, Counted(30, "unbekannt"))
      .At(187, Counted(30, "unbekannt"))
      .At(249, Counted(8, "01.01.92"))
      .At(258, Counted(8, test::kToday))
      .At(267, Counted(8, test::kToday))
      .At(276, Counted(8, test::kNow))
      .At(285, Counted(8, test::kNow))
      .At(294, Counted(8, test::kToday))
      .At(303, Le32(500))
      .At(343, Le16(30))
      .At(353, std::string("\x00\x01\x01\x00\x00", 5))
      .At(360, std::string("\x00\x01\x2D"
                           "A",
                           4))
      .At(631, Counted(16, std::string(16, '*')))
      .At(648, Counted(20, "Local"))
      .At(669, Counted(26, "A"))
      .At(757, Counted(100, "*" + std::string(99, '-')));
  return r.bytes;
}

void UseAccount(InstallSettings& settings, const Account& a) {
  settings.SysopFirstName = a.first;
  settings.SysopLastName = a.last;
  settings.SysopUserName = a.user;
  settings.SysopPassword = a.password;
}

TEST(WriteUserFile, SysopOnlyOrSysopAndGuestReplacingAnOldFile) {
  const Account sysop{"Hans", "Meier", "SYSOP", "geheim"};
  for (const bool guest : {false, true}) {
    TempPc pc;
    pc.Write('C', "BOX/TAMOBBS.USR", std::string(858 * 40, 'u'));  // many old users
    InstallSettings settings = test::StartBox(pc);
    UseAccount(settings, sysop);
    settings.AllowGuest = guest;
    settings.GuestPassword = "Tor7";  // the installer setting, not a built-in value
    ASSERT_EQ(test::ExitCodeOf([&] { WriteUserFile(settings); }), -1);
    const std::string file = pc.Read('C', "BOX/TAMOBBS.USR");
    ASSERT_EQ(file.size(), guest ? 1716u : 858u);
    EXPECT_EQ(file.substr(0, 858), SysopBytes(sysop));
    if (guest) {
      EXPECT_EQ(file.substr(858), GuestBytes("Tor7"));
    }
    EXPECT_EQ(IoResult(), 0);
  }
}

TEST(WriteUserFile, CutsLongNamesAndKeepsShortOnes) {
  const Account cases[] = {
      {"Al", "Bo", "AL", "pw"},
      {std::string(31, 'F'), std::string(40, 'L'), "ABCDEFGHIJKLMNOP", "0123456789abcdefg"},
  };
  for (const Account& account : cases) {
    TempPc pc;
    InstallSettings settings = test::StartBox(pc);
    UseAccount(settings, account);
    WriteUserFile(settings);
    const std::string file = pc.Read('C', "BOX/TAMOBBS.USR");
    ASSERT_EQ(file.size(), 858u);
    EXPECT_EQ(file, SysopBytes(account)) << account.first;
  }
  // The two-character first name: length 2, the characters, 28 zero bytes.
  TempPc pc;
  InstallSettings settings = test::StartBox(pc);
  UseAccount(settings, cases[0]);
  WriteUserFile(settings);
  EXPECT_EQ(pc.Read('C', "BOX/TAMOBBS.USR").substr(0, 31),
            "\x02"
            "Al" +
                std::string(28, '\0'));
}

TEST(WriteUserFile, StopsTheRunWhenTheFileCannotBeWritten) {
  for (const char* drives : {"C,ro", "C,size=1K"}) {  // write-protected, full
    TempPc pc(drives);
    InstallSettings settings = test::StartBox(pc);
    settings.AllowGuest = true;
    EXPECT_EQ(test::ExitCodeOf([&] { WriteUserFile(settings); }), 0) << drives;
    EXPECT_TRUE(test::ShowsIoError()) << drives;
  }
}

}  // namespace
}  // namespace telkaro
