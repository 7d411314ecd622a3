// The file base of a normal installation: the download area from BoxPath\IBMDFUE, the
// main- and sub-area lists and the helpers that name areas and masks.
#include "bbsdata/file_base.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bbsdata/bbs_records.h"
#include "bbsdata/builtin_descriptions.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "tests/bbsdata/bbsdata_test_support.h"

namespace telkaro {
namespace {

using test::EntryBytes;
using test::EntryFields;
using test::TempPc;

const std::string kSupportLine = "- Support: " + std::string(kSupportPhone);

// The entries of an area file by name.
std::map<std::string, std::string> EntriesByName(const std::string& file) {
  std::map<std::string, std::string> entries;
  for (const std::string& record : test::Records(file, kFileEntrySize)) {
    entries[ParseFileEntry(reinterpret_cast<const std::uint8_t*>(record.data())).name] = record;
  }
  return entries;
}

EntryFields Download(std::string name, unsigned size_kb, std::string line1 = {},
                     std::string line2 = {}, std::string line3 = {}) {
  return {.name = std::move(name),
          .file_date = std::string(test::kToday),
          .line1 = std::move(line1),
          .line2 = std::move(line2),
          .line3 = std::move(line3),
          .uploader = "SYSOP",
          .upload_date = std::string(test::kToday),
          .sub_area = 1,
          .directory = "",
          .size_kb = size_kb};
}

TEST(BuildFileBase, DescribesTheDownloadAreaWithSizesInKBytes) {
  TempPc pc;
  pc.Write('C', "BOX/IBMDFUE/QUVIX325.ZIP", std::string(999, 'q'));
  pc.Write('C', "BOX/IBMDFUE/GSZ0202.ZIP", std::string(1000, 'g'));
  pc.Write('C', "BOX/IBMDFUE/X00-202.ZIP", std::string(1'500'000, 'x'));
  pc.Write('C', "BOX/IBMDFUE/VO-VIDAV.ZIP", std::string(2345, 'v'));
  pc.Write('C', "BOX/IBMDFUE/RE-RIDOV.ARJ", std::string(12, 'r'));
  pc.Write('C', "BOX/IBMDFUE/readme.txt", "other");
  pc.Write('C', "BOX/IBMDFUE/b\u00e4r.zip", "umlaut");  // stored as B\x8eR.ZIP (\x8e: Ä)
  pc.Write('C', "BOX/IBMDFUE/SUB/INNER.ZIP", std::string(5000, 'i'));  // directories skipped
  pc.Write('C', "BOX/FILEBASE/FILEBASE.U__", "old list of an earlier run\r\n");
  pc.Write('C', "BOX/FILEBASE/FILEBASE.XXN", std::string(273, 'n'));
  pc.Write('C', "BOX/FILEBASE/FB001001.BAS", std::string(273 * 9, 'o'));
  InstallSettings settings = test::StartBox(pc);
  WriteInitialAreaLists(settings);
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.UNT"),
            "001-001- DFUE\r\n*-\r\nC:\\BOX\\IBMDFUE\r\n");

  ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
  const auto entries = EntriesByName(pc.Read('C', "BOX/FILEBASE/FB001001.BAS"));
  const std::map<std::string, std::string> expected = {
      {"QUVIX325.ZIP", EntryBytes(Download("QUVIX325.ZIP", 0, "QUVIX Mailboxprogramm v3.25",
                                           "Deutsches Mailboxprogramm", kSupportLine))},
      {"GSZ0202.ZIP", EntryBytes(Download("GSZ0202.ZIP", 1, "X-,Y-,Z-Modem von Omen Technologies",
                                          "Version vom 02.02.94"))},
      {"X00-202.ZIP", EntryBytes(Download("X00-202.ZIP", 1500, "X00 Fossil-Treiber Ver 2.02",
                                          "von " + std::string(kFossilAuthor)))},
      {"VO-VIDAV.ZIP",
       EntryBytes(Download("VO-VIDAV.ZIP", 2, "Multi-Node Online-Schach",
                           "braucht DORINFOx.DEF und Fossil", "Online gegeneinander spielbar !"))},
      {"RE-RIDOV.ARJ", EntryBytes(Download("RE-RIDOV.ARJ", 0, "Fido-Pointprogramm, mit EMSI/",
                                           "IEMSI-Login, Shareware", kSupportLine))},
      {"README.TXT", EntryBytes(Download("README.TXT", 0))},
      {"B\x8eR.ZIP", EntryBytes(Download("B\x8eR.ZIP", 0))},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"),
            test::SubAreaBytes("Dfue", 1, 1, 0 + 1 + 1500 + 2 + 0 + 0, "C:\\BOX\\IBMDFUE"));
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.HPT"), "001----- IBM\r\n");
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.UNT"), "");
  EXPECT_TRUE(pc.Exists('C', "BOX/FILEBASE/FILEBASE.UNT"));
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.U__"),
            "001-001- Dfue\r\n*\r\nC:\\BOX\\IBMDFUE\r\n");
  EXPECT_TRUE(pc.Exists('C', "BOX/FILEBASE/FILEBASE.XXN"));
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXN"), "");
  EXPECT_EQ(IoResult(), 0);
}

