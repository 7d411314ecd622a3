// Shared pieces of the text-file generators: paths in the BBS directory, the drive line
// and the writing of fixed lines.
#include "generators/generated_file.h"

#include "platform/names/cp437.h"

namespace telkaro {

std::string InBoxPath(const InstallSettings& settings, std::string_view name) {
  std::string path = settings.BoxPath;
  path += '\\';
  path += name;
  return path;
}

std::string BoxDriveLine(const InstallSettings& settings) {
  return settings.BoxPath.substr(0, 1) + ":";
}

void WriteFixedLines(TextWriter& out, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) WriteLine(out, Cp437(line));
}

void WriteFixedFile(std::string_view path, std::initializer_list<std::string_view> lines) {
  WriteCheckedFile(path, [&](TextWriter& out) { WriteFixedLines(out, lines); });
}

}  // namespace telkaro
