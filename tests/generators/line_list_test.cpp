// The line table: the placeholder line, reading past the end, storing one line and the
// text form of a line.
#include "rundata/line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generators/generator_fixture.h"

namespace telkaro::test {
namespace {

// The speed serves as a mark for each line, so one comparison shows the number, order and content
// of the entries. The placeholder is included and gives the leading 0.
std::vector<int> Bauds(const LineTable& table) {
  std::vector<int> bauds;
  for (const LineConfig& line : table.lines) bauds.push_back(line.Baud);
  return bauds;
}

TEST(LineTable, FirstAppendCreatesThePlaceholderAndLineOne) {
  LineTable table;
  AddLine(table, MakeLine(2, 0x2F8, 3, 38400));
  // One append gives two entries: the placeholder at index 0 makes the index equal to the line
  // number.
  ASSERT_EQ(table.lines.size(), 2u);
  const LineConfig& placeholder = table.lines[0];
  EXPECT_EQ(placeholder.ComPort, 0);
  EXPECT_EQ(placeholder.IoBase, 0);
  EXPECT_EQ(placeholder.Irq, 0);
  EXPECT_EQ(placeholder.Baud, 0);
  EXPECT_EQ(placeholder.InitString, "");
  EXPECT_EQ(placeholder.AnswerString, "");

  AddLine(table, MakeLine(1, 0x3F8, 4, 9600));
  AddLine(table, table.lines[1]);  // a line of the table itself
  EXPECT_EQ(Bauds(table), (std::vector<int>{0, 38400, 9600, 38400}));
}

TEST(LineTable, StringsAreCutToFortyCharacters) {
  LineTable table;
  // 41 characters are just one over the limit, 50 well over it.
  AddLine(table, MakeLine(2, 0x2F8, 3, 38400, std::string(50, 'I'), std::string(41, 'A')));
  EXPECT_EQ(table.lines[1].InitString, std::string(40, 'I'));
  EXPECT_EQ(table.lines[1].AnswerString, std::string(40, 'A'));

  // `line` is a copy; the table changes only with StoreLine, which cuts the strings as AddLine
  // does.
  LineConfig line = SelectLine(table, 1);
  line.InitString = std::string(45, 'X');
  StoreLine(table, 1, line);
  EXPECT_EQ(table.lines[1].InitString, std::string(40, 'X'));
}

TEST(LineTable, ReadingPastTheEndGivesTheLastLine) {
  LineTable table;
  EXPECT_EQ(SelectLine(table, 2).Baud, 0);  // an empty table reads as neutral lines
  EXPECT_EQ(SelectLine(table, 2).InitString, "");
  AddLine(table, MakeLine(2, 0x2F8, 3, 38400));
  AddLine(table, MakeLine(4, 0x2E8, 3, 57600, "ATZ", "ATA1"));
  for (int n : {2, 3, 5}) {
    EXPECT_EQ(SelectLine(table, n).ComPort, 4) << n;
    EXPECT_EQ(SelectLine(table, n).AnswerString, "ATA1") << n;
  }
  // Three entries also show that reading the empty table at the start created none.
  EXPECT_EQ(table.lines.size(), 3u);  // reading never changes the table

  StoreLine(table, 5, MakeLine(1, 0x3F8, 4, 14400));  // grows with copies of the last line
  EXPECT_EQ(Bauds(table), (std::vector<int>{0, 38400, 57600, 57600, 57600, 14400}));
}

TEST(LineTable, StoreChangesOneLineOnly) {
  LineTable table;
  for (int n = 0; n < 3; ++n) AddLine(table, MakeLine(2, 0x2F8, 3, 38400));
  StoreLine(table, 2, MakeLine(1, 0x3F8, 4, 14400, "ATX", "ATB"));
  EXPECT_EQ(Bauds(table), (std::vector<int>{0, 38400, 14400, 38400}));
  EXPECT_EQ(table.lines[2].InitString, "ATX");
}

TEST(LineTable, TextFormOfALine) {
  struct Case {
    int io_base;
    const char* io_text;
  };
  // The four usual port addresses have their own text; any other value tried here, 0 and 0xFFFF
  // included, is shown as 3F8.
  const Case cases[] = {{0x3F8, "3F8"}, {0x2F8, "2F8"}, {0x3E8, "3E8"}, {0x2E8, "2E8"},
                        {0x3E0, "3F8"}, {0, "3F8"},     {0xFFFF, "3F8"}};
  for (const Case& c : cases) {
    const LineTexts text = LineToText(1, MakeLine(12, c.io_base, 15, 38400));
    EXPECT_EQ(text.IoText, c.io_text) << std::hex << c.io_base;
    EXPECT_EQ(text.LineNoText, "1");
    EXPECT_EQ(text.ComText, "12");
    EXPECT_EQ(text.IrqText, "15");
    EXPECT_EQ(text.BaudText, "38400");  // no leading zeros here
  }

  // Four times "0" and then "3F8", because the I/O base 0 has no text of its own.
  const LineTexts placeholder = LineToText(0, LineConfig{});
  EXPECT_EQ(placeholder.LineNoText + placeholder.ComText + placeholder.IrqText +
                placeholder.BaudText + placeholder.IoText,
            "00003F8");
  // A negative speed keeps its sign and is not replaced by 0.
  EXPECT_EQ(LineToText(1, MakeLine(2, 0x2F8, 3, -300)).BaudText, "-300");
}

}  // namespace
}  // namespace telkaro::test
