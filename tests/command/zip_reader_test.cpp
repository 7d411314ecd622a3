// The interpreter's ZIP reader against libzip: every archive of the demo distribution
// (the parts, the archives inside them, the full archive) reads to the same names and
// bytes; member names come back raw, hostile ones included; damaged archives end in an
// error, never in a crash, a read outside the file or more bytes than the member's size.
#include "command/zip_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "services/descramble.h"
#include "tests/support/bounded_run.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_pc.h"
#include "tests/support/tool_run.h"

namespace telkaro::test {
namespace {
namespace fs = std::filesystem;

struct ReadResult {
  std::string error;  // "" when every member was read
  std::vector<std::pair<std::string, std::string>> members;
};

ReadResult ReadWithReader(const fs::path& path) {
  ReadResult result;
  tools::ZipArchive archive;
  if (!tools::OpenZipArchive(open(path.c_str(), O_RDONLY | O_CLOEXEC), archive, result.error)) {
    return result;
  }
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    tools::ZipMemberReader member;
    if (!member.Start(archive, i)) {
      result.error = member.error();
      return result;
    }
    std::string content;
    unsigned char buffer[4096];
    for (;;) {
      const long got = member.Read(buffer, sizeof buffer);
      if (got < 0) {
        result.error = member.error();
        return result;
      }
      if (got == 0) break;
      content.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
      EXPECT_LE(content.size(), archive.entries[i].size) << "more than the member's size";
    }
    result.members.emplace_back(archive.entries[i].name, content);
  }
  return result;
}

std::map<std::string, std::string> AsMap(const ReadResult& result) {
  return {result.members.begin(), result.members.end()};
}

std::string Descrambled(std::string bytes) {
  for (std::size_t start = 0; start < bytes.size(); start += kScrambleBlockSize) {
    const std::size_t count = std::min(kScrambleBlockSize, bytes.size() - start);
    DescrambleBlock(reinterpret_cast<std::uint8_t*>(bytes.data() + start), count);
  }
  return bytes;
}

bool IsZip(const std::string& bytes) {
  return bytes.rfind("PK\x03\x04", 0) == 0;
}

TEST(ZipReader, ReadsEveryDistributionArchiveAsLibzipDoes) {
  TempPc pc("C");
  const fs::path root = pc.Folder('C').parent_path();
  const std::string source = (DistributionSource() / "demo-dist").string();
  ASSERT_EQ(RunTool(TELKARO_MKDIST_PROGRAM,
                    {source, (root / "dist").string(), "--archive", "QUVIX325.ZIP"}, {}, root)
                .status,
            0);
  std::vector<fs::path> archives = {root / "dist/QUVIX325.ZIP"};
  for (int n = 1; n <= 4; ++n) {
    const fs::path part = root / ("QVX325_" + std::to_string(n) + ".EXE");
    WriteHostFile(
        part, Descrambled(ReadHostFile(root / "dist" / ("QVX325_" + std::to_string(n) + ".IDX"))));
    archives.push_back(part);
    // The archives inside the part, as the installation unpacks them later.
    for (const auto& [name, content] : ReadZip(part)) {
      if (!IsZip(content)) continue;
      archives.push_back(root / ("inner-" + std::to_string(archives.size()) + ".ZIP"));
      WriteHostFile(archives.back(), content);
    }
  }
  ASSERT_GT(archives.size(), 5u);
  for (const fs::path& archive : archives) {
    const ReadResult read = ReadWithReader(archive);
    EXPECT_EQ(read.error, "") << archive;
    EXPECT_EQ(AsMap(read), ReadZip(archive)) << archive;
  }
}

TEST(ZipReader, GivesMemberNamesRawInTheirOrder) {
  TempPc pc("C");
  const fs::path path = pc.Folder('C') / "NAMES.ZIP";
  const std::vector<std::pair<std::string, std::string>> members = {
      {"GOOD.TXT", "good"},
      {"../X.TXT", "up"},
      {"/etc/x", "abs"},
      {"C:\\X.TXT", "drive"},
      {"SUB\\NOTE.TXT", "b"},
      {"NUL", "device"},
      {"WASISTNEU.TXT", "long"},
      {"\x84\x94.TXT", "cp437"},
      {"SUB/", "d"},  // (the test helper cannot write an empty member)
      {"LAST.TXT", std::string(100'000, 'x')}};
  WriteZip(path, members);
  const ReadResult read = ReadWithReader(path);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.members, members);
}

// An archive no larger than the end-record read is kept whole and read from memory, a larger
// one from the file: archives on both sides of that size, with stored and deflated members,
// read the same as with libzip.
TEST(ZipReader, ReadsArchivesKeptWholeAndReadFromTheFileAlike) {
  TempPc pc("C");
  std::mt19937 generator(7);
  const auto noise = [&](std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
  };
  for (const std::size_t size : {30'000u, 65'200u, 65'600u, 200'000u}) {
    SCOPED_TRACE(size);
    const fs::path path = pc.Folder('C') / "SIZED.ZIP";
    WriteZip(path, {{"FIRST.BIN", noise(size / 2)},
                    {"TEXT.TXT", std::string(20'000, 't') + "end"},
                    {"LAST.BIN", noise(size - size / 2)}});
    const ReadResult read = ReadWithReader(path);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(AsMap(read), ReadZip(path));
    EXPECT_EQ(read.members.size(), 3u);
  }
}

// A small archive with a deflated member, then every way of cutting it short and a set of
// damaged bytes: each read ends in an error or in members no longer than their sizes
// (ReadWithReader checks that), and nothing reads outside the file (the sanitizer build).
// Archives as Info-ZIP's zip writes them: its local headers carry extra fields (time
// stamps, owner) longer than the central directory's copies of them, so a member's data
// starts where the local header says, not where the central one would put it. Written to a
// file, and streamed to a pipe (sizes in data descriptors behind the data); small archives
// and ones too large to be kept whole; deflated and stored members.
TEST(ZipReader, ReadsArchivesMadeByInfoZip) {
  if (!ProgramOnPath("zip")) {
    GTEST_SKIP() << "zip (Info-ZIP) is not installed: apt-get install zip";
  }
  TempPc pc("C");
  const fs::path folder = pc.Folder('C') / "IN";
  std::mt19937 generator(3);
  std::string noise(150'000, '\0');
  for (char& c : noise) c = static_cast<char>(generator());
  const std::map<std::string, std::string> small = {
      {"A.TXT", std::string(3000, 'a') + "end\r\n"}, {"SUB/B.DAT", "bb"}, {"EMPTY.TXT", ""}};
  std::map<std::string, std::string> large = small;
  large["NOISE.BIN"] = noise;
  struct Case {
    const char* what;
    const std::map<std::string, std::string>* members;
    const char* options;  // zip options; "-" streams the archive to standard output
  };
  const Case cases[] = {
      {"small, to a file", &small, ""},  {"small, stored", &small, "-0"},
      {"small, to a pipe", &small, "-"}, {"large, to a file", &large, ""},
      {"large, to a pipe", &large, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    for (const auto& [name, content] : *c.members) WriteHostFile(folder / name, content);
    const fs::path archive = pc.Folder('C') / "INFOZIP.ZIP";
    fs::remove(archive);
    const bool piped = std::string(c.options) == "-";
    BoundedRun zip;
    zip.program = "zip";
    zip.arguments = {"-q"};
    if (piped) {
      zip.arguments.push_back("-");
    } else {
      if (*c.options != '\0') zip.arguments.push_back(c.options);
      zip.arguments.push_back(archive.string());
    }
    for (const auto& member : *c.members) zip.arguments.push_back(member.first);
    zip.working_folder = folder;
    zip.input = "/dev/null";
    const BoundedResult zipped = RunBounded(zip);
    ASSERT_EQ(zipped.exit_status, 0) << zipped.err;
    if (piped) WriteHostFile(archive, zipped.out);
    const std::string bytes = ReadHostFile(archive);
    ASSERT_TRUE(IsZip(bytes));
    ASSERT_GT(static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8, 0)
        << "the first local header carries no extra field";
    const ReadResult read = ReadWithReader(archive);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(AsMap(read), *c.members);
  }
}

TEST(ZipReader, DamagedArchivesEndInAnError) {
  TempPc pc("C");
  const fs::path good = pc.Folder('C') / "GOOD.ZIP";
  WriteZip(good, {{"A.TXT", std::string(5000, 'a') + "end"}, {"B.TXT", "bb"}});
  const std::string bytes = ReadHostFile(good);
  const fs::path damaged = pc.Folder('C') / "DAMAGED.ZIP";

  for (std::size_t length = 0; length < bytes.size(); ++length) {
    WriteHostFile(damaged, bytes.substr(0, length));
    EXPECT_NE(ReadWithReader(damaged).error, "") << "cut at " << length;
  }

  // Single fields changed in the central directory and the local header.
  const std::size_t directory = bytes.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  struct Change {
    std::size_t at;
    char value;
    const char* error;
  };
  const Change changes[] = {
      {directory + 16, '\x55', "CRC error"},                         // the CRC-32
      {directory + 10, '\x0C', "Compression method not supported"},  // method 12
      {directory + 8, '\x01', "Encryption method not supported"},    // the encryption flag
      {directory + 42, '\x07', "Zip archive inconsistent"},          // the local header offset
      {bytes.size() - 12, '\x01', "Multi-disk zip archives not supported"},  // 1 entry of 2
  };
  for (const Change& change : changes) {
    std::string changed = bytes;
    changed[change.at] = change.value;
    WriteHostFile(damaged, changed);
    EXPECT_EQ(ReadWithReader(damaged).error, change.error) << "byte " << change.at;
  }

  // Random damage anywhere: any answer but a crash or an overlong member.
  std::mt19937 generator(15);
  for (int round = 0; round < 2000; ++round) {
    std::string changed = bytes;
    for (int flips = 1 + static_cast<int>(generator() % 4); flips > 0; --flips) {
      changed[generator() % changed.size()] = static_cast<char>(generator());
    }
    WriteHostFile(damaged, changed);
    ReadWithReader(damaged);
  }
}

}  // namespace
}  // namespace telkaro::test
