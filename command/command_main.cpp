// telkaro-command: the host command interpreter that the installer starts (as COMSPEC)
// for its child programs, with the DOS command line as one argument, e.g.
//   telkaro-command "/C QVX325_1.EXE -o >NUL"
// in the host folder of the current DOS directory, with TELKARO_DRIVES and TELKARO_DOSDIR
// set. Exit status: 0 done, 1 the command failed or was refused, 2 bad use or the
// platform could not start.
#include <cstdio>
#include <exception>
#include <string>

#include "command/command_runner.h"
#include "command/tool_output.h"
#include "platform/files/tool_platform.h"
#include "platform/names/cp437.h"

int main(int argc, char** argv) {
  using namespace telkaro;
  std::string line;
  // The installer passes the command line as UTF-8; DOS texts are code page 437.
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + Cp437(argv[i]);
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.size() < start + 2 || line[start] != '/' ||
      (line[start + 1] != 'C' && line[start + 1] != 'c')) {
    std::fprintf(stderr,
                 "telkaro-command: only \"/C COMMAND\" is supported (there is no interactive "
                 "shell), e.g. telkaro-command \"/C MEN.BAT\"\n");
    return 2;
  }
  std::string error;
  FileServices files;
  if (!StartToolPlatform(files, error)) {
    std::fprintf(stderr, "telkaro-command: %s\n", error.c_str());
    return 2;
  }
  int status = 1;
  try {
    bool echo_on = true;
    status = tools::RunCommandText(line.substr(start + 2), false, echo_on).status;
  } catch (const std::exception& failure) {
    tools::Complain(std::string("internal error: ") + failure.what());
    status = 1;
  }
  return status;
}
