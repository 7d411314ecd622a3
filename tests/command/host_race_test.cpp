// A race against the host file layer, as a process: the command interpreter copies onto a
// file it has listed, and while strace holds the open of that file back, its folder is
// swapped for a symlink out of the drive. The open must not follow it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/temp_pc.h"
#include "tests/support/tool_run.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

bool StraceUsable() {
  const ToolResult probe = RunTool("/bin/sh", {"-c", "strace -qq -o /dev/null true"}, {}, "/");
  return probe.status == 0;
}

// The syscall that opens `name` in an strace log and its number among the calls of that
// name (1 for the first), or {"", 0}.
std::pair<std::string, int> OpenCallOf(const std::string& log, const std::string& name) {
  std::map<std::string, int> counts;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::string call = line.substr(0, line.find('('));
    const int number = ++counts[call];
    if (line.find(name) != std::string::npos) return {call, number};
  }
  return {"", 0};
}

TEST(HostRace, FolderSwappedForASymlinkWhileAnOpenIsHeldBack) {
  if (!StraceUsable()) GTEST_SKIP() << "strace cannot trace here";
  TempPc pc("C");
  const fs::path outside = pc.Folder('C').parent_path() / "outside";
  pc.Write('C', "../outside/DEST.TXT", "victim");
  pc.Write('C', "SRC.TXT", "copied");
  pc.Write('C', "BOX/DEST.TXT", "old");
  const std::string command = "/C COPY C:\\SRC.TXT C:\\BOX\\DEST.TXT";
  const std::map<std::string, std::string> environment = {
      {"TELKARO_DRIVES", pc.config().drive_map_text},
      {"TELKARO_DOSDIR", "C:\\"},
      {"ASAN_OPTIONS", "detect_leaks=0"}};  // LeakSanitizer cannot run under ptrace

  // Which open reaches BOX\DEST.TXT: found in a traced run without the swap.
  const fs::path log = pc.Folder('C').parent_path() / "trace.log";
  ToolResult reference = RunTool("/bin/sh",
                                 {"-c", "exec strace \"$@\"", "strace", "-qq", "-o", log.string(),
                                  "-e", "trace=openat,openat2", TELKARO_COMMAND_PROGRAM, command},
                                 environment, pc.Folder('C'));
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  const auto [call, number] = OpenCallOf(ReadHostFile(log), "DEST.TXT");
  ASSERT_GT(number, 0) << ReadHostFile(log);
  pc.Write('C', "BOX/DEST.TXT", "old");

  // The same run with that open held back for 5 s; once the program has stood still in it
  // for a while (30 looks 20 ms apart), BOX becomes a symlink to the outside folder.
  const std::string script =
      "strace -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
      ":delay_enter=5000000:when=" + std::to_string(number) +
      " \"$PROGRAM\" \"$COMMAND\" &\n"
      "tracer=$!\n"
      "still=0\n"
      "while kill -0 $tracer 2>/dev/null; do\n"
      "  read -r traced rest < /proc/$tracer/task/$tracer/children 2>/dev/null\n"
      "  state=\n"
      "  [ -n \"$traced\" ] && read -r pid comm state rest < /proc/$traced/stat 2>/dev/null\n"
      "  case $state in t|T) still=$((still + 1)) ;; *) still=0 ;; esac\n"
      "  if [ $still -ge 30 ]; then\n"
      "    mv BOX box.old && ln -s \"$OUTSIDE\" BOX\n"
      "    wait $tracer\n"
      "    exit $?\n"
      "  fi\n"
      "  sleep 0.02\n"
      "done\n"
      "exit 99\n";
  std::map<std::string, std::string> raced = environment;
  raced["PROGRAM"] = TELKARO_COMMAND_PROGRAM;
  raced["COMMAND"] = command;
  raced["OUTSIDE"] = outside.string();
  const ToolResult result = RunTool("/bin/bash", {"-c", script}, raced, pc.Folder('C'));
  ASSERT_NE(result.status, 99) << "the held-back open was never seen: " << result.err;
  EXPECT_TRUE(fs::is_symlink(pc.Folder('C') / "BOX")) << result.out << result.err;
  EXPECT_EQ(ReadHostFile(outside / "DEST.TXT"), "victim") << result.out << result.err;
  EXPECT_NE(result.status, 0) << result.out;  // the copy fails instead
  EXPECT_EQ(ReadHostFile(pc.Folder('C') / "box.old/DEST.TXT"), "old");
}

}  // namespace
}  // namespace telkaro::test
