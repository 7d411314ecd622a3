// The line parameter list: the placeholder line, growth by selection, storing one line
// and the text form of a line.
#include "generators/line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generators/generator_fixture.h"

namespace telkaro::test {
namespace {

class LineListTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLineList(); }
  void TearDown() override { ResetLineList(); }
};

std::vector<int> Indexes() {
  std::vector<int> indexes;
  for (LineNode* node = LineList.Head; node != nullptr; node = node->Next) {
    indexes.push_back(node->Index);
  }
  return indexes;
}

TEST_F(LineListTest, FirstAppendCreatesThePlaceholderAndLineOne) {
  AddLine(MakeLine(2, 0x2F8, 3, 38400));
  ASSERT_EQ(Indexes(), (std::vector<int>{0, 1}));
  const LineConfig& placeholder = LineList.Head->Config;
  EXPECT_EQ(placeholder.ComPort, 0);
  EXPECT_EQ(placeholder.IoBase, 0);
  EXPECT_EQ(placeholder.Irq, 0);
  EXPECT_EQ(placeholder.Baud, 0);
  EXPECT_EQ(placeholder.InitString, "");
  EXPECT_EQ(placeholder.AnswerString, "");
  EXPECT_EQ(LineList.Cursor, LineList.Head->Next);
  EXPECT_EQ(LineList.Cursor->Config.Baud, 38400);

  AddLine(MakeLine(1, 0x3F8, 4, 9600));
  AddLine(CurrentLineConfig);  // the dialogue passes its working copy
  EXPECT_EQ(Indexes(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(LineList.Cursor->Index, 3);
}

TEST_F(LineListTest, StringsAreCutToFortyCharacters) {
  AddLine(MakeLine(2, 0x2F8, 3, 38400, std::string(50, 'I'), std::string(41, 'A')));
  EXPECT_EQ(LineList.Cursor->Config.InitString, std::string(40, 'I'));
  EXPECT_EQ(LineList.Cursor->Config.AnswerString, std::string(40, 'A'));

  SelectLine(1);
  CurrentLineConfig.InitString = std::string(45, 'X');
  StoreLine();
  EXPECT_EQ(LineList.Cursor->Config.InitString, std::string(40, 'X'));
}

TEST_F(LineListTest, SelectingBeyondTheEndAppendsCopiesOfTheLastLine) {
  AddLine(MakeLine(2, 0x2F8, 3, 38400));
  AddLine(MakeLine(4, 0x2E8, 3, 57600, "ATZ", "ATA1"));
  SelectLine(5);
  ASSERT_EQ(Indexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(LineList.Cursor->Index, 5);
  for (LineNode* node = LineList.Head->Next->Next; node != nullptr; node = node->Next) {
    EXPECT_EQ(node->Config.ComPort, 4) << "line " << node->Index;
    EXPECT_EQ(node->Config.Baud, 57600);
    EXPECT_EQ(node->Config.AnswerString, "ATA1");
  }
  EXPECT_EQ(CurrentLineConfig.Baud, 57600);

  SelectLine(-1);  // only moves the cursor back to line 0
  EXPECT_EQ(LineList.Cursor, LineList.Head);
  EXPECT_EQ(CurrentLineConfig.Baud, 57600);
  EXPECT_EQ(Indexes().size(), 6u);
}

TEST_F(LineListTest, SelectOnAnEmptyListChangesNothing) {
  CurrentLineConfig = MakeLine(3, 0x3E8, 4, 2400);
  SelectLine(2);
  EXPECT_EQ(LineList.Head, nullptr);
  EXPECT_EQ(LineList.Cursor, nullptr);

  CurrentLine = 2;
  LineToText();  // converts whatever the working copy holds
  EXPECT_EQ(LineNoText, "2");
  EXPECT_EQ(ComText, "3");
  EXPECT_EQ(IoText, "3E8");
  EXPECT_EQ(BaudText, "2400");
  EXPECT_EQ(LineList.Head, nullptr);
}

TEST_F(LineListTest, StoreChangesTheSelectedLineOnly) {
  UseLines(
      {MakeLine(2, 0x2F8, 3, 38400), MakeLine(2, 0x2F8, 3, 38400), MakeLine(2, 0x2F8, 3, 38400)});
  SelectLine(2);
  CurrentLineConfig = MakeLine(1, 0x3F8, 4, 14400, "ATX", "ATB");
  StoreLine();
  std::vector<int> bauds;
  for (LineNode* node = LineList.Head; node != nullptr; node = node->Next) {
    bauds.push_back(node->Config.Baud);
  }
  EXPECT_EQ(bauds, (std::vector<int>{0, 38400, 14400, 38400}));
  EXPECT_EQ(LineList.Head->Next->Next->Config.InitString, "ATX");
}

TEST_F(LineListTest, TextFormOfALine) {
  struct Case {
    int io_base;
    const char* io_text;
  };
  const Case cases[] = {{0x3F8, "3F8"}, {0x2F8, "2F8"}, {0x3E8, "3E8"}, {0x2E8, "2E8"},
                        {0x3E0, "3F8"}, {0, "3F8"},     {0xFFFF, "3F8"}};
  for (const Case& c : cases) {
    ResetLineList();
    AddLine(MakeLine(12, c.io_base, 15, 38400));
    CurrentLine = 1;
    LineToText();
    EXPECT_EQ(IoText, c.io_text) << std::hex << c.io_base;
    EXPECT_EQ(LineNoText, "1");
    EXPECT_EQ(ComText, "12");
    EXPECT_EQ(IrqText, "15");
    EXPECT_EQ(BaudText, "38400");  // no leading zeros here
  }

  CurrentLine = 0;
  LineToText();
  EXPECT_EQ(LineNoText + ComText + IrqText + BaudText + IoText, "00003F8");

  ResetLineList();
  AddLine(MakeLine(2, 0x2F8, 3, -300));
  CurrentLine = 1;
  LineToText();
  EXPECT_EQ(BaudText, "-300");
}

}  // namespace
}  // namespace telkaro::test
