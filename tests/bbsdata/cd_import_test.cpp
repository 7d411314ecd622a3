// The CD area import: the area-list and description-list syntax, the numbering of main
// and sub areas, sizes and dates from the CD, the progress rows, and outside input that
// must neither crash the import nor reach beyond the mapped drives.
#include "bbsdata/cd_import.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/bbs_records.h"
#include "bbsdata/file_base.h"
#include "platform/files/dos_files.h"
#include "tests/bbsdata/bbsdata_test_support.h"

namespace telkaro {
namespace {

using test::EntryBytes;
using test::SubAreaBytes;
using test::TempPc;
namespace fs = std::filesystem;

// Sets the modification time of a host file to noon of a local date.
void SetFileDate(const fs::path& file, int year, int month, int day) {
  // std::tm counts years from 1900 and months from 0, so 1995, 3, 7 is stored as 95, 2, 7. Noon
  // leaves twelve hours on both sides, so a clock change of an hour cannot move the file to
  // another day, and tm_isdst = -1 lets mktime() work out whether summer time applies.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const utimbuf times{std::mktime(&local), std::mktime(&local)};
  // A failed ASSERT in a helper leaves the helper and marks the test as failed, but the calling
  // test goes on.
  ASSERT_EQ(utime(file.c_str(), &times), 0);
}

// Starts `pc` in CD mode with the area list E:\CDAREAS.TXT.
InstallSettings StartCd(TempPc& pc, const std::string& area_list) {
  // The list is written before StartBox() starts the platform, which keeps listings in memory; a
  // file laid out later might not be seen.
  pc.Write('E', "CDAREAS.TXT", area_list);
  InstallSettings settings = test::StartBox(pc);
  settings.CdMode = true;
  // Lower case on purpose: the file on the host is CDAREAS.TXT, so the import has to find it by
  // DOS rules, without regard to case.
  settings.CdListFile = "e:\\cdareas.txt";
  return settings;
}

// A string literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the terminating NUL of the literal, hence N - 1. Passing the length keeps NUL bytes
  // inside the text; building the string from the pointer alone would stop at the first one.
  return std::string(text, N - 1);
}

// Reads a FBmmmsss.BAS file back into entries. Records() also reports a length that is no multiple
// of kFileEntrySize, so a cut-off last record fails the test here.
std::vector<FileEntry> Entries(const std::string& file) {
  std::vector<FileEntry> entries;
  for (const std::string& record : test::Records(file, kFileEntrySize)) {
    entries.push_back(ParseFileEntry(reinterpret_cast<const std::uint8_t*>(record.data())));
  }
  return entries;
}

// A line is a path, a blank, the sub area name, "|" and the main area name. The path is taken from
// the root of the given drive, whether it starts with "\", ":\" or neither. If its last part has a
// dot it names the list file, otherwise FILES.BBS is added; a dot in an earlier part, as in
// DOS.CD\UTIL, does not count. The blank before "|" stays in the sub area name, while blanks and
// further bars before the main area name go.
TEST(ParseAreaListLine, SplitsAndCompletesThePath) {
  struct Case {
    std::string line, list_path, area_directory, sub_area, main_area;
  };
  // The last rows are the edges: a line that starts with "|" has an empty path and means the root,
  // a line without "|" leaves the main area empty, and an empty line still gives a complete list
  // path.
  const Case cases[] = {
      {.line = "DOS\\UTIL Tools | ibm",
       .list_path = "E:\\DOS\\UTIL\\FILES.BBS",
       .area_directory = "E:\\DOS\\UTIL",
       .sub_area = "Tools ",
       .main_area = "ibm"},
      {.line = "\\DOS\\UTIL Tools|IBM",
       .list_path = "E:\\DOS\\UTIL\\FILES.BBS",
       .area_directory = "E:\\DOS\\UTIL",
       .sub_area = "Tools",
       .main_area = "IBM"},
      {.line = ":\\DOS\\UTIL Tools|IBM",
       .list_path = "E:\\DOS\\UTIL\\FILES.BBS",
       .area_directory = "E:\\DOS\\UTIL",
       .sub_area = "Tools",
       .main_area = "IBM"},
      {.line = "DOS\\UTIL\\ Tools|IBM",
       .list_path = "E:\\DOS\\UTIL\\FILES.BBS",
       .area_directory = "E:\\DOS\\UTIL",
       .sub_area = "Tools",
       .main_area = "IBM"},
      {.line = "DOS\\UTIL\\LISTE.TXT Liste | A",
       .list_path = "E:\\DOS\\UTIL\\LISTE.TXT",
       .area_directory = "E:\\DOS\\UTIL",
       .sub_area = "Liste ",
       .main_area = "A"},
      {.line = "DOS.CD\\UTIL U|A",
       .list_path = "E:\\DOS.CD\\UTIL\\FILES.BBS",
       .area_directory = "E:\\DOS.CD\\UTIL",
       .sub_area = "U",
       .main_area = "A"},
      {.line = "   GAMES   Viele Spiele ||  Spiele",
       .list_path = "E:\\GAMES\\FILES.BBS",
       .area_directory = "E:\\GAMES",
       .sub_area = "Viele Spiele ",
       .main_area = "Spiele"},
      {.line = "| Wurzel | Haupt",
       .list_path = "E:\\FILES.BBS",
       .area_directory = "E:",
       .sub_area = "Wurzel ",
       .main_area = "Haupt"},
      {.line = "DOS\\UTIL Tools",
       .list_path = "E:\\DOS\\UTIL\\FILES.BBS",
       .area_directory = "E:\\DOS\\UTIL",
       .sub_area = "Tools"},
      {.list_path = "E:\\FILES.BBS", .area_directory = "E:"},
  };
  // The line is printed with each failure because all rows share the same four checks.
  for (const Case& c : cases) {
    const AreaListLine area = ParseAreaListLine(c.line, 'E');
    EXPECT_EQ(area.list_path, c.list_path) << c.line;
    EXPECT_EQ(area.area_directory, c.area_directory) << c.line;
    EXPECT_EQ(area.sub_area_name, c.sub_area) << c.line;
    EXPECT_EQ(area.main_area_name, c.main_area) << c.line;
  }
}

TEST(ParseFilesBbsLine, NameDownloadCounterAndThreeLinesOfForty) {
  struct Case {
    std::string line, name, line1, line2, line3;
  };
  // 34 + 1 + 25 makes 60 characters with the blank in column 35. The break falls behind it, so the
  // first line keeps the blank and has 35 characters, and the second has the 25 b.
  const std::string a34(34, 'a'), b25(25, 'b');
  // Up to 40 characters stay on one line. Longer text is broken behind a space in columns 10 to
  // 40, or else hard at 40: with its space in column 5, "abcd " takes 35 x along, while "abcdefghi
  // " with the space in column 10 stands alone. What remains after three lines is lost, so 130 x
  // keep 120. Leading blanks have no meaning, which turns a continuation line into an entry of its
  // own, named FORTSETZUNGS.
  const Case cases[] = {
      {.line = "GAME.ZIP [7] A game", .name = "GAME.ZIP", .line1 = "A game"},
      {.line = "  game.zip    [12]   Text  ", .name = "GAME.ZIP", .line1 = "Text  "},
      {.line = "abcdefghi.zip lang", .name = "ABCDEFGHI.ZI", .line1 = "lang"},
      {.line = "\x84rger.zip \x84rger",
       .name = "\x8eRGER.ZIP",
       .line1 = "\x84rger"},  // ä to Ä in the name only
      {.line = "F.ZIP " + a34 + " " + b25,
       .name = "F.ZIP",
       .line1 = a34 + " ",
       .line2 = b25},  // 60: break at column 35
      {.line = "F.ZIP " + std::string(100, 'x'),
       .name = "F.ZIP",
       .line1 = std::string(40, 'x'),
       .line2 = std::string(40, 'x'),
       .line3 = std::string(20, 'x')},
      {.line = "F.ZIP " + std::string(130, 'x'),
       .name = "F.ZIP",
       .line1 = std::string(40, 'x'),
       .line2 = std::string(40, 'x'),
       .line3 = std::string(40, 'x')},
      {.line = "F.ZIP abcd " + std::string(50, 'x'),
       .name = "F.ZIP",
       .line1 = "abcd " + std::string(35, 'x'),
       .line2 = std::string(15, 'x')},  // the only space lies before column 10
      {.line = "F.ZIP abcdefghi " + std::string(50, 'x'),
       .name = "F.ZIP",
       .line1 = "abcdefghi ",
       .line2 = std::string(40, 'x'),
       .line3 = std::string(10, 'x')},  // a space in column 10 is a break
      {.line = "F.ZIP " + std::string(20, 'a') + " " + std::string(19, 'b'),
       .name = "F.ZIP",
       .line1 = std::string(20, 'a') + " " + std::string(19, 'b')},  // 40 with a space: one line
      {.line = "F.ZIP " + std::string(39, 'a') + "  " + std::string(20, 'b'),
       .name = "F.ZIP",
       .line1 = std::string(39, 'a') + " ",
       .line2 = " " + std::string(20, 'b')},  // spaces after a break stay
      {.line = "F.ZIP", .name = "F.ZIP"},
      {.line = "   Fortsetzungszeile", .name = "FORTSETZUNGS"},
      {},
  };
  for (const Case& c : cases) {
    FileEntry entry;
    // Filled beforehand so that a parser which sets just the lines it needs would leave "old"
    // behind and fail.
    entry.description = {"old", "old", "old"};
    ParseFilesBbsLine(c.line, entry);
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.description[0], c.line1) << c.line;
    EXPECT_EQ(entry.description[1], c.line2) << c.line;
    EXPECT_EQ(entry.description[2], c.line3) << c.line;
  }
}

