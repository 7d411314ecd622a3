// The key script notation: parsing, refusals, and the recorder's form read back.
#include "platform/terminal/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telkaro {
namespace {

std::vector<int> Reads(std::string_view script) {
  std::vector<DosKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, keys, error)) << error;
  std::vector<int> reads;
  for (const DosKey& key : keys) {
    if (key.extended) reads.push_back(0);
    reads.push_back(key.code);
  }
  return reads;
}

TEST(KeyScript, NotationBecomesKeys) {
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"ab", {'a', 'b'}},
      {"C:\\BOX\n", {'C', ':', '\\', 'B', 'O', 'X', 13}},
      {"a\r\nb\rc\n", {'a', 13, 'b', 13, 'c', 13}},
      {"<Left><Right><Up><Down>", {0, 75, 0, 77, 0, 72, 0, 80}},
      {"<Home><End><Del><Ins>", {0, 71, 0, 79, 0, 83, 0, 82}},
      {"<BS><Esc><Tab><Enter>", {8, 27, 9, 13}},
      {"<F1><F9><F10>", {0, 59, 0, 67, 0, 68}},
      {"<Ctrl-F4><ctrl-f4>", {0, 97, 0, 97}},
      {"<left><ENTER>", {0, 75, 13}},
      {"<<", {'<'}},
      {"a<<b>", {'a', '<', 'b', '>'}},
      {"<<Left>", {'<', 'L', 'e', 'f', 't', '>'}},
      {">", {'>'}},
      {"äöüÄÖÜß", {132, 148, 129, 142, 153, 154, 225}},
      {"\x84x", {0x84, 'x'}},  // not UTF-8: a code page 437 byte as it is
      {"", {}},
  };
  for (const auto& [script, reads] : cases) EXPECT_EQ(Reads(script), reads) << script;
}

TEST(KeyScript, AnUnknownNameOrAStrayLessThanIsRefusedWithItsLine) {
  for (const std::string script :
       {"ok\n<Foo>", "ok\n<Left", "ok\na<b c", "ok\n<", "ok\n<>", "ok\n<F11>", "ok\n€"}) {
    std::vector<DosKey> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(script, keys, error)) << script;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
  std::vector<DosKey> keys;
  std::string error;
  ParseKeyScript("<Foo>", keys, error);
  EXPECT_NE(error.find("<<"), std::string::npos) << "the message says how to write a literal <";
}

TEST(KeyScript, EveryRecordableKeyReadsBackAsItself) {
  std::vector<DosKey> all;
  for (int code = 1; code < 256; ++code) {
    if (code != '\n') all.push_back(Plain(static_cast<std::uint8_t>(code)));
  }
  for (const std::uint8_t scan :
       {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 75, 77, 79, 80, 82, 83, 97}) {
    all.push_back(Extended(scan));
  }
  std::string recording;
  for (const DosKey& key : all) {
    const std::string notation = KeyNotation(key);
    ASSERT_FALSE(notation.empty()) << int(key.code);
    recording += notation;
  }
  std::vector<DosKey> read_back;
  std::string error;
  ASSERT_TRUE(ParseKeyScript(recording, read_back, error)) << error;
  EXPECT_EQ(read_back, all);
  EXPECT_EQ(KeyNotation(Plain(13)), "\n");
  EXPECT_EQ(KeyNotation(Extended(kScanLeft)), "<Left>");
  EXPECT_EQ(KeyNotation(Extended(kScanControlF4)), "<Ctrl-F4>");
  EXPECT_EQ(KeyNotation(Extended(1)), "");  // no name: not recordable
}

}  // namespace
}  // namespace telkaro