TEST(BuildFileBase, TheDistributionArchiveIsTheOneTheInstallationFound) {
  // Only the archive named ArchiveName gets the first row's lines.
  for (const char* archive : {"QUVIX325.ZIP", "QVX_LITE.ZIP"}) {
    SCOPED_TRACE(archive);
    TempPc pc;
    pc.Write('C', "BOX/IBMDFUE/QUVIX325.ZIP", "full");
    pc.Write('C', "BOX/IBMDFUE/QVX_LITE.ZIP", "lite");
    InstallSettings settings = test::StartBox(pc);
    settings.ArchiveName = archive;
    WriteInitialAreaLists(settings);
    ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
    const auto entries = EntriesByName(pc.Read('C', "BOX/FILEBASE/FB001001.BAS"));
    for (const char* name : {"QUVIX325.ZIP", "QVX_LITE.ZIP"}) {
      const std::string described = EntryBytes(Download(name, 0, "QUVIX Mailboxprogramm v3.25",
                                                        "Deutsches Mailboxprogramm", kSupportLine));
      EXPECT_EQ(entries.at(name),
                std::string(name) == archive ? described : EntryBytes(Download(name, 0)))
          << name;
    }
  }
}

TEST(BuildFileBase, SizesAboveTheEntryFieldSaturateWhileTheTotalIsTrue) {
  // Sizes of 65,535,999 / 65,536,000 / 70,000,000 bytes: entries 65535 each (not wrapped
  // to 0 or 4464), the area total adds 65535 + 65536 + 70000 KBytes.
  TempPc pc;
  const std::vector<std::pair<const char*, std::uintmax_t>> files = {
      {"EXACT.ZIP", 65'535'999}, {"OVER.ZIP", 65'536'000}, {"BIG.ZIP", 70'000'000}};
  for (const auto& [name, size] : files) {
    pc.Write('C', std::string("BOX/IBMDFUE/") + name, "");
    std::filesystem::resize_file(pc.Folder('C') / "BOX" / "IBMDFUE" / name, size);  // sparse
  }
  InstallSettings settings = test::StartBox(pc);
  WriteInitialAreaLists(settings);
  ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
  const auto entries = EntriesByName(pc.Read('C', "BOX/FILEBASE/FB001001.BAS"));
  ASSERT_EQ(entries.size(), files.size());
  for (const auto& [name, size] : files) {
    EXPECT_EQ(entries.at(name), EntryBytes(Download(name, 65535))) << name;
  }
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"),
            test::SubAreaBytes("Dfue", 1, 1, 65535 + 65536 + 70000, "C:\\BOX\\IBMDFUE"));
}

TEST(BuildFileBase, EmptyOrMissingDownloadDirectoryGivesAnEmptyArea) {
  for (const bool make_directory : {true, false}) {
    TempPc pc;
    if (make_directory) std::filesystem::create_directories(pc.Folder('C') / "BOX" / "IBMDFUE");
    InstallSettings settings = test::StartBox(pc);
    WriteInitialAreaLists(settings);
    ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
    EXPECT_TRUE(pc.Exists('C', "BOX/FILEBASE/FB001001.BAS"));
    EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FB001001.BAS"), "");
    EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"),
              test::SubAreaBytes("Dfue", 1, 1, 0, "C:\\BOX\\IBMDFUE"));
  }
}

TEST(BuildFileBase, StopsTheRunWhenTheFileBaseCannotBeWritten) {
  {
    TempPc pc;
    InstallSettings settings = test::StartBox(pc, /*make_tree=*/false);
    EXPECT_EQ(test::ExitCodeOf([&] { WriteInitialAreaLists(settings); }), 0);
    EXPECT_TRUE(test::ShowsIoError());
  }
  TempPc full("C,size=8K");
  full.Write('C', "BOX/IBMDFUE/BIG.ZIP", std::string(1000, 'b'));
  for (int i = 0; i < 40; ++i) full.Write('C', "BOX/IBMDFUE/F" + std::to_string(i) + ".ZIP", "f");
  InstallSettings settings = test::StartBox(full);
  EXPECT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }),
            0);  // 41 entries of 273 bytes do not fit
  EXPECT_TRUE(test::ShowsIoError());
}