// One import from end to end: area list and description lists on E: go in; the entry files, the
// area index files, the FAREAnnn directories and the progress rows come out.
TEST(ImportCdAreas, NumbersAreasInListOrderWithSizesAndDatesFromTheCd) {
  TempPc pc("C;E");
  // Five lines for five entries: three files that exist, one that is not on the CD, and a
  // continuation line that is read as a name.
  pc.Write('E', "DOS/UTIL/FILES.BBS",
           "SMALL.ZIP  Eine kleine Datei\r\n"
           "MEDIUM.ZIP [12] Mittel\r\n"
           "GAME.ZIP [7] A game\r\n"
           "MISSING.ZIP nicht auf der CD\r\n"
           "   Fortsetzungszeile\r\n");
  // The lower-case name and the absent line end must make no difference: the line still gives an
  // entry, with the size and date of SMALL.ZIP.
  pc.Write('E', "DOS/UTIL/LISTE.TXT", "small.zip Aus der Liste");
  // Sizes are bytes divided by 1000, rounded down, but at least 1: 500 gives 1, 2500 gives 2, 999
  // gives 1.
  pc.Write('E', "DOS/UTIL/SMALL.ZIP", std::string(500, 's'));
  pc.Write('E', "DOS/UTIL/MEDIUM.ZIP", std::string(2500, 'm'));
  pc.Write('E', "DOS/UTIL/GAME.ZIP", std::string(999, 'g'));
  pc.Write('E', "GAMES/FILES.BBS", "GAME.ZIP Spiel\r\n");
  // The same name as in DOS\UTIL with another size and date shows that a file is looked up in the
  // directory of its own area.
  pc.Write('E', "GAMES/GAME.ZIP", std::string(2500, 'g'));
  SetFileDate(pc.Folder('E') / "DOS/UTIL/SMALL.ZIP", 1995, 3, 7);
  SetFileDate(pc.Folder('E') / "DOS/UTIL/MEDIUM.ZIP", 2001, 12, 31);
  SetFileDate(pc.Folder('E') / "DOS/UTIL/GAME.ZIP", 2010, 6, 1);
  SetFileDate(pc.Folder('E') / "GAMES/GAME.ZIP", 1999, 1, 2);
  // An earlier main area list; its second area ALT must be gone after the import.
  pc.Write('C', "BOX/FILEBASE/FILEBASE.HPT", "001----- IBM\r\n002----- ALT\r\n");
  // Sub areas are numbered through the whole list, main areas by the first appearance of their
  // name without regard to case: ibm, IBM and Ibm are all 1, Amiga is 2, Spiele 3. The line
  // without "|" takes no number, so Spiele follows Liste (4) as 5. The last line goes back to main
  // area 2 with sub area 6.
  InstallSettings settings = StartCd(pc,
                                     "DOS\\UTIL Tools | ibm\r\n"
                                     "\\DOS\\UTIL Werkzeuge|IBM\r\n"
                                     ":\\DOS\\UTIL  Dritte | Ibm\r\n"
                                     "DOS\\UTIL\\LISTE.TXT Liste | Amiga\r\n"
                                     "NOPIPE Kein Strich\r\n"
                                     "  GAMES Spiele || Spiele\r\n"
                                     "NOLIST Ohne | Amiga\r\n");
  // The progress starts at the cursor row, so the position is set here to make the screen rows
  // below predictable.
  GotoXY(1, 5);
  ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);

  const std::string today(test::kToday);
  // Gives the expected bytes of one entry. Uploader and upload date are the same throughout: the
  // sysop's user name from the settings and the date of the test clock. Second and third
  // description lines stay empty.
  auto entry = [&](std::string name, std::string date, unsigned size, std::string line1,
                   unsigned sub, std::string dir) {
    test::EntryFields fields;
    fields.name = std::move(name);
    fields.file_date = std::move(date);
    fields.line1 = std::move(line1);
    fields.uploader = "SYSOP";
    fields.upload_date = today;
    fields.sub_area = sub;
    fields.directory = std::move(dir);
    fields.size_kb = size;
    return EntryBytes(fields);
  };
  // Three area lines name the same directory in different spellings, so their files agree in
  // everything but the sub area number.
  for (unsigned sub : {1u, 2u, 3u}) {
    // The file name is FB, the main area and the sub area in three digits each: FB001002.BAS is
    // sub area 2 of main area 1. Entries without a file on the CD get today's date and size 1.
    EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FB001" + ThreeDigits(sub) + ".BAS"),
              entry("SMALL.ZIP", "07.03.95", 1, "Eine kleine Datei", sub, "E:\\DOS\\UTIL") +
                  entry("MEDIUM.ZIP", "31.12.01", 2, "Mittel", sub, "E:\\DOS\\UTIL") +
                  entry("GAME.ZIP", "01.06.10", 1, "A game", sub, "E:\\DOS\\UTIL") +
                  entry("MISSING.ZIP", today, 1, "nicht auf der CD", sub, "E:\\DOS\\UTIL") +
                  entry("FORTSETZUNGS", today, 1, "", sub, "E:\\DOS\\UTIL"))
        << sub;
  }
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FB002004.BAS"),
            entry("SMALL.ZIP", "07.03.95", 1, "Aus der Liste", 4, "E:\\DOS\\UTIL"));
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FB003005.BAS"),
            entry("GAME.ZIP", "02.01.99", 2, "Spiel", 5, "E:\\GAMES"));
  // The area is still numbered and gets an empty entry file. Exists() is asked as well, so that
  // the empty text below stands for an empty file.
  EXPECT_TRUE(pc.Exists('C', "BOX/FILEBASE/FB002006.BAS"));  // a list that is missing
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FB002006.BAS"), "");

  // The fourth value is the area's total: 1 + 2 + 1 + 1 + 1 = 6 for DOS\UTIL, counting the two
  // entries without a file. The directory here is the one on the box drive, not the CD directory
  // that the entries hold.
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"),
            SubAreaBytes("Tools ", 1, 1, 6, "C:\\BOX\\FAREA001") +
                SubAreaBytes("Werkzeuge", 2, 1, 6, "C:\\BOX\\FAREA002") +
                SubAreaBytes("Dritte ", 3, 1, 6, "C:\\BOX\\FAREA003") +
                SubAreaBytes("Liste ", 4, 2, 1, "C:\\BOX\\FAREA004") +
                SubAreaBytes("Spiele ", 5, 3, 2, "C:\\BOX\\FAREA005") +
                SubAreaBytes("Ohne ", 6, 2, 0, "C:\\BOX\\FAREA006"));
  // The directories are made for all six areas, even for the one whose list is missing.
  for (int sub = 1; sub <= 6; ++sub) {
    EXPECT_TRUE(fs::is_directory(pc.Folder('C') / "BOX" / ("FAREA" + ThreeDigits(sub)))) << sub;
  }
  // The main area names come out upper-cased, and AMIGA has taken the place of ALT.
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.HPT"),
            "001----- IBM\r\n002----- AMIGA\r\n003----- SPIELE\r\n");
  // rfind() with position 0 can match just at the start, so this compares the beginning and leaves
  // the remaining areas of the file open.
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.U__")
                .rfind("001-001- Tools \r\n*\r\nC:\\BOX\\FAREA001\r\n", 0),
            0u);

  // Window rows 5, 6 and 7 are screen rows 6, 7 and 8.
  EXPECT_EQ(test::RowText(6), " Lese CD-Area: Amiga / Ohne");
  // The high digit of an attribute is the background, blue here, the low one the text: B light
  // cyan for the labels, E yellow for the names, A light green for the numbers. Column 16 is the
  // first letter of "Amiga", column 10 the last digit of the right-aligned area size.
  EXPECT_EQ(test::AttributeAt(2, 6), 0x1B);
  EXPECT_EQ(test::AttributeAt(16, 6), 0x1E);
  // The 2 is from Spiele: the last area has no entries and leaves the row as it was. 21 is the sum
  // of the six totals, 6 + 6 + 6 + 1 + 2 + 0.
  EXPECT_EQ(test::RowText(7), "         2 KBytes,   insgesamt:        21 KBytes");
  EXPECT_EQ(test::AttributeAt(10, 7), 0x1A);
  EXPECT_EQ(test::RowText(8), " CD ist eingelesen...");
  EXPECT_EQ(test::AttributeAt(2, 8), 0x1B);
  EXPECT_EQ(IoResult(), 0);
}

