// Media as image files: telling images apart by content, and the CD image read in place
// (names, sizes, dates and bytes from the primary volume; hostile images refused or
// their bad entries unseen, nothing read outside the image).
#include "platform/media/media_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/iso_image.h"
#include "tests/support/host_file.h"
#include "tests/support/tool_run.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using test::ReadHostFile;
using test::RunTool;
using test::WriteHostFile;

class MediaImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "telkaro-media-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs a program found on PATH in the test folder; its status.
  int Run(const std::string& program, const std::vector<std::string>& arguments) {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
      if (fs::exists(fs::path(folder) / program)) {
        const test::ToolResult result = RunTool(fs::path(folder) / program, arguments, {}, root_);
        if (result.status != 0) ADD_FAILURE() << program << ": " << result.err;
        return result.status;
      }
    }
    ADD_FAILURE() << program << " is not installed";
    return -1;
  }

  // An ISO of the folder `src` below the test folder, with Rock Ridge and Joliet names
  // beside the ISO level `level` ones.
  fs::path MakeIso(const std::string& level = "1") {
    const fs::path iso = root_ / "cd.iso";
    Run("xorriso", {"-as", "mkisofs", "-quiet", "-R", "-J", "-iso-level", level, "-o", iso.string(),
                    (root_ / "src").string()});
    return iso;
  }

  static std::vector<std::string> Names(const std::vector<IsoEntry>& entries) {
    std::vector<std::string> names;
    for (const IsoEntry& entry : entries) {
      names.push_back(std::string(entry.DosName()) + (entry.directory ? "\\" : ""));
    }
    return names;
  }

  fs::path root_;
};

TEST_F(MediaImageTest, ImagesAreToldApartByContent) {
  WriteHostFile(root_ / "src/README.TXT", "hello");
  const fs::path iso = MakeIso();
  const fs::path floppy = root_ / "disk.img";
  ASSERT_EQ(Run("mformat", {"-C", "-f", "1440", "-i", floppy.string(), "::"}), 0);
  const fs::path big = root_ / "hdd.img";
  ASSERT_EQ(Run("mformat", {"-C", "-t", "40", "-h", "16", "-s", "63", "-i", big.string(), "::"}),
            0);
  WriteHostFile(root_ / "text.img", std::string(40000, 'x'));
  WriteHostFile(root_ / "short.img", "CD001");
  const std::string whole = ReadHostFile(floppy);
  WriteHostFile(root_ / "cut.img", whole.substr(0, 700 * 1024));

  std::string fault;
  EXPECT_EQ(MediumKindOfPath(root_.string(), fault), MediumKind::kFolder);
  EXPECT_EQ(MediumKindOfPath(iso.string(), fault), MediumKind::kIsoImage);
  EXPECT_EQ(MediumKindOfPath(floppy.string(), fault), MediumKind::kDisketteImage);
  struct Refused {
    const char* name;
    const char* says;
  };
  for (const Refused& refused :
       {Refused{"hdd.img", "hard-disk image"},
        Refused{"text.img", "no FAT diskette or ISO 9660 image"}, Refused{"short.img", "too short"},
        Refused{"cut.img", "cut short"}, Refused{"missing.img", "does not exist"}}) {
    EXPECT_EQ(MediumKindOfPath((root_ / refused.name).string(), fault), MediumKind::kRefused)
        << refused.name;
    EXPECT_NE(fault.find(refused.says), std::string::npos) << refused.name << ": " << fault;
  }
  EXPECT_EQ(MediumKindOfPath("/dev/null", fault), MediumKind::kRefused);
}

TEST_F(MediaImageTest, CdImageShowsThePrimaryVolumesDosNamesSizesDatesAndBytes) {
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\r\n";
  WriteHostFile(root_ / "src/FILES.BBS", big);
  WriteHostFile(root_ / "src/longfilename.txt", "long");
  WriteHostFile(root_ / "src/lower.txt", "lower");
  WriteHostFile(root_ / "src/NOEXT", "");
  WriteHostFile(root_ / "src/SUB/DEEP/X.ZIP", "zip");
  fs::last_write_time(root_ / "src/lower.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  std::string fault;
  const std::unique_ptr<IsoImage> image = IsoImage::Open(MakeIso().string(), fault);
  ASSERT_NE(image, nullptr) << fault;

  std::vector<IsoEntry> entries;
  ASSERT_TRUE(image->List(image->Root(), entries));
  // Rock Ridge and Joliet would say longfilename.txt; DOS sees the 8.3 name.
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{"FILES.BBS", "LONGFILE.TXT", "LOWER.TXT", "NOEXT", "SUB\\"}));
  const IsoEntry& files = entries[0];
  EXPECT_EQ(files.size, big.size());
  std::string read(big.size() + 10, '\0');
  EXPECT_EQ(image->Read(files, 0, read.data(), read.size()), static_cast<long>(big.size()));
  read.resize(big.size());
  EXPECT_EQ(read, big);
  char middle[7] = {};
  EXPECT_EQ(image->Read(files, 5, middle, 6), 6);
  EXPECT_STREQ(middle, big.substr(5, 6).c_str());
  EXPECT_EQ(image->Read(files, big.size(), middle, 6), 0);

  const auto lower_time =
      fs::file_time_type::clock::to_sys(fs::last_write_time(root_ / "src/lower.txt"));
  EXPECT_EQ(
      entries[2].modified,
      std::chrono::duration_cast<std::chrono::seconds>(lower_time.time_since_epoch()).count());

  std::vector<IsoEntry> sub;
  ASSERT_TRUE(image->List(entries[4], sub));
  EXPECT_EQ(Names(sub), std::vector<std::string>{"DEEP\\"});
  std::vector<IsoEntry> deep;
  ASSERT_TRUE(image->List(sub[0], deep));
  EXPECT_EQ(Names(deep), std::vector<std::string>{"X.ZIP"});
  EXPECT_GE(image->ContentBytes(), 2048U * 16);
  EXPECT_FALSE(image->List(files, deep));  // a file is no directory
}

