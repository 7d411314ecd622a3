// Batch files in the host command interpreter: the lines of the generated menu batch and
// others like it. Supported per line: a leading "@" (the line is not echoed), labels
// (":NAME", skipped), REM, the parameters %0-%9 and "%%", and every command that
// RunCommandText runs. A line that cannot be run at all stops the batch; a command that
// runs but fails is reported and the batch goes on, as on DOS.
#include <string>
#include <vector>

#include "command/command_runner.h"
#include "command/tool_output.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file.h"
#include "platform/names/dos_names.h"

namespace telkaro::tools {
namespace {

std::string WithParameters(const std::string& line, const std::vector<std::string>& parameters) {
  std::string result;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size()) {
      char next = line[i + 1];
      if (next == '%') {
        result += '%';
        ++i;
        continue;
      }
      if (next >= '0' && next <= '9') {
        std::size_t index = static_cast<std::size_t>(next - '0');
        if (index < parameters.size()) result += parameters[index];
        ++i;
        continue;
      }
    }
    result += line[i];
  }
  return result;
}

std::string FirstWord(const std::string& line) {
  std::size_t end = line.find_first_of(" \t");
  return UpcasedGerman(line.substr(0, end));
}

}  // namespace

int RunBatchFile(const std::string& path, const std::vector<std::string>& parameters) {
  TextReader reader = ResetText(path);
  if (reader.file == kNoFile) {
    Complain("cannot open batch file " + path + ": " + DosErrorText(IoResult()));
    return 1;
  }
  bool echo_on = true;
  int status = 0;
  int number = 0;
  std::string line;
  while (ReadLine(reader, line)) {
    ++number;
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    bool quiet = false;
    if (line[0] == '@') {
      quiet = true;
      std::size_t next = line.find_first_not_of(" \t", 1);
      line.erase(0, next == std::string::npos ? line.size() : next);
    }
    if (line.empty() || line[0] == ':') continue;
    line = WithParameters(line, parameters);
    if (echo_on && !quiet) Say(CurrentDirectory() + ">" + line);
    if (FirstWord(line) == "REM") continue;
    CommandResult result = RunCommandText(line, true, echo_on);
    if (result.status != 0) status = 1;
    if (result.refused) {
      Complain("batch file " + path + " stopped at line " + std::to_string(number));
      CloseText(reader);
      ClearIoError();
      return 1;
    }
  }
  CloseText(reader);
  if (int code = IoResult(); code != 0) {
    Complain("reading batch file " + path + " failed: " + DosErrorText(code));
    return 1;
  }
  return status;
}

}  // namespace telkaro::tools
