// Text files: CR LF written without an end-of-file character; lines read across the line
// end forms, Ctrl-Z, NUL bytes, long lines and a missing final line end; a full disk. The
// lines a writer holds back: every byte kept in large and small files, on the drive
// whenever anything looks at the file, cut by a full disk (simulated or the host's own) at
// the byte where writing each line at once cuts it, with the error seen at the same check.
#include "platform/files/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/file_services.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/keyboard.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

using test::TempPc;
using namespace std::string_literals;
namespace fs = std::filesystem;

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

// Lines of many lengths, `count` of them, and the bytes a writer makes of them.
std::vector<std::string> SomeLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back("line " + std::to_string(i) +
                    std::string(static_cast<std::size_t>(i % 97), 'x'));
  }
  return lines;
}

std::string FileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

TEST(TextFileTest, HeldLinesKeepEveryByteOfSmallAndLargeFiles) {
  TempPc pc("C;D,size=2M");
  pc.Start();
  const std::string block(100000, 'b');  // larger than what a writer holds at once
  for (const char* path : {"C:\\SMALL.TXT", "D:\\SMALL.TXT", "C:\\LARGE.TXT", "D:\\LARGE.TXT"}) {
    const bool large = std::string(path).ends_with("LARGE.TXT");
    const std::vector<std::string> lines = SomeLines(large ? 4000 : 3);
    std::string expected;
    TextWriter writer = RewriteText(path);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (large && i == 1000) {
        WriteText(writer, block);
        expected += block;
      }
      WriteLine(writer, lines[i]);
      expected += lines[i] + "\r\n";
    }
    CloseText(writer);
    EXPECT_EQ(IoResult(), kDosOk) << path;
    EXPECT_EQ(pc.Read(path[0], std::string(path).substr(3)), expected) << path;
  }
  EXPECT_EQ(DiskFree(4),
            2 * 1024 * 1024 - static_cast<std::int32_t>(pc.Read('D', "SMALL.TXT").size() +
                                                        pc.Read('D', "LARGE.TXT").size()));
}

// Whatever looks at the file while its writer is open sees the lines written so far.
TEST(TextFileTest, HeldLinesAreOnTheDriveWheneverTheFileIsLookedAt) {
  struct Case {
    const char* what;
    std::function<std::string(TempPc&, TextWriter&)> look;
    std::string seen;
  };
  const Case cases[] = {
      {"a search reports its size",
       [](TempPc&, TextWriter&) {
         FindData found;
         return FindFirst("C:\\OUT.TXT", 0, found) ? std::to_string(found.size) : "none";
       },
       "5"},
      {"the size of its own handle",
       [](TempPc&, TextWriter& writer) { return std::to_string(FileSizeOf(writer.file)); }, "5"},
      {"a read through another handle",
       [](TempPc&, TextWriter&) {
         const FileHandle file = OpenFile("C:\\OUT.TXT", kOpenReadOnly);
         std::string bytes(100, '\0');
         bytes.resize(ReadFile(file, bytes.data(), bytes.size()));
         CloseFile(file);
         return bytes;
       },
       "one\r\n"},
      {"the free space", [](TempPc&, TextWriter&) { return std::to_string(DiskFree(3)); }, "995"},
      {"a write through another handle, then the writer goes on",
       [](TempPc& pc, TextWriter& writer) {
         const FileHandle file = OpenFile("C:\\OUT.TXT", kOpenReadWrite);
         WriteFile(file, "XX", 2);
         CloseFile(file);
         WriteLine(writer, "two");
         CloseText(writer);
         return pc.Read('C', "OUT.TXT");
       },
       "XXe\r\ntwo\r\n"},
      {"a second writer on the same file",
       [](TempPc& pc, TextWriter& writer) {
         TextWriter second{OpenFile("C:\\OUT.TXT", kOpenReadWrite)};
         WriteLine(second, "A");
         WriteLine(writer, "two");
         WriteLine(second, "B");
         CloseText(second);
         CloseText(writer);
         return pc.Read('C', "OUT.TXT");
       },
       "A\r\nB\r\nwo\r\n"},  // each at its own position
      {"another writer",
       [](TempPc& pc, TextWriter&) {
         TextWriter other = RewriteText("C:\\OTHER.TXT");
         WriteLine(other, "other");
         return pc.Read('C', "OUT.TXT");
       },
       "one\r\n"},
      {"a check of the pending error",
       [](TempPc& pc, TextWriter&) {
         const int error = IoResult();
         return std::to_string(error) + pc.Read('C', "OUT.TXT");
       },
       "0one\r\n"},
      {"a wait for a key",
       [](TempPc& pc, TextWriter&) {
         const char key = static_cast<char>(ReadKey());
         return key + pc.Read('C', "OUT.TXT");
       },
       "kone\r\n"},
      {"a delay",
       [](TempPc& pc, TextWriter&) {
         Delay(1);
         return pc.Read('C', "OUT.TXT");
       },
       "one\r\n"},
      {"a child program",
       [](TempPc& pc, TextWriter&) {
         RunCommandInterpreter("/C LOOK");
         return pc.Read('C', "SEEN.TXT");
       },
       "one\r\n"},
      {"the end of the run",
       [](TempPc& pc, TextWriter&) {
         pc.Stop();
         return pc.Read('C', "OUT.TXT");
       },
       "one\r\n"},
  };
  // The child program's interpreter copies the file.
  const fs::path script = fs::temp_directory_path() / ("telkaro-look-" + std::to_string(getpid()));
  std::ofstream(script) << "#!/bin/sh\ncp OUT.TXT SEEN.TXT\n";
  fs::permissions(script, fs::perms::owner_all);
  setenv("COMSPEC", script.c_str(), 1);
  for (const Case& c : cases) {
    TempPc pc("C,free=1000");
    pc.Start({.keys = "k"});
    TextWriter writer = RewriteText("C:\\OUT.TXT");
    WriteLine(writer, "one");
    EXPECT_EQ(c.look(pc, writer), c.seen) << c.what;
    CloseText(writer);
  }
  unsetenv("COMSPEC");
  fs::remove(script);
}

