// Standard output and standard error of the host tools (see tool_output.h).
#include "command/tool_output.h"

#include <cstdio>
#include <string>

#include "platform/names/cp437.h"

namespace telkaro::tools {
namespace {
bool output_to_nul = false;
std::string tool_name = "telkaro-command";

void WriteLineTo(std::FILE* stream, std::string_view cp437_line) {
  std::string text = Utf8OfCp437(cp437_line, true);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}
}  // namespace

void SetOutputToNul(bool to_nul) {
  output_to_nul = to_nul;
}
bool OutputToNul() {
  return output_to_nul;
}
void SetToolName(std::string_view name) {
  tool_name = name;
}

void Say(std::string_view cp437_line) {
  if (!output_to_nul) WriteLineTo(stdout, cp437_line);
}

void Complain(std::string_view cp437_line) {
  WriteLineTo(stderr, tool_name + ": " + std::string(cp437_line));
}

std::string DosErrorText(int code) {
  const char* text = "DOS error";
  switch (code) {
    case 2:
      text = "file not found";
      break;
    case 3:
      text = "path not found";
      break;
    case 4:
      text = "too many open files";
      break;
    case 5:
      text = "access denied";
      break;
    case 15:
      text = "invalid drive";
      break;
    case 19:
      text = "disk write-protected";
      break;
    case 29:
      text = "write fault or disk full";
      break;
    case 30:
      text = "read fault";
      break;
    default:
      break;
  }
  return std::string(text) + " (" + std::to_string(code) + ")";
}

}  // namespace telkaro::tools