// The offset of the directory record whose file identifier is `name`.
std::size_t RecordOf(const std::string& image, const std::string& name) {
  std::size_t at = image.find(name);
  while (at != std::string::npos && static_cast<unsigned char>(image[at - 1]) != name.size()) {
    at = image.find(name, at + 1);
  }
  EXPECT_NE(at, std::string::npos) << name;
  return at - 33;
}

void PutBoth32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    image[at + i] = static_cast<char>(value >> (8 * i));
    image[at + 7 - i] = static_cast<char>(value >> (8 * i));
  }
}

TEST_F(MediaImageTest, HostileCdImagesAreRefusedOrTheirBadEntriesUnseen) {
  WriteHostFile(root_ / "src/GOOD.TXT", "good");
  WriteHostFile(root_ / "src/FAR.TXT", "far");
  WriteHostFile(root_ / "src/HUGE.TXT", "huge");
  WriteHostFile(root_ / "src/LOOP/IN.TXT", "in");
  WriteHostFile(root_ / "src/longername.text", "not 8.3 at level 2");
  const fs::path iso = MakeIso("2");
  const std::string original = ReadHostFile(iso);

  std::string bad = original;
  PutBoth32(bad, RecordOf(bad, "FAR.TXT;1") + 2, 0x7FFFFFF0);    // extent far beyond the end
  PutBoth32(bad, RecordOf(bad, "HUGE.TXT;1") + 10, 0xFFFFFFF0);  // size beyond the end
  // LOOP's extent made the root's: listing it gives the root again, never a walk for ever.
  const std::size_t root_record = 32768 + 156;
  std::memcpy(bad.data() + RecordOf(bad, "LOOP") + 2, bad.data() + root_record + 2, 8);
  bad[RecordOf(bad, "GOOD.TXT;1") + 33 + 4] = '+';  // "GOOD+TXT;1": no DOS name
  WriteHostFile(iso, bad);

  std::string fault;
  std::unique_ptr<IsoImage> image = IsoImage::Open(iso.string(), fault);
  ASSERT_NE(image, nullptr) << fault;
  std::vector<IsoEntry> entries;
  ASSERT_TRUE(image->List(image->Root(), entries));
  EXPECT_EQ(Names(entries), std::vector<std::string>{"LOOP\\"});
  std::vector<IsoEntry> loop;
  ASSERT_TRUE(image->List(entries[0], loop));
  EXPECT_EQ(Names(loop), std::vector<std::string>{"LOOP\\"});

  // A root directory beyond the image, and the image cut short, are refused at open.
  std::string far_root = original;
  PutBoth32(far_root, root_record + 2, 0x00FFFFFF);
  WriteHostFile(iso, far_root);
  EXPECT_EQ(IsoImage::Open(iso.string(), fault), nullptr);
  EXPECT_NE(fault.find("root directory"), std::string::npos) << fault;
  WriteHostFile(iso, original.substr(0, original.size() / 2));
  EXPECT_EQ(IsoImage::Open(iso.string(), fault), nullptr);
  EXPECT_NE(fault.find("cut short"), std::string::npos) << fault;
  WriteHostFile(iso, original.substr(0, 33000));
  EXPECT_EQ(IsoImage::Open(iso.string(), fault), nullptr);
}

TEST(IsoNames, DosNameIsTheIsoNameWithoutVersionAndTrailingDot) {
  char dos[13];
  struct Case {
    const char* iso;
    const char* dos;  // nullptr: no DOS name
  };
  for (const Case& c :
       {Case{"README.TXT;1", "README.TXT"}, Case{"NOEXT.;1", "NOEXT"}, Case{"SUB", "SUB"},
        Case{"lower.txt;1", "LOWER.TXT"}, Case{"LONGFILENAME.TXT;1", nullptr},
        Case{"A B.TXT;1", nullptr}, Case{"CON.TXT;1", nullptr}, Case{"\xE4.TXT;1", nullptr},
        Case{";1", nullptr}}) {
    const std::size_t length = DosNameOfIsoName(c.iso, dos);
    if (c.dos == nullptr) {
      EXPECT_EQ(length, 0U) << c.iso;
    } else {
      EXPECT_EQ(std::string(dos, length), c.dos) << c.iso;
    }
  }
}

}  // namespace
}  // namespace telkaro