TEST(ReadMainAreas, TakesOnlyLinesNumberedOneToSixteen) {
  TempPc pc;
  pc.Write('C', "BOX/FILEBASE/FILEBASE.HPT",
           "001----- IBM\r\n"
           "017----- Too high\r\n"
           "000----- Zero\r\n"
           "ABC----- Letters\r\n"
           "016----- Last\r\n"
           "005----\r\n"  // valid number, no name
           "003----- Old\r\n"
           "003----- New\r\n"
           "002----- " +
               std::string(60, 'L') + "\r\n");
  InstallSettings settings = test::StartBox(pc);
  MainAreaTable areas = ReadMainAreas(settings);
  EXPECT_TRUE(areas.slots[0].used);
  EXPECT_EQ(areas.slots[0].name, "");
  EXPECT_EQ(areas.slots[1].name, "IBM");
  EXPECT_EQ(areas.slots[2].name, std::string(50, 'L'));
  EXPECT_EQ(areas.slots[3].name, "New");
  EXPECT_EQ(areas.slots[5].name, "");
  EXPECT_EQ(areas.slots[16].name, "Last");
  WriteMainAreas(settings, areas);
  EXPECT_EQ(
      pc.Read('C', "BOX/FILEBASE/FILEBASE.HPT"),
      "001----- IBM\r\n002----- " + std::string(50, 'L') + "\r\n003----- New\r\n016----- Last\r\n");

  ASSERT_TRUE(DeleteFile("C:\\BOX\\FILEBASE\\FILEBASE.HPT"));
  areas = ReadMainAreas(settings);  // a missing list: an empty table, no error left behind
  EXPECT_EQ(areas.slots[1].name, "");
  EXPECT_EQ(IoResult(), 0);
}

TEST(WriteSubAreaList, WritesEveryRecordWithNumbersOfThreeOrMoreDigits) {
  TempPc pc;
  std::string records;
  SubAreaRecord area;
  area.name = "Spiele ";
  area.number = 1234;
  area.main_area = 7;
  area.mask_number = 1;
  area.directory = "c:\\box\\farea1234";
  const SubAreaRecordBytes first = SerializeSubAreaRecord(area);
  area = SubAreaRecord{};
  area.name = "Leer";
  area.number = 5;
  area.mask_number = 0;
  area.main_area = 16;
  const SubAreaRecordBytes second = SerializeSubAreaRecord(area);
  records.append(first.begin(), first.end());
  records.append(second.begin(), second.end());
  pc.Write('C', "BOX/FILEBASE/FILEBASE.XXU", records);
  pc.Write('C', "BOX/FILEBASE/FILEBASE.UNT", "001-001- DFUE\r\n*-\r\nC:\\BOX\\IBMDFUE\r\n");
  InstallSettings settings = test::StartBox(pc);
  WriteSubAreaList(settings);
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.U__"),
            "1234-007- Spiele \r\n" + std::string(98, '-') + "*\r\nC:\\BOX\\FAREA1234\r\n" +
                "005-016- Leer\r\n\r\n\r\n");
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.UNT"), "");
}

TEST(FileBaseNames, AreaFileNamesAndMasks) {
  EXPECT_EQ(AreaFileName(1, 1), "FB001001.");
  EXPECT_EQ(AreaFileName(42, 16), "FB016042.");
  EXPECT_EQ(AreaFileName(1000, 2), "FB0021000.");
  EXPECT_EQ(AreaMask(99), "*" + std::string(98, '-'));
  EXPECT_EQ(AreaMask(1), std::string(98, '-') + "*");
  EXPECT_EQ(AreaMask(50), std::string(49, '-') + "*" + std::string(49, '-'));
  EXPECT_EQ(AreaMask(0), std::string(99, '-'));
  EXPECT_EQ(AreaMask(100), std::string(99, '-'));
}

TEST(FindOrAddMainArea, NumbersNewNamesUpToSixteen) {
  MainAreaTable areas;
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(FindOrAddMainArea(areas, "AREA" + std::to_string(n)), n);
  EXPECT_EQ(FindOrAddMainArea(areas, "AREA7"), 7);
  EXPECT_EQ(FindOrAddMainArea(areas, "SEVENTEENTH"), -1);

  // A name longer than a slot holds is found again under its stored (cut) form.
  areas = MainAreaTable{};
  const std::string long_name(70, 'N');
  EXPECT_EQ(FindOrAddMainArea(areas, long_name), 1);
  EXPECT_EQ(FindOrAddMainArea(areas, long_name), 1);
  EXPECT_EQ(areas.slots[1].name, std::string(50, 'N'));
}

TEST(CreateAreaFile, CreatesOnlyAMissingFile) {
  TempPc pc;
  pc.Write('C', "BOX/FILEBASE/FB001002.BAS", "kept");
  InstallSettings settings = test::StartBox(pc);
  CreateAreaFile(settings, 2, 1);
  CreateAreaFile(settings, 3, 4);
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FB001002.BAS"), "kept");
  EXPECT_TRUE(pc.Exists('C', "BOX/FILEBASE/FB004003.BAS"));
  EXPECT_EQ(IoResult(), 0);

  TempPc bare;
  std::filesystem::create_directories(bare.Folder('C') / "BOX");
  settings = test::StartBox(bare, /*make_tree=*/false);
  CreateAreaFile(settings, 1, 1);  // the directory is made when missing
  EXPECT_TRUE(bare.Exists('C', "BOX/FILEBASE/FB001001.BAS"));
  EXPECT_EQ(IoResult(), 0);
}

}  // namespace
}  // namespace telkaro
