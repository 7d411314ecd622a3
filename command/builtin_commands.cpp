// COPY, DEL, ECHO and REM of the host command interpreter (see builtin_commands.h).
#include "command/builtin_commands.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "command/path_kind.h"
#include "command/tool_output.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"

namespace telkaro::tools {
namespace {

constexpr std::uint8_t kPlainFiles = kAttrReadOnly | kAttrArchive;

// The files a name or mask matches, as full DOS paths (directory part + found name). Only
// names and the directory bit are read, so the search asks the host for no size or time.
std::vector<std::string> MatchingFiles(const std::string& mask) {
  std::vector<std::string> files;
  std::string directory = DirectoryPart(mask);
  FindData found;
  for (bool more = FindFirst(mask, kPlainFiles | kFindNamesOnly, found); more;
       more = FindNext(found)) {
    if (!(found.attributes & kAttrDirectory)) files.push_back(directory + found.name);
  }
  ClearIoError();
  return files;
}

bool IsDirectory(const std::string& path) {
  if (HasEmptyLastPart(path) || path == "." || path == "..") return true;
  return KindOfPath(path) == PathKind::kDirectory;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  char last = directory.back();
  if (last == '\\' || last == ':') return directory + name;
  return directory + "\\" + name;
}

bool HasSwitchOrPlus(const std::vector<std::string>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i][0] == '/' || words[i].find('+') != std::string::npos) return true;
  }
  return false;
}

// Copies one file through the platform; a failure is reported and a partial copy removed.
bool CopyOne(const std::string& source, const std::string& dest) {
  ClearIoError();
  FileHandle in = OpenFile(source, kOpenReadOnly);
  if (in == kNoFile) {
    Complain("COPY: cannot open " + source + ": " + DosErrorText(IoResult()));
    return false;
  }
  if (IsSameHostFile(in, dest)) {
    Complain("File cannot be copied onto itself");
    CloseFile(in);
    ClearIoError();
    return false;
  }
  FileHandle out = CreateFile(dest);
  if (out == kNoFile) {
    Complain("COPY: cannot create " + dest + ": " + DosErrorText(IoResult()));
    CloseFile(in);
    return false;
  }
  // Not cleared: a page of it is touched only when a read fills it.
  constexpr std::size_t kBlock = 64 * 1024;
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBlock]);
  std::string failure;
  while (true) {
    std::size_t got = ReadFile(in, buffer.get(), kBlock);
    if (int code = IoResult(); code != 0) {
      failure = DosErrorText(code);
      break;
    }
    if (got == 0) break;
    if (WriteFile(out, buffer.get(), got) != got) {
      int code = IoResult();
      failure = code != 0 ? DosErrorText(code) : "disk full";
      break;
    }
  }
  CloseFile(in);
  CloseFile(out);
  if (int code = IoResult(); code != 0 && failure.empty()) failure = DosErrorText(code);
  if (!failure.empty()) {
    DeleteFile(dest);
    ClearIoError();
    Complain("COPY: copying " + source + " to " + dest + " failed: " + failure +
             "; the partial copy was removed");
    return false;
  }
  return true;
}

int RunCopy(const std::vector<std::string>& words) {
  if (words.size() < 2 || words.size() > 3 || HasSwitchOrPlus(words)) {
    Complain("COPY: only COPY SOURCE [DEST] is supported (no switches, no +)");
    return 1;
  }
  const std::string& source = words[1];
  std::string dest = words.size() == 3 ? words[2] : "";
  std::vector<std::string> sources = MatchingFiles(source);
  if (sources.empty()) {
    Complain("COPY: file not found - " + source);
    return 1;
  }
  bool into_directory = IsDirectory(dest);
  if (!into_directory && (sources.size() > 1 || HasWildcards(dest))) {
    Complain("COPY: several files cannot be copied onto the one file " + dest);
    return 1;
  }
  int copied = 0;
  for (const std::string& file : sources) {
    std::string target = into_directory ? JoinPath(dest, NamePart(file)) : dest;
    if (!CopyOne(file, target)) {
      Say("        " + std::to_string(copied) + " file(s) copied");
      return 1;
    }
    ++copied;
  }
  Say("        " + std::to_string(copied) + " file(s) copied");
  return 0;
}

int RunDel(const std::vector<std::string>& words) {
  if (words.size() != 2 || words[1][0] == '/') {
    Complain("DEL: only DEL NAME is supported (one name or mask, no switches)");
    return 1;
  }
  const std::string& mask = words[1];
  if (MatchesDosMask(NamePart(mask), "********.***") && HasWildcards(mask)) {
    Complain("DEL: " + mask + " would delete every file; refused (DOS would ask first)");
    return 1;
  }
  std::vector<std::string> files = MatchingFiles(mask);
  if (files.empty()) {
    Complain("DEL: file not found - " + mask);
    return 1;
  }
  int status = 0;
  for (const std::string& file : files) {
    if (!DeleteFile(file)) {
      Complain("DEL: cannot delete " + file + ": " + DosErrorText(IoResult()));
      status = 1;
    }
  }
  return status;
}

int RunEcho(const std::vector<std::string>& words, bool& echo_on) {
  if (words.size() == 1) {
    Say(echo_on ? "ECHO is on" : "ECHO is off");
    return 0;
  }
  std::string first = UpcasedGerman(words[1]);
  if (words.size() == 2 && (first == "OFF" || first == "ON")) {
    echo_on = first == "ON";
    return 0;
  }
  std::string text;
  for (std::size_t i = 1; i < words.size(); ++i) text += (i > 1 ? " " : "") + words[i];
  Say(text);
  return 0;
}

}  // namespace

bool IsBuiltinCommand(const std::string& word) {
  std::string upper = UpcasedGerman(word);
  return upper == "COPY" || upper == "DEL" || upper == "ECHO" || upper == "REM";
}

int RunBuiltinCommand(const std::vector<std::string>& words, bool& echo_on) {
  std::string command = UpcasedGerman(words[0]);
  if (command == "COPY") return RunCopy(words);
  if (command == "DEL") return RunDel(words);
  if (command == "ECHO") return RunEcho(words, echo_on);
  return 0;  // REM
}

}  // namespace telkaro::tools
