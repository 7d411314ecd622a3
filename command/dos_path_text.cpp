// The path text parts of the host tools (see dos_path_text.h).
#include "command/dos_path_text.h"

#include "platform/files/dos_names.h"

namespace telkaro::tools {
namespace {

std::size_t LastSeparator(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  if (slash != std::string_view::npos) return slash + 1;
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

}  // namespace

std::string DirectoryPart(std::string_view path) {
  return std::string(path.substr(0, LastSeparator(path)));
}

std::string NamePart(std::string_view path) {
  return std::string(path.substr(LastSeparator(path)));
}

std::string ExtensionOf(std::string_view path) {
  std::string name = NamePart(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return UpcasedGerman(name.substr(dot + 1));
}

std::string WithoutExtension(std::string_view path) {
  std::size_t start = LastSeparator(path);
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string(path);
  return std::string(path.substr(0, dot));
}

}  // namespace telkaro::tools