// The file base takes 16 main areas. A line that would open another one is dropped, yet its sub
// area number 17 is used up, so the next accepted line becomes 18.
TEST(ImportCdAreas, SkipsTheSeventeenthMainAreaAndItsNumber) {
  std::string list;
  for (int n = 1; n <= 16; ++n)
    list += "A S" + std::to_string(n) + " | M" + std::to_string(n) + "\r\n";
  list += "A S17 | M17\r\n";
  // The first pass ends with the dropped line, the second adds one more line of a known main area
  // to show that the import goes on behind it.
  for (const bool more_after : {false, true}) {
    TempPc pc("C;E");
    InstallSettings settings = StartCd(pc, more_after ? list + "A S18 | M1\r\n" : list);
    // From the bottom row the progress uses window rows 22 to 24; the final line end
    // scrolls them up by one (screen rows 22 to 24).
    GotoXY(1, 24);
    ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
    const std::string records = pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU");
    // 16 records without the extra line and 17 with it; the dropped line adds none.
    ASSERT_EQ(records.size(), (more_after ? 17 : 16) * kSubAreaRecordSize);
    EXPECT_FALSE(pc.Exists('C', "BOX/FAREA017"));
    // Nor may the dropped sub area be filed under one of the 16 existing main areas.
    for (int main = 1; main <= 16; ++main) {
      EXPECT_FALSE(pc.Exists('C', "BOX/FILEBASE/FB" + ThreeDigits(main) + "017.BAS"));
    }
    if (more_after) {
      // Position 16 in the file holds sub area 18: record position and sub area number part ways
      // after a dropped line. The total is 0 because E:\A has no list.
      EXPECT_EQ(records.substr(16 * kSubAreaRecordSize),
                SubAreaBytes("S18 ", 18, 1, 0, "C:\\BOX\\FAREA018"));
      EXPECT_TRUE(pc.Exists('C', "BOX/FILEBASE/FB001018.BAS"));
      EXPECT_EQ(test::RowText(22), " Lese CD-Area: M1 / S18");
    } else {
      EXPECT_EQ(test::RowText(22), " Lese CD-Area: M17 / S17");  // shown, then skipped
    }
    EXPECT_EQ(test::RowText(24), " CD ist eingelesen...");
    // The final line end has moved the cursor to a fresh, empty bottom row.
    EXPECT_EQ(test::RowText(25), "");
  }
}

