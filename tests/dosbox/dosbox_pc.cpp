// Installed demo PCs under DOSBox for the tests.
#include "tests/dosbox/dosbox_pc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <stdexcept>

#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"

namespace telkaro::test {

namespace fs = std::filesystem;

namespace {

// The demo PC installed once per test program; copies are taken from it.
const DemoPc& InstalledDemo() {
  // Installing is done once and shared, so callers get a const reference and must copy before they
  // change anything. The pointer is set only after success; if the installation throws, the next
  // call tries again.
  static std::unique_ptr<DemoPc> demo;
  if (!demo) {
    auto made = std::make_unique<DemoPc>("diskette");
    const ProcessResult run = made->Install(DemoKeys("diskette"));
    // 3 is the status with which a complete installation ends, so even 0 counts as a failure here.
    if (run.exit_status != 3) {
      throw std::runtime_error("the demo installation ended with " +
                               std::to_string(run.exit_status) + ": " + run.err);
    }
    demo = std::move(made);
  }
  return *demo;
}

// The last line gets its CR LF too, as DOS batch files expect.
std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool PortIsFree(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

}  // namespace

int FreePorts(int count) {
  // Below the kernel's ephemeral range (32768 and up), from which every outgoing
  // connection of the tests running beside this one takes its own port: a base chosen
  // there can be taken by one of them before the lines' DOSBoxes listen on it.
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> bases(20000, 32000 - count);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int base = bases(random);
    bool free = true;
    for (int i = 0; free && i < count; ++i) free = PortIsFree(base + i);
    if (free) return base;
  }
  return 0;
}

BoundedRun RebootRun(const DemoPc& pc, int base, const fs::path& dosbox) {
  WriteHostFile(pc.root() / "keys", DemoKeys("diskette"));
  BoundedRun run;
  run.program = fs::path(TELKARO_BIN_DIR) / "telkaro";
  run.arguments = {"--reboot=dosbox", "--listen-port=" + std::to_string(base)};
  run.arguments.insert(run.arguments.end(), pc.arguments().begin(), pc.arguments().end());
  run.environment = pc.InstallEnvironment();
  run.environment["TELKARO_DOSBOX"] = dosbox.string();
  run.working_folder = pc.start();
  return run;
}

// Gives the first reason why the tests cannot run, or an empty string if they can.
std::string DosboxSkipReason() {
  if (!TELKARO_NASM_FOUND) {
    return "nasm is not installed (Debian package nasm): the DOS stand-ins were not built";
  }
  if (tools::FindDosbox().empty())
    return "dosbox is not installed (Debian package dosbox), or TELKARO_DOSBOX names no program";
  return "";
}

fs::path DosProgramPath(const std::string& name) {
  return fs::path(TELKARO_DOS_PROGRAMS) / name;
}

std::string DosProgram(const std::string& name) {
  const std::string bytes = ReadHostFile(DosProgramPath(name));
  // An empty file counts as not built, so a test stops here and does not run an empty program.
  if (bytes.empty()) throw std::runtime_error("DOS stand-in " + name + " was not built");
  return bytes;
}

// Builds a log line as the tests expect it. Without a tail there is no blank at the end, which
// matches TextLines, where such blanks are removed.
std::string Started(const std::string& dos_path, const std::string& tail) {
  return tail.empty() ? dos_path : dos_path + " " + tail;
}

// Splits at LF and removes CR and blanks from the end of each line: "A \r\n\r\nB" gives "A", ""
// and "B". A final line break adds no empty entry, and a last line without one still counts.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

InstalledPc::InstalledPc() {
  const DemoPc& demo = InstalledDemo();
  std::string pattern = (fs::temp_directory_path() / "telkaro-dosbox-pc-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // Each test gets its own copy of both drives and can write to it without changing the shared
  // demo PC.
  for (const char* drive : {"c", "d"}) {
    fs::copy(demo.root() / drive, root_ / drive, fs::copy_options::recursive);
  }
  // Every program of the PC becomes the log stand-in, so that nothing else runs.
  const std::string stub = DosProgram("LOGSTUB.COM");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_ / "c")) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".EXE" || extension == ".COM")) {
      WriteHostFile(entry.path(), stub);
    }
  }
}

