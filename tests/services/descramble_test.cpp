// The archive-part scrambling: the block transform against a step-by-step reference, and
// the descrambling copy as a round trip on simulated drives.
#include "services/descramble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/files/dos_files.h"
#include "services/descramble_key.h"
#include "tests/services/service_test_support.h"

namespace telkaro {
namespace {

using test::TempPc;

// Byte i (1-based) of a block, descrambled step by step: key position cycling over the
// 30 characters from the first one in each block, subtraction with a single correction.
std::uint8_t ReferenceDescramble(std::uint8_t input, std::size_t position_in_block) {
  const std::size_t p = (position_in_block - 1) % kScrambleKey.size() + 1;
  int index = kScrambleKey[p - 1] - 64;
  if (index == -32) index = 27;
  int value = input - kScrambleOffsets[static_cast<std::size_t>(index - 1)];
  if (value > 255) value -= 256;
  if (value < 0) value += 256;
  return static_cast<std::uint8_t>(value);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string Scrambled(std::string bytes) {
  ScrambleBlock(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

TEST(DescrambleBlock, MatchesTheStepByStepTransform) {
  // Every input value at every key position, and the block restart at 8193.
  std::vector<std::uint8_t> bytes(kScrambleBlockSize + 300);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 30);
  const std::vector<std::uint8_t> input = bytes;
  DescrambleBlock(bytes.data(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t position = i % kScrambleBlockSize + 1;
    ASSERT_EQ(bytes[i], ReferenceDescramble(input[i], position)) << "byte " << i + 1;
  }
}

TEST(DescrambleBlock, KeyRestartsAtByte31AndAtEachBlock) {
  std::vector<std::uint8_t> zeros(kScrambleBlockSize + 1, 0);
  DescrambleBlock(zeros.data(), zeros.size());
  EXPECT_EQ(zeros[30], zeros[0]);                  // byte 31: key character 1
  EXPECT_EQ(zeros[kScrambleBlockSize], zeros[0]);  // byte 8193: key character 1
  EXPECT_NE(zeros[kScrambleBlockSize], zeros[kScrambleBlockSize % 30]);  // not the key's 3rd
  EXPECT_EQ(zeros[0], ReferenceDescramble(0, 1));
}

TEST(DescrambleCopy, RoundTrip) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{31}, kScrambleBlockSize, kScrambleBlockSize + 1,
        std::size_t{1024 * 1024 + 7}}) {
    TempPc pc("A,ro;C");
    const std::string original = RandomBytes(size, static_cast<unsigned>(size));
    pc.Write('A', "QVX325_1.IDX", Scrambled(original));
    pc.Write('C', "BOX/QVX325_1.EXE", "an older, longer file that is truncated");
    test::StartAsInstaller(pc);
    SetDefaultOpenMode(kOpenReadOnly);

    DescrambleCopy("A:\\QVX325_1.IDX", "C:\\BOX\\QVX325_1.EXE", false);
    EXPECT_EQ(pc.Read('C', "BOX/QVX325_1.EXE"), original) << size;
    EXPECT_TRUE(pc.Exists('A', "QVX325_1.IDX")) << size;
    EXPECT_EQ(DefaultOpenMode(), kOpenReadWrite);
    EXPECT_EQ(IoResult(), 0) << size;
  }
}

TEST(DescrambleCopy, DeletesTheSourceOnlyAfterACompleteCopy) {
  TempPc pc("C;D,free=5000");
  const std::string original = RandomBytes(20000, 1);
  pc.Write('C', "QUVIX/QVX325_1.IDX", Scrambled(original));
  pc.Write('C', "QUVIX/QVX325_2.IDX", Scrambled(original));
  test::StartAsInstaller(pc);

  // The destination fills up: a shorter file, and the part stays on the medium.
  DescrambleCopy("C:\\QUVIX\\QVX325_1.IDX", "D:\\QVX325_1.EXE", true);
  EXPECT_EQ(pc.Read('D', "QVX325_1.EXE"), original.substr(0, 5000));
  EXPECT_TRUE(pc.Exists('C', "QUVIX/QVX325_1.IDX"));

  DescrambleCopy("C:\\QUVIX\\QVX325_2.IDX", "C:\\BOX.EXE", true);
  EXPECT_EQ(pc.Read('C', "BOX.EXE"), original);
  EXPECT_FALSE(pc.Exists('C', "QUVIX/QVX325_2.IDX"));
  EXPECT_EQ(IoResult(), 0);
}

TEST(DescrambleCopy, UnreadableSourceGivesAnEmptyDestAndAPendingError) {
  TempPc pc("C");
  test::StartAsInstaller(pc);
  DescrambleCopy("C:\\QVX325_3.IDX", "C:\\QVX325_3.EXE", true);
  EXPECT_TRUE(pc.Exists('C', "QVX325_3.EXE"));
  EXPECT_EQ(pc.Read('C', "QVX325_3.EXE"), "");
  EXPECT_NE(IoResult(), 0);
}

TEST(DescrambleCopy, AnErrorPendingBeforeStaysTheOneReported) {
  TempPc pc("C");
  pc.Write('C', "P.IDX", Scrambled("part"));
  test::StartAsInstaller(pc);
  SetIoError(kDosAccessDenied);
  DescrambleCopy("C:\\P.IDX", "C:\\P.EXE", true);
  EXPECT_EQ(pc.Read('C', "P.EXE"), "part");
  EXPECT_FALSE(pc.Exists('C', "P.IDX"));
  EXPECT_EQ(IoResult(), kDosAccessDenied);
}

}  // namespace
}  // namespace telkaro