// The area file and FAREAnnn names hold three digits of the sub-area number: areas after
// number 999 are left out (no record, no file, no folder), and the screen says which lines
// of the list. A list long enough to wrap the 16-bit number must not let its last area
// overwrite the first area's file.
TEST(ImportCdAreas, LeavesOutTheAreasAfterNumber999AndSaysWhichLines) {
  struct Case {
    int areas;
    const char* second_warning;
  };
  const Case cases[] = {
      {1001, " 2 Zeilen der Area-Liste ab Zeile 1001 wurden nicht eingelesen."},
      {1000, " 1 Zeile der Area-Liste ab Zeile 1001 wurde nicht eingelesen."},
      {65537, " 64538 Zeilen der Area-Liste ab Zeile 1001 wurden nicht eingelesen."},
  };
  for (const Case& c : cases) {
    TempPc pc("C;E");
    pc.Write('E', "FIRST/FILES.BBS", "ONE.ZIP Die erste\r\n");
    pc.Write('E', "LAST/FILES.BBS", "LAST.ZIP Die letzte\r\n");
    std::string list = "Eine Kommentarzeile\r\nFIRST S1 | M1\r\n";
    for (int n = 2; n < c.areas; ++n) list += "NONE S" + std::to_string(n) + " | M1\r\n";
    list += "LAST S" + std::to_string(c.areas) + " | M1\r\n";
    InstallSettings settings = StartCd(pc, list);
    GotoXY(1, 5);
    ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1) << c.areas;

    const std::vector<std::string> records =
        test::Records(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"), kSubAreaRecordSize);
    ASSERT_EQ(records.size(), 999u) << c.areas;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const SubAreaRecord record =
          ParseSubAreaRecord(reinterpret_cast<const std::uint8_t*>(records[i].data()));
      ASSERT_EQ(record.number, i + 1) << c.areas;
      ASSERT_TRUE(pc.Exists('C', "BOX/FILEBASE/" + AreaFileName(record.number, 1) + "BAS"))
          << c.areas << ": " << record.number;
    }
    const std::vector<FileEntry> first = Entries(pc.Read('C', "BOX/FILEBASE/FB001001.BAS"));
    ASSERT_EQ(first.size(), 1u) << c.areas;
    EXPECT_EQ(first[0].name, "ONE.ZIP") << c.areas;
    std::size_t area_files = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(pc.Folder('C') / "BOX/FILEBASE"))
      area_files += file.path().extension() == ".BAS";
    EXPECT_EQ(area_files, 999u) << c.areas;
    EXPECT_FALSE(pc.Exists('C', "BOX/FAREA1000")) << c.areas;

    // Window rows 5 to 9 are screen rows 6 to 10.
    EXPECT_EQ(test::RowText(6), " Lese CD-Area: M1 / S999") << c.areas;
    EXPECT_EQ(test::RowText(8), " CD ist eingelesen...") << c.areas;
    EXPECT_EQ(test::RowText(9), " Nur 999 CD-Areas m\x94glich !") << c.areas;
    EXPECT_EQ(test::RowText(10), c.second_warning) << c.areas;
    EXPECT_EQ(test::AttributeAt(2, 9), 0x1C) << c.areas;
    EXPECT_EQ(test::AttributeAt(2, 10), 0x1C) << c.areas;
  }
}

