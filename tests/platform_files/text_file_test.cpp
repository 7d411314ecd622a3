// Text files: CR LF written without an end-of-file character; lines read across the line
// end forms, Ctrl-Z, NUL bytes, long lines and a missing final line end; a full disk.
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

using test::TempPc;
using namespace std::string_literals;

std::vector<std::string> ReadLines(TempPc& pc, const std::string& bytes) {
  pc.Write('C', "T.TXT", bytes);
  TextReader reader = ResetText("C:\\T.TXT");
  std::vector<std::string> lines;
  std::string line;
  while (!AtEndOfText(reader)) {
    if (!ReadLine(reader, line)) break;
    lines.push_back(line);
  }
  EXPECT_FALSE(ReadLine(reader, line));
  CloseText(reader);
  return lines;
}

TEST(TextFileTest, ReadsEveryLineEndForm) {
  TempPc pc("C");
  pc.Start();
  using V = std::vector<std::string>;
  const std::string long_line(300, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    V lines;
  };
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", V{"one", "two"}},
      {"LF", "one\ntwo\n", V{"one", "two"}},
      {"CR", "one\rtwo\r", V{"one", "two"}},
      {"mixed and empty lines", "a\r\n\nb\r\rc\n", V{"a", "", "b", "", "c"}},
      {"no final line end", "one\r\ntwo", V{"one", "two"}},
      {"Ctrl-Z ends the text",
       "one\r\ntwo\x1A"
       "three\r\n",
       V{"one", "two"}},
      {"Ctrl-Z after a line end", "one\r\n\x1A\r\nmore", V{"one"}},
      {"NUL bytes kept", "a\0b\r\n"s, V{"a\0b"s}},
      {"long line cut to 255", long_line + "\r\nnext\r\n", V{std::string(255, 'x'), "next"}},
      {"empty file", "", V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(pc, c.bytes), c.lines) << c.what;
}

TEST(TextFileTest, LinesAcrossTheReadBuffer) {
  TempPc pc("C");
  pc.Start();
  // A CR LF split over the reader's chunks and many lines in all.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    expected.push_back("line " + std::to_string(i));
    bytes += expected.back() + "\r\n";
  }
  EXPECT_EQ(ReadLines(pc, bytes), expected);
}

TEST(TextFileTest, WritesCrLfWithoutEndOfFileCharacter) {
  TempPc pc("C");
  pc.Start();
  TextWriter writer = RewriteText("C:\\OUT.TXT");
  WriteText(writer, "part ");
  WriteLine(writer, "one");
  WriteLine(writer);
  WriteLine(writer, "\x84\x94\x81");  // code page 437 bytes pass unchanged
  CloseText(writer);
  EXPECT_EQ(pc.Read('C', "OUT.TXT"), "part one\r\n\r\n\x84\x94\x81\r\n");
  EXPECT_EQ(IoResult(), kDosOk);
}

TEST(TextFileTest, FullDiskAndMissingFilesSetTheError) {
  TempPc pc("C,free=10");
  pc.Start();
  TextWriter writer = RewriteText("C:\\OUT.TXT");
  WriteLine(writer, "12345678");
  EXPECT_EQ(IoResult(), kDosOk);
  WriteLine(writer, "more");
  EXPECT_EQ(IoResult(), kDosWriteFault);
  CloseText(writer);
  EXPECT_EQ(pc.Read('C', "OUT.TXT"), "12345678\r\n");

  TextWriter nowhere = RewriteText("C:\\NODIR\\OUT.TXT");
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  WriteLine(nowhere, "lost");  // a closed writer does nothing
  CloseText(nowhere);
  EXPECT_EQ(IoResult(), kDosOk);

  TextReader reader = ResetText("C:\\NONE.TXT");
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  std::string line;
  EXPECT_TRUE(AtEndOfText(reader));
  EXPECT_FALSE(ReadLine(reader, line));
}

}  // namespace
}  // namespace telkaro
