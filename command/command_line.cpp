// Splitting a DOS command line (see command_line.h).
#include "command/command_line.h"

#include "platform/names/dos_names.h"

namespace telkaro::tools {
namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

bool ParseCommandLine(std::string_view text, CommandLine& command, std::string& error) {
  command = {};
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c == '>') {
      if (i + 1 < text.size() && text[i + 1] == '>') {
        error = "appending redirection (>>) is not supported; only >NUL is";
        return false;
      }
      ++i;
      while (i < text.size() && IsBlank(text[i])) ++i;
      std::size_t start = i;
      while (i < text.size() && !IsBlank(text[i]) && text[i] != '>' && text[i] != '<' &&
             text[i] != '|') {
        ++i;
      }
      std::string target = UpcasedGerman(text.substr(start, i - start));
      if (target != "NUL" && target != "NUL:") {
        error = "redirection to \"" + std::string(text.substr(start, i - start)) +
                "\" is not supported; only >NUL is";
        return false;
      }
      command.output_to_nul = true;
    } else if (c == '<' || c == '|') {
      error = std::string(c == '<' ? "input redirection (<) is" : "pipes (|) are") +
              " not supported; only >NUL is";
      return false;
    } else {
      std::size_t start = i;
      while (i < text.size() && !IsBlank(text[i]) && text[i] != '>' && text[i] != '<' &&
             text[i] != '|') {
        ++i;
      }
      command.words.emplace_back(text.substr(start, i - start));
    }
  }
  return true;
}

}  // namespace telkaro::tools