TEST(ImportCdAreas, MissingAreaListImportsNothing) {
  TempPc pc("C;E");
  // StartBox() is used directly, since StartCd() would write an area list.
  InstallSettings settings = test::StartBox(pc);
  settings.CdMode = true;
  settings.CdListFile = "E:\\NONE.TXT";
  ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
  // The three index files are made all the same and stay empty; the IBM area of a run without CD
  // mode is not put in their place.
  EXPECT_TRUE(pc.Exists('C', "BOX/FILEBASE/FILEBASE.XXU"));
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"), "");
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.HPT"), "");
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.U__"), "");
  // The failed open of the list must not stay pending, or the next error check would end the run.
  EXPECT_EQ(IoResult(), 0);
}

TEST(ImportCdAreas, LargeSizesSaturateAndAnEmptyLineFindsNothing) {
  // Entries stop at 65535 KBytes; the totals add the true sizes. An empty line (and one of
  // blanks) looks up "E:\BIG\", which matches nothing: size 1, today's date, not the date
  // of the folder.
  TempPc pc("C;E");
  pc.Write('E', "BIG/FILES.BBS", "EXACT.ZIP\r\nOVER.ZIP\r\nBIG.ZIP\r\n\r\n   \r\n");
  // Around the limit of the two-byte size field: 65,535,999 bytes give 65535, which just fits,
  // 65,536,000 give 65536, one too many, and 70,000,000 give 70000. All three are stored as 65535.
  const std::vector<std::pair<const char*, std::uintmax_t>> files = {
      {"EXACT.ZIP", 65'535'999}, {"OVER.ZIP", 65'536'000}, {"BIG.ZIP", 70'000'000}};
  for (const auto& [name, size] : files) {
    pc.Write('E', std::string("BIG/") + name, "");
    fs::resize_file(pc.Folder('E') / "BIG" / name, size);  // sparse
    // The date is set after the resize, because changing the size would set the modification time
    // anew.
    SetFileDate(pc.Folder('E') / "BIG" / name, 1995, 3, 7);
  }
  // Set after the files are in place, since creating them changes the folder's own time. If the
  // empty name matched the folder, its entry would show 02.01.90.
  SetFileDate(pc.Folder('E') / "BIG", 1990, 1, 2);
  InstallSettings settings = StartCd(pc, "BIG Gross | IBM\r\n");
  GotoXY(1, 5);
  ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);

  const std::vector<FileEntry> entries = Entries(pc.Read('C', "BOX/FILEBASE/FB001001.BAS"));
  // Three files, the empty line and the line of blanks.
  ASSERT_EQ(entries.size(), 5u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(entries[i].name, files[i].first);
    EXPECT_EQ(entries[i].size_kb, 65535) << files[i].first;
    EXPECT_EQ(entries[i].file_date, "07.03.95") << files[i].first;
  }
  for (std::size_t i = files.size(); i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, "");
    EXPECT_EQ(entries[i].size_kb, 1);
    EXPECT_EQ(entries[i].file_date, test::kToday);
  }
  // The true sizes and 1 for each of the two empty names, 201073 in all. With the capped sizes it
  // would be 196607, so the sum is formed before the cap.
  constexpr std::int32_t kTotal = 65535 + 65536 + 70000 + 1 + 1;
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"),
            SubAreaBytes("Gross ", 1, 1, kTotal, "C:\\BOX\\FAREA001"));
  // There is one area, so its size and the grand total are equal.
  EXPECT_EQ(test::RowText(7), "    201073 KBytes,   insgesamt:    201073 KBytes");
}

