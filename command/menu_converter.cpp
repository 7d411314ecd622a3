// The menu converter stand-in (see menu_converter.h).
#include "command/menu_converter.h"

#include "command/tool_output.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"

namespace telkaro::tools {
namespace {

bool FileThere(const std::string& path) {
  FileHandle file = OpenFile(path, kOpenReadOnly);
  if (file != kNoFile) CloseFile(file);
  ClearIoError();
  return file != kNoFile;
}

std::string ConvertedLine(const std::string& line) {
  std::string result;
  for (char c : line) {
    if (c == '\t') {
      do result += ' ';
      while (result.size() % 8 != 0);
    } else {
      result += c;
    }
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

}  // namespace

int RunMenuConverter(const std::vector<std::string>& arguments) {
  std::string source;
  std::string options;
  for (const std::string& argument : arguments) {
    std::string word = UpcasedGerman(argument);
    if (word.size() == 2 && (word[0] == '-' || word[0] == '/')) word.erase(0, 1);
    if (word == "N" || word == "O" || word == "F") {
      options += (options.empty() ? "" : " ") + std::string(1, static_cast<char>(word[0] + 32));
    } else if (source.empty() && word[0] != '-' && word[0] != '/') {
      source = argument;
    } else {
      Complain("VOVE: unknown option " + argument + " (n, o and f are known)");
      return 1;
    }
  }
  if (source.empty()) {
    Complain("VOVE: no menu source named (VOVE NAME.ME [n] [o] [f])");
    return 1;
  }
  std::string extension = ExtensionOf(source);
  if (extension.empty()) {
    std::string stem = source;
    source = stem + ".ME";
    if (!FileThere(source)) source = stem + ".TX";
  } else if (extension != "ME" && extension != "TX") {
    Complain("VOVE: " + source + " is neither a menu source (.ME) nor a text (.TX)");
    return 1;
  }
  // The source is opened once: it is there when it opens.
  TextReader reader = ResetText(source);
  if (reader.file == kNoFile) {
    ClearIoError();
    Complain("VOVE: " + source + " not found");
    return 1;
  }
  std::string target = WithoutExtension(source) + ".NEU";

  TextWriter writer = RewriteText(target);
  if (writer.file == kNoFile) {
    Complain("VOVE: cannot create " + target + ": " + DosErrorText(IoResult()));
    CloseText(reader);
    return 1;
  }
  WriteLine(writer, ";VOVE demo conversion of " + UpcasedGerman(NamePart(source)) +
                        ", options: " + (options.empty() ? "none" : options));
  std::string line;
  int lines = 0;
  while (ReadLine(reader, line)) {
    if (!line.empty() && line[0] == ';') continue;
    WriteLine(writer, ConvertedLine(line));
    ++lines;
  }
  CloseText(reader);
  CloseText(writer);
  if (int code = IoResult(); code != 0) {
    DeleteFile(target);
    ClearIoError();
    Complain("VOVE: converting " + source + " failed: " + DosErrorText(code) + "; " + target +
             " was removed");
    return 1;
  }
  Say("VOVE: " + UpcasedGerman(NamePart(source)) + " -> " + UpcasedGerman(NamePart(target)) + ", " +
      std::to_string(lines) + " lines");
  return 0;
}

}  // namespace telkaro::tools
