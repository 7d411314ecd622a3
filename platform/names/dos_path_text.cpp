// DOS path text: drives, parts, folding, absolute and canonical paths.
#include "platform/names/dos_path_text.h"

#include <algorithm>

#include "platform/names/dos_names.h"

namespace telkaro {

int DriveNumber(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  return 0;
}

char DriveLetter(int drive) {
  return static_cast<char>('A' + drive - 1);
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

int DriveOfPath(std::string_view path) {
  return HasDrive(path) ? DriveNumber(path[0]) : 0;
}

std::size_t LastPartStart(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  if (slash != std::string_view::npos) return slash + 1;
  return HasDrive(path) ? 2 : 0;
}

bool HasEmptyLastPart(std::string_view path) {
  return LastPartStart(path) == path.size() || (path.size() == 2 && HasDrive(path));
}

std::size_t LastPartStartAfterAnyColon(std::string_view path) {
  const std::size_t end = path.find_last_of("\\:");
  return end == std::string_view::npos ? 0 : end + 1;
}

std::string DirectoryPart(std::string_view path) {
  return std::string(path.substr(0, LastPartStart(path)));
}

std::string NamePart(std::string_view path) {
  return std::string(path.substr(LastPartStart(path)));
}

std::string ExtensionOf(std::string_view path) {
  const std::string_view name = path.substr(LastPartStart(path));
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return UpcasedGerman(name.substr(dot + 1));
}

std::string WithoutExtension(std::string_view path) {
  const std::size_t start = LastPartStart(path);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::vector<std::string_view> DosPathComponents(std::string_view text) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\\', start), text.size());
    if (end > start) components.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

bool FoldDotComponent(std::string_view component, std::vector<std::string>& components) {
  if (component == ".") return true;
  if (component != "..") return false;
  if (!components.empty()) components.pop_back();
  return true;
}

std::string FoldedPath(std::string_view path) {
  std::string folded;
  if (HasDrive(path)) {
    folded = path.substr(0, 2);
    path.remove_prefix(2);
  }
  if (!path.empty() && path.front() == '\\') folded += '\\';
  std::vector<std::string> kept;
  for (const std::string_view component : DosPathComponents(path)) {
    if (!FoldDotComponent(component, kept)) kept.emplace_back(component);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) folded += '\\';
    folded += kept[i];
  }
  return folded;
}

std::string AbsoluteDosPath(std::string_view path, std::string_view current_directory) {
  if (HasDrive(path)) return std::string(path);
  if (!path.empty() && path.front() == '\\') {
    return std::string(current_directory.substr(0, 2)) + std::string(path);
  }
  std::string absolute(current_directory);
  if (absolute.empty() || absolute.back() != '\\') absolute += '\\';
  return absolute + std::string(path);
}

std::string CanonicalDosPath(std::string_view path, std::string_view current_directory) {
  const std::string text = UpcasedGerman(path);
  if (!HasDrive(text)) return FoldedPath(AbsoluteDosPath(text, current_directory));
  const std::string_view rest = std::string_view(text).substr(2);
  if (!rest.empty() && rest.front() == '\\') return FoldedPath(text);
  if (text.compare(0, 2, current_directory.substr(0, 2)) != 0) return text;
  return FoldedPath(std::string(current_directory) + "\\" + std::string(rest));
}

}  // namespace telkaro