// A file above 2 GB counts as 2,147,483 KBytes (the search's size stops at 2^31 - 1
// bytes); 600 lines of one such file put each area at 1,288,489,800 KBytes and the grand
// total of two areas beyond 2^31 - 1, where it stops instead of wrapping negative.
TEST(ImportCdAreas, TheGrandTotalStopsAtItsLargestValue) {
  TempPc pc("C;E");
  std::string files_bbs;
  for (int n = 0; n < 600; ++n) files_bbs += "HUGE.ISO Ein Abbild\r\n";
  pc.Write('E', "HUGE/FILES.BBS", files_bbs);
  pc.Write('E', "HUGE/HUGE.ISO", "");
  fs::resize_file(pc.Folder('E') / "HUGE/HUGE.ISO", 3'000'000'000);  // sparse
  InstallSettings settings = StartCd(pc, "HUGE Eins | IBM\r\nHUGE Zwei | IBM\r\n");
  GotoXY(1, 5);
  ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
  constexpr std::int32_t kAreaTotal = 600 * 2'147'483;
  EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU"),
            SubAreaBytes("Eins ", 1, 1, kAreaTotal, "C:\\BOX\\FAREA001") +
                SubAreaBytes("Zwei ", 2, 1, kAreaTotal, "C:\\BOX\\FAREA002"));
  EXPECT_EQ(test::RowText(7), "1288489800 KBytes,   insgesamt:2147483647 KBytes");
}