InstalledPc::~InstalledPc() {
  // With an error code remove_all reports a failure there and does not throw, which a destructor
  // must not do.
  std::error_code error;
  fs::remove_all(root_, error);
}

fs::path InstalledPc::Folder(char drive) const {
  // The host folders have lower-case names, so 'C' and 'c' both lead to "c".
  return root_ / std::string(1, static_cast<char>(std::tolower(drive)));
}

void InstalledPc::Write(char drive, const std::string& relative_path,
                        const std::string& bytes) const {
  WriteHostFile(Folder(drive) / relative_path, bytes);
}

std::string InstalledPc::Read(char drive, const std::string& relative_path) const {
  return ReadHostFile(Folder(drive) / relative_path);
}

bool InstalledPc::Exists(char drive, const std::string& relative_path) const {
  std::error_code error;
  return fs::exists(Folder(drive) / relative_path, error);
}

void InstalledPc::ExitCodes(const std::string& relative_program,
                            const std::vector<int>& codes) const {
  // The codes lie beside the program under the same name: "BOX/X.EXE" gets "BOX/X.RC".
  const fs::path codes_file = Folder('C') / fs::path(relative_program).replace_extension(".RC");
  std::error_code error;
  // An empty list removes the file, and with it the codes set earlier.
  if (codes.empty()) {
    fs::remove(codes_file, error);
    return;
  }
  std::string bytes;
  // One byte per code, so values from 0 to 255 can be stored.
  for (const int code : codes) bytes += static_cast<char>(code);
  WriteHostFile(codes_file, bytes);
}

tools::DosboxResult InstalledPc::Run(const std::vector<std::string>& lines,
                                     int timeout_seconds) const {
  // CALL brings control back after AUTOEXEC.BAT; without it the batch would end there and the
  // lines of the test would not run.
  std::vector<std::string> batch = {"@ECHO OFF", "CALL C:\\AUTOEXEC.BAT"};
  batch.insert(batch.end(), lines.begin(), lines.end());
  // ENDED.TXT is written last, so it shows that the batch got past all lines of the test. CD
  // without an argument prints the current directory.
  batch.insert(batch.end(), {"CD > C:\\CWD.TXT", "ECHO ENDE > C:\\ENDED.TXT"});
  Write('C', "RUNTEST.BAT", DosText(batch));

  tools::DosboxRequest request;
  for (const char letter : {'C', 'D'}) {
    DriveMapping drive;
    drive.letter = letter;
    drive.host_folder = Folder(letter).string();
    request.drives.push_back(drive);
  }
  request.commands = {"C:", "CD \\", "CALL C:\\RUNTEST.BAT"};
  request.timeout_seconds = timeout_seconds;
  return tools::RunDosbox(request);
}

std::vector<std::string> InstalledPc::FullLog() const {
  return TextLines(Read('C', "STUBLOG.TXT"));
}

std::vector<std::string> InstalledPc::Log() const {
  std::vector<std::string> lines = FullLog();
  // Starting the PC logs the keyboard driver first. Only that first line is dropped; one logged
  // later stays visible to the test.
  if (!lines.empty() && lines.front().starts_with("C:\\DOS\\KEYB.COM")) lines.erase(lines.begin());
  return lines;
}

bool InstalledPc::RanToTheEnd() const {
  return Exists('C', "ENDED.TXT");
}

std::string InstalledPc::DirectoryAtTheEnd() const {
  const std::vector<std::string> lines = TextLines(Read('C', "CWD.TXT"));
  // Empty if the batch did not get as far as writing the file.
  return lines.empty() ? "" : lines.front();
}

}  // namespace telkaro::test
