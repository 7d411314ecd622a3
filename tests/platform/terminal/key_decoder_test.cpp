// The terminal key decoder on byte strings.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telkaro {
namespace {

// The keys as the program reads them: an extended key is 0 and then its scan code.
std::vector<int> AsReads(const std::vector<DosKey>& keys) {
  std::vector<int> reads;
  for (const DosKey& key : keys) {
    if (key.extended) reads.push_back(0);
    reads.push_back(key.code);
  }
  return reads;
}

std::vector<int> Decode(KeyDecoder& decoder, std::string_view bytes, bool flush) {
  std::vector<DosKey> keys;
  DecodeKeys(decoder, bytes, flush, keys);
  return AsReads(keys);
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<int> reads;
};

TEST(KeyDecoder, SequencesAndCharactersBecomeDosKeys) {
  const std::vector<Case> cases = {
      {"letters", "aZ9 ", {'a', 'Z', '9', ' '}},
      {"Enter as CR and as LF", "\r\n", {13, 13}},
      {"Backspace as DEL and as BS", "\x7f\b", {8, 8}},
      {"Tab", "\t", {9}},
      {"Control-C comes out as 3", "\x03", {3}},
      {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"arrows with a modifier", "\x1b[1;5D\x1b[1;2C", {0, 75, 0, 77}},
      {"Home and End, xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"Home and End, vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"Del and Insert", "\x1b[3~\x1b[2~", {0, 83, 0, 82}},
      {"F1-F4, xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F1-F5, vt",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"F1-F5, Linux console", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      {"Ctrl-F4, xterm and vt", "\x1b[1;5S\x1b[14;5~", {0, 97, 0, 97}},
      {"F4 with Shift or Alt stays F4", "\x1b[1;2S\x1b[14;3~", {0, 62, 0, 62}},
      {"umlauts and sharp s to code page 437", "äöüÄÖÜß", {132, 148, 129, 142, 153, 154, 225}},
      {"a character without code page 437 form is dropped", "x€y", {'x', 'y'}},
      {"unknown sequences are dropped whole", "\x1b[99~a\x1b[Zb\x1bOXc", {'a', 'b', 'c'}},
      {"invalid UTF-8 bytes are dropped",
       "\x80\xff"
       "a\xc3"
       "b",
       {'a', 'b'}},
      {"Esc followed by a plain key", "\x1bx", {27, 'x'}},
      {"two Esc keys", "\x1b\x1b[A", {27, 0, 72}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    EXPECT_EQ(Decode(decoder, c.bytes, true), c.reads) << c.what;
    EXPECT_FALSE(DecoderWaiting(decoder)) << c.what;
  }
}

TEST(KeyDecoder, ALoneEscWaitsUntilFlushed) {
  KeyDecoder decoder;
  EXPECT_EQ(Decode(decoder, "a\x1b", false), std::vector<int>{'a'});
  EXPECT_TRUE(DecoderWaiting(decoder));
  EXPECT_EQ(Decode(decoder, "", true), std::vector<int>{27});
  EXPECT_FALSE(DecoderWaiting(decoder));
  // An incomplete sequence given up: the Esc key, then its bytes as keys.
  EXPECT_EQ(Decode(decoder, "\x1b[", false), std::vector<int>{});
  EXPECT_EQ(Decode(decoder, "", true), (std::vector<int>{27, '['}));
}

TEST(KeyDecoder, SequencesAndCharactersSplitAcrossReadsAreJoined) {
  const std::vector<std::vector<std::string>> splits = {{"\x1b", "[", "A"},
                                                        {"\x1b[1", "5~"},
                                                        {"\x1bO", "P"},
                                                        {"\xc3", "\xa4"},
                                                        {"\xe2\x82",
                                                         "\xac"
                                                         "x"}};
  const std::vector<std::vector<int>> expected = {{0, 72}, {0, 63}, {0, 59}, {132}, {'x'}};
  for (std::size_t i = 0; i < splits.size(); ++i) {
    KeyDecoder decoder;
    std::vector<int> reads;
    for (const std::string& part : splits[i]) {
      for (const int read : Decode(decoder, part, false)) reads.push_back(read);
    }
    EXPECT_EQ(reads, expected[i]) << i;
    EXPECT_FALSE(DecoderWaiting(decoder)) << i;
  }
}

TEST(KeyDecoder, TerminfoEntriesAreMatchedFirstAndTheirPrefixesWait) {
  KeyDecoder decoder;
  AddKeySequence(decoder, "\x1b[227z", Extended(kScanHome));  // some terminal's own form
  AddKeySequence(decoder, "\x7f", Plain('x'));                // not an escape: ignored
  EXPECT_EQ(Decode(decoder, "\x1b[227", false), std::vector<int>{});
  EXPECT_EQ(Decode(decoder, "z\x7f", false), (std::vector<int>{0, 71, 8}));
  // A garbage sequence that never ends is dropped rather than kept for ever.
  EXPECT_EQ(Decode(decoder, "\x1b[" + std::string(40, '1'), false), std::vector<int>{});
  EXPECT_FALSE(DecoderWaiting(decoder));
}

}  // namespace
}  // namespace telkaro