// Each line written at once, as the writer once did: a short write is error 29.
struct AtOnce {
  std::string bytes;      // the file afterwards
  int first_failed = -1;  // the line whose write fell short
};

AtOnce WriteEachLineAtOnce(TempPc& pc, const std::vector<std::string>& lines) {
  AtOnce result;
  const FileHandle file = CreateFile("C:\\ONCE.TXT");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string bytes = lines[i] + "\r\n";
    if (WriteFile(file, bytes.data(), bytes.size()) != bytes.size() && result.first_failed < 0) {
      result.first_failed = static_cast<int>(i);
    }
  }
  CloseFile(file);
  ClearIoError();
  result.bytes = pc.Read('C', "ONCE.TXT");
  DeleteFile("C:\\ONCE.TXT");
  return result;
}

TEST(TextFileTest, AFullDriveCutsTheSameByteAndTheErrorIsSeenAtTheSameCheck) {
  const std::vector<std::string> lines = SomeLines(2000);  // about 100 KB
  const std::size_t total = FileBytes(lines).size();
  for (const std::size_t free :
       {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{65535},
        std::size_t{65536}, std::size_t{65543}, total - 1, total, total + 1}) {
    const std::string drives = "C,free=" + std::to_string(free);
    TempPc pc(drives);
    pc.Start();
    const AtOnce once = WriteEachLineAtOnce(pc, lines);
    ASSERT_EQ(once.bytes, FileBytes(lines).substr(0, std::min(free, total))) << drives;

    // Checked after every line: the error comes with the same line.
    TextWriter checked = RewriteText("C:\\CHECKED.TXT");
    int first_failed = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      WriteLine(checked, lines[i]);
      if (IoResult() != kDosOk && first_failed < 0) first_failed = static_cast<int>(i);
    }
    CloseText(checked);
    EXPECT_EQ(IoResult(), kDosOk) << drives;
    EXPECT_EQ(first_failed, once.first_failed) << drives;
    EXPECT_EQ(pc.Read('C', "CHECKED.TXT"), once.bytes) << drives;
    DeleteFile("C:\\CHECKED.TXT");

    // Checked only after the close, as the generators check: error 29 there.
    TextWriter unchecked = RewriteText("C:\\CLOSED.TXT");
    for (const std::string& line : lines) WriteLine(unchecked, line);
    CloseText(unchecked);
    EXPECT_EQ(IoResult(), once.first_failed < 0 ? kDosOk : kDosWriteFault) << drives;
    EXPECT_EQ(pc.Read('C', "CLOSED.TXT"), once.bytes) << drives;
    EXPECT_EQ(DiskFree(3), static_cast<std::int32_t>(free - once.bytes.size())) << drives;
  }
}

// Runs `body` in a child process in which drive C: is a tmpfs of `size` (a mount namespace
// of its own, entered as root or through a user namespace) and returns what it reported;
// nothing when no such mount can be made here.
std::optional<std::string> OnSmallHostDisk(TempPc& pc, const char* size,
                                           const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return std::nullopt;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    auto write_text = [](const char* path, const std::string& text) {
      const int fd = open(path, O_WRONLY);
      const bool done =
          fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return done;
    };
    bool entered = unshare(CLONE_NEWNS) == 0;
    if (!entered && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      entered = write_text("/proc/self/setgroups", "deny") &&
                write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    const std::string options = std::string("size=") + size;
    if (!entered || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", pc.Folder('C').c_str(), "tmpfs", 0, options.c_str()) != 0) {
      _exit(77);
    }
    pc.Start();
    const std::string text = body();
    const bool sent =
        write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(sent ? 0 : 1);
  }
  close(report[1]);
  std::string text;
  char chunk[256];
  for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  close(report[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

TEST(TextFileTest, AFullHostDiskCutsTheSameByteAsWritingEachLineAtOnce) {
  TempPc pc("C");
  const std::vector<std::string> lines = SomeLines(600);  // about 31 KB
  const std::optional<std::string> report = OnSmallHostDisk(pc, "16k", [&] {
    TextWriter writer = RewriteText("C:\\HELD.TXT");
    for (const std::string& line : lines) WriteLine(writer, line);
    CloseText(writer);
    const int error = IoResult();
    const std::string held = pc.Read('C', "HELD.TXT");
    DeleteFile("C:\\HELD.TXT");
    const AtOnce once = WriteEachLineAtOnce(pc, lines);
    return "error " + std::to_string(error) + ", " + std::to_string(held.size()) + " bytes, " +
           (held == once.bytes ? "as" : "unlike") + " at once (" +
           std::to_string(once.bytes.size()) + " bytes, line " + std::to_string(once.first_failed) +
           " short)";
  });
  if (!report) GTEST_SKIP() << "no tmpfs can be mounted here (needs root or user namespaces)";
  EXPECT_EQ(*report, "error 29, 16384 bytes, as at once (16384 bytes, line 287 short)");
}

}  // namespace
}  // namespace telkaro
