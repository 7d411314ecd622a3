// The shared fixture of the generator tests.
#include "tests/generators/generator_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process/process.h"
#include "platform/terminal/console_io.h"

namespace telkaro::test {

// The last line gets its CR LF too, and an empty list gives an empty text: {"A", ""} becomes "A",
// CR LF, CR LF.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The reverse of CrLfLines: an empty text gives no lines, and two line ends in a row give an empty
// line. A lone CR or LF stays inside its line.
std::vector<std::string> SplitCrLf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.emplace_back(bytes.substr(start, end - start));
  }
  // After the loop `start` is just behind the last CR LF. EXPECT is used because GoogleTest's
  // ASSERT macros need a function that returns void.
  EXPECT_EQ(start, bytes.size()) << "text after the last line end";
  return lines;
}

std::string ExpectedFile(std::string_view relative_path) {
  const std::string path =
      std::string(TELKARO_GENERATORS_EXPECTED_DIR) + "/" + std::string(relative_path);
  // Binary mode keeps the host from changing line ends, as the CR is added below. A missing file
  // fails the test and reads as empty text.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing expected file " << path;
  std::stringstream raw;
  raw << in.rdbuf();
  std::string text;
  for (char c : raw.str()) {
    // Puts a CR before every LF, so the stored file must not hold CR LF itself: that would become
    // CR CR LF.
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

std::vector<std::string> ExpectedLines(std::string_view relative_path) {
  return SplitCrLf(ExpectedFile(relative_path));
}

// Looks at one row at a time, so a text that wraps onto the next row is not found.
bool ScreenShows(std::string_view text) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (ScreenRowText(TheScreen(), row).find(text) != std::string::npos) return true;
  }
  return false;
}

LineConfig MakeLine(int com_port, int io_base, int irq, int baud, std::string init,
                    std::string answer) {
  LineConfig line;
  // The casts cut the int arguments to the widths of the fields, 8 bits for port and IRQ and 16
  // for the I/O base; Baud keeps its sign.
  line.ComPort = static_cast<std::uint8_t>(com_port);
  line.IoBase = static_cast<std::uint16_t>(io_base);
  line.Irq = static_cast<std::uint8_t>(irq);
  line.Baud = baud;
  line.InitString = std::move(init);
  line.AnswerString = std::move(answer);
  return line;
}

// Call it once per StartPc: the lines are added to the table, but the count is set to this list
// alone. Three lines give LineCount 3 and four table entries, as the first AddLine also creates
// the placeholder.
void GeneratorTest::UseLines(std::initializer_list<LineConfig> lines) {
  for (const LineConfig& line : lines) AddLine(lines_, line);
  settings_.LineCount = static_cast<std::int16_t>(lines.size());
  settings_.LineCountText = std::to_string(lines.size());
}

void GeneratorTest::UseMailboxSettings() {
  settings_.BoxPath = "D:\\MAILBOX";
  settings_.FaxPath = "D:\\MAILBOX\\FAX";
  settings_.TempPath = "D:";
  settings_.SysopUserName = "Anna Maria Muster";
  settings_.BoxName = "Test";
  settings_.BoxDrives = "C: D:";
  settings_.AllowGuest = false;
  settings_.AllowNewUsers = true;
  UseLines({MakeLine(4, 0x2E8, 3, 115200), MakeLine(1, 0x3F8, 4, 9600, "ATZ"),
            MakeLine(2, 0x3E0, 3, 300, "AT&F")});
}

void GeneratorTest::StartPc(std::string_view drives, std::string_view box_path, PcStart start) {
  pc_ = std::make_unique<TempPc>(drives);
  // `box_path` must have the form D:\MAILBOX: the drive letter is its first character, and the
  // directory begins after the three characters "D:\".
  box_drive_ = box_path[0];
  box_dir_ = std::string(box_path.substr(3));
  // The folders are made on the host before the PC starts, so they also exist on a drive that is
  // write-protected for the PC.
  std::filesystem::create_directories(pc_->Folder(box_drive_) / box_dir_ / "MENUES");
  std::filesystem::create_directories(pc_->Folder(box_drive_) / box_dir_ / "GAMES" / "VOVIDAV");
  pc_->Start(start);
  settings_ = InstallSettings{};
  lines_ = LineTable{};
  settings_.BoxPath = std::string(box_path);
  settings_.FaxPath = settings_.BoxPath + "\\FAX";
}

// Runs after a failed ASSERT as well, so the PC is gone before the next test.
void GeneratorTest::TearDown() {
  pc_.reset();
}

std::string GeneratorTest::BoxFile(std::string_view relative_path) const {
  return pc_->Read(box_drive_, box_dir_ + "/" + std::string(relative_path));
}

bool GeneratorTest::BoxFileExists(std::string_view relative_path) const {
  return pc_->Exists(box_drive_, box_dir_ + "/" + std::string(relative_path));
}

void GeneratorTest::WriteBoxFile(std::string_view relative_path, std::string_view bytes) const {
  pc_->Write(box_drive_, box_dir_ + "/" + std::string(relative_path), bytes);
}

}  // namespace telkaro::test
