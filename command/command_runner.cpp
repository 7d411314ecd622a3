// Command dispatch of the host command interpreter (see command_runner.h).
#include "command/command_runner.h"

#include <array>

#include "command/builtin_commands.h"
#include "command/command_line.h"
#include "command/menu_converter.h"
#include "command/path_kind.h"
#include "command/program_kind.h"
#include "command/tool_output.h"
#include "command/zip_extract.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"

namespace telkaro::tools {
namespace {

bool IsFile(const std::string& path) {
  return KindOfPath(path) == PathKind::kFile;
}

// The DOS path of the program a command word names, or "" when there is none. A name
// with an extension must name a .COM, .EXE or .BAT file.
std::string FindProgram(const std::string& word, std::string& problem) {
  if (HasWildcards(word)) {
    problem = "wildcards in a program name";
    return {};
  }
  std::string extension = ExtensionOf(word);
  if (!extension.empty()) {
    if (extension != "COM" && extension != "EXE" && extension != "BAT") {
      problem = "not a program (.COM, .EXE or .BAT)";
      return {};
    }
    if (IsFile(word)) return word;
    problem = "not found";
    return {};
  }
  constexpr std::array<std::string_view, 3> kExtensions = {".COM", ".EXE", ".BAT"};
  for (std::string_view candidate_extension : kExtensions) {
    std::string candidate = word + std::string(candidate_extension);
    if (IsFile(candidate)) return candidate;
  }
  problem = "not found";
  return {};
}

// `archive` is the program file, open; it is closed.
int RunSelfExtracting(const std::string& program, const std::vector<std::string>& arguments,
                      FileHandle archive) {
  ExtractRequest request;
  request.archive = program;
  for (const std::string& argument : arguments) {
    std::string upper = UpcasedGerman(argument);
    if (upper == "-O" || upper == "/O") {
      request.overwrite = true;
    } else {
      if (archive != kNoFile) CloseFile(archive);
      ClearIoError();
      Complain(NamePart(program) + ": unknown argument " + argument + " (only -o is known)");
      return 1;
    }
  }
  request.open_archive = archive;
  Say(UpcasedGerman(NamePart(program)) + ": self-extracting archive, unpacking into " +
      CurrentDirectory());
  return ExtractZip(request);
}

int RunUnzip(const std::string& program, const std::vector<std::string>& arguments) {
  ExtractRequest request;
  for (const std::string& argument : arguments) {
    std::string upper = UpcasedGerman(argument);
    if (upper == "-O" || upper == "/O") {
      request.overwrite = true;
    } else if (argument[0] == '-' || argument[0] == '/') {
      Complain(NamePart(program) + ": unknown option " + argument + " (only -o is known)");
      return 1;
    } else if (request.archive.empty()) {
      request.archive = ExtensionOf(argument).empty() ? argument + ".ZIP" : argument;
    } else {
      request.members.push_back(argument);
    }
  }
  if (request.archive.empty()) {
    Complain(NamePart(program) + ": usage: PKUNZIP [-o] ARCHIVE[.ZIP] [FILE...]");
    return 1;
  }
  if (!IsFile(request.archive)) {
    Complain(NamePart(program) + ": " + request.archive + " not found");
    return 1;
  }
  Say("Extracting from " + UpcasedGerman(request.archive) + " into " + CurrentDirectory());
  return ExtractZip(request);
}

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         bool in_batch) {
  if (ExtensionOf(program) == "BAT") {
    if (in_batch) {
      Complain("starting a batch file from a batch file (" + program + ") is not supported");
      return {1, true};
    }
    std::vector<std::string> parameters = {program};
    parameters.insert(parameters.end(), arguments.begin(), arguments.end());
    return {RunBatchFile(program, parameters), false};
  }
  std::string text;
  FileHandle archive = kNoFile;
  switch (RecogniseProgram(program, text, &archive)) {
    case ProgramKind::kSelfExtractingZip:
      return {RunSelfExtracting(program, arguments, archive), false};
    case ProgramKind::kUnzipStandIn:
      return {RunUnzip(program, arguments), false};
    case ProgramKind::kMenuConverterStandIn:
      return {RunMenuConverter(arguments), false};
    case ProgramKind::kProgramStandIn: {
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Say(line);
        start = end + 1;
      }
      return {0, false};
    }
    case ProgramKind::kUnreadable:
      Complain("cannot read " + program);
      return {1, true};
    case ProgramKind::kDosMachineCode:
      break;
  }
  Complain(program +
           " is a DOS program that the host cannot run (only ZIP archives and the "
           "stand-ins of the demo distribution run here)");
  return {1, true};
}

}  // namespace

CommandResult RunCommandText(std::string_view text, bool in_batch, bool& echo_on) {
  CommandLine command;
  std::string error;
  if (!ParseCommandLine(text, command, error)) {
    Complain(error);
    return {1, true};
  }
  if (command.words.empty()) return {};
  bool outer_to_nul = OutputToNul();
  if (command.output_to_nul) SetOutputToNul(true);
  CommandResult result;
  const std::string& word = command.words.front();
  std::vector<std::string> arguments(command.words.begin() + 1, command.words.end());
  if (IsBuiltinCommand(word)) {
    result.status = RunBuiltinCommand(command.words, echo_on);
  } else {
    std::string problem;
    std::string program = FindProgram(word, problem);
    if (program.empty()) {
      Complain("bad command or file name: " + word + " (" + problem +
               "; the host interpreter runs COPY, DEL, ECHO, REM and programs)");
      result = {1, true};
    } else {
      result = RunProgram(program, arguments, in_batch);
    }
  }
  SetOutputToNul(outer_to_nul);
  return result;
}

}  // namespace telkaro::tools