// The list is found through the current directory E:\LISTS, but its area paths count from the root
// of that drive: DOS becomes E:\DOS, not E:\LISTS\DOS.
TEST(ImportCdAreas, AreaListWithoutDriveUsesTheCurrentDrive) {
  TempPc pc("C;E");
  pc.Write('E', "LISTS/AREAS.TXT", "DOS Werkzeug | IBM\r\n");
  pc.Write('E', "DOS/FILES.BBS", "A.ZIP Ein Archiv\r\n");
  pc.Write('E', "DOS/A.ZIP", std::string(3000, 'a'));
  InstallSettings settings = test::StartBox(pc);
  // This has to follow StartBox(), which starts the simulated PC whose current directory it
  // changes.
  ASSERT_TRUE(ChangeDirectory("E:\\LISTS"));
  settings.CdMode = true;
  settings.CdListFile = "areas.txt";
  ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
  const std::vector<FileEntry> entries = Entries(pc.Read('C', "BOX/FILEBASE/FB001001.BAS"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].directory, "E:\\DOS");
  EXPECT_EQ(entries[0].size_kb, 3);
}

// Outside input: every row runs the whole import; none may crash it, read a list or look
// a file up beyond the mapped drives, or write anywhere but the file base and FAREAnnn.
TEST(ImportCdAreas, BadInputStaysHarmless) {
  struct Case {
    std::string what, area_list, files_bbs;  // files_bbs: E:\DOS\UTIL\FILES.BBS
    std::size_t records, entries;
  };
  const std::string long_line(300, 'L');
  // Divided by 1000 this is 60, a size that no file on the CD has, so an entry of 60 would give
  // away a lookup outside it.
  constexpr std::size_t kOutsideSize = 60'000;  // files off the CD: 60 KBytes if ever found
  // `records` counts the numbered areas, `entries` the description lines over all of them. Areas
  // whose list is not found still count: six areas with ".." or drive letters give two entries,
  // both from the one-line list in the root of E:. The last row has nine lines before Ctrl-Z, the
  // empty one included, plus one from the root list. Its literal is split behind \x1A because the
  // A of AFTER would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {.what = "area line longer than 255",
       .area_list = "DOS\\UTIL Tools | " + long_line + "\r\n",
       .files_bbs = "A.ZIP x\r\n",
       .records = 1,
       .entries = 1},
      {.what = "binary bytes, NUL, ESC in an area line",
       .area_list = Bytes("DOS\\UTIL T\0\xFF\x07 | A\x01\0\x1B[2J\r\n"),
       .files_bbs = "A.ZIP x\r\n",
       .records = 1,
       .entries = 1},
      {.what = "Ctrl-Z ends the area list",
       .area_list = "DOS\\UTIL A | X\r\n\x1AGAMES B | Y\r\n",
       .files_bbs = "A.ZIP x\r\n",
       .records = 1,
       .entries = 1},
      {.what = "no line end at the end",
       .area_list = "DOS\\UTIL A | X",
       .files_bbs = "A.ZIP x",
       .records = 1,
       .entries = 1},
      {.what = "only separators and blanks",
       .area_list = "|||\r\n   \r\n|\r\n\r\n",
       .records = 0,
       .entries = 0},
      {.what = "paths with .. and drive letters",
       .area_list =
           "..\\..\\ Up | X\r\n..\\C\\ETC Nachbar | X\r\nC:\\ETC Eigen | X\r\nC:ETC Rel | X\r\n"
           "\\..\\..\\..\\ Wurzel | X\r\nDOS\\..\\..\\..\\C\\ETC Tief | X\r\n",
       .records = 6,
       .entries = 2},  // "..\..\" and "\..\..\..\" stay at the root: E:\FILES.BBS
      {.what = "names longer than 8.3",
       .area_list = "VERYLONGDIR\\UTIL A | X\r\nDOS\\UTIL\\VERYLONGNAME.TXT B | X\r\n",
       .records = 2,
       .entries = 0},
      {.what = "hostile description list",
       .area_list = "DOS\\UTIL A | X\r\n\\ B | X\r\n",
       .files_bbs = long_line + "\r\n" + Bytes("\0\xFF\x1B[2J bin\0ary\r\n") +
                    "..\\S.ZIP up\r\n..\\C\\S.ZIP neighbour\r\nC:\\S.ZIP drive\r\nC:S.ZIP rel\r\n"
                    "VERYLONGNAME.ZIP long\r\n*.* wild\r\n\r\n\x1A"
                    "AFTER.ZIP gone\r\n",
       .records = 2,
       .entries = 9 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempPc pc("C;E");
    // The host folder above the one for E:, where a ".." that is passed on to the host would lead.
    // The check below makes sure that it is not the folder of C: itself.
    const fs::path outside = pc.Folder('E').parent_path();
    ASSERT_NE(outside, pc.Folder('C'));
    // Written with plain host calls because this folder belongs to no drive of the simulated PC.
    auto write_outside = [&](const std::string& name, const std::string& bytes) {
      std::FILE* file = std::fopen((outside / name).c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    };
    // Decoys with the names that the bad paths ask for: a list and a large S.ZIP above the CD, and
    // the same on C:. E: has no S.ZIP, so a correct lookup finds nothing and gives size 1.
    write_outside("FILES.BBS", "S.ZIP outside\r\n");
    write_outside("S.ZIP", std::string(kOutsideSize, 'o'));
    pc.Write('C', "ETC/FILES.BBS", "S.ZIP neighbour\r\n");
    pc.Write('C', "S.ZIP", std::string(kOutsideSize, 'c'));
    pc.Write('E', "FILES.BBS", "S.ZIP root of the CD\r\n");
    pc.Write('E', "VERYLONGNAME.ZIP", std::string(5000, 'v'));  // not a DOS name: not seen
    if (!c.files_bbs.empty()) pc.Write('E', "DOS/UTIL/FILES.BBS", c.files_bbs);
    // StartCd() writes the same list again; it is written here already so that the snapshot of E:
    // taken next includes it.
    pc.Write('E', "CDAREAS.TXT", c.area_list);
    const std::vector<std::string> cd_before = pc.Files('E');
    std::set<std::string> outside_before;
    for (const auto& item : fs::directory_iterator(outside)) {
      outside_before.insert(item.path().filename());
    }

    InstallSettings settings = StartCd(pc, c.area_list);
    ASSERT_EQ(test::ExitCodeOf([&] { BuildFileBase(settings); }), -1);
    EXPECT_EQ(IoResult(), 0);
    // The records have a fixed size, so the file length gives the number of areas.
    EXPECT_EQ(pc.Read('C', "BOX/FILEBASE/FILEBASE.XXU").size(), c.records * kSubAreaRecordSize);
    std::size_t entries = 0;
    for (const std::string& path : pc.Files('C')) {
      // The two decoys on C: were put there by the test; every other file there must lie in the
      // file base.
      if (path == "ETC/FILES.BBS" || path == "S.ZIP") continue;
      EXPECT_EQ(path.rfind("BOX/FILEBASE/", 0), 0u) << "written outside the file base: " << path;
      // The length is checked first because size() - 4 is unsigned and would wrap around for a
      // shorter path.
      if (path.size() > 4 && path.substr(path.size() - 4) == ".BAS") {
        for (const FileEntry& entry : Entries(pc.Read('C', path))) {
          ++entries;
          EXPECT_NE(entry.size_kb, kOutsideSize / 1000) << entry.name;  // nothing outside found
          // 12 characters are the limit even for the 300-character line and the binary one.
          EXPECT_LE(entry.name.size(), 12u);
        }
      }
    }
    EXPECT_EQ(entries, c.entries);
    // The import reads the CD and must leave the same files on it.
    EXPECT_EQ(pc.Files('E'), cd_before);
    std::set<std::string> outside_after;
    for (const auto& item : fs::directory_iterator(outside)) {
      outside_after.insert(item.path().filename());
    }
    // Nothing may have been created or removed above the drive folder either.
    EXPECT_EQ(outside_after, outside_before);
  }
}

}  // namespace
}  // namespace telkaro
