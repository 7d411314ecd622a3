// Recognising programs by content (see program_kind.h).
#include "command/program_kind.h"

#include <array>

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"

namespace telkaro::tools {
namespace {

std::string Trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(start, end - start + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

ProgramKind RecogniseProgram(std::string_view dos_path, std::string& text, FileHandle* archive) {
  text.clear();
  if (archive != nullptr) *archive = kNoFile;
  FileHandle file = OpenFile(dos_path, kOpenReadOnly);
  if (file == kNoFile) {
    ClearIoError();
    return ProgramKind::kUnreadable;
  }
  std::array<char, 4096> head;  // only the bytes read are looked at
  std::size_t count = ReadFile(file, head.data(), head.size());
  std::string_view content(head.data(), count);
  const bool zip = content.starts_with(std::string_view("PK\x03\x04", 4)) ||
                   content.starts_with(std::string_view("PK\x05\x06", 4));
  if (zip && archive != nullptr) {
    if (IoResult() != 0) {
      CloseFile(file);
      ClearIoError();
      return ProgramKind::kUnreadable;
    }
    *archive = file;
    return ProgramKind::kSelfExtractingZip;
  }
  CloseFile(file);
  if (IoResult() != 0) return ProgramKind::kUnreadable;
  if (zip) return ProgramKind::kSelfExtractingZip;
  // The DOS form of a stand-in (distribution/demo-dos/stand_in.asm) jumps over the same text,
  // which ends at a zero byte.
  if (content.size() > 3 && static_cast<unsigned char>(content[0]) == 0xE9 &&
      content.substr(3).starts_with(kStandInMarker)) {
    content.remove_prefix(3);
    content = content.substr(0, content.find('\0'));
  }
  if (!content.starts_with(kStandInMarker)) return ProgramKind::kDosMachineCode;
  std::size_t line_end = content.find('\n');
  std::string role =
      Lower(Trimmed(content.substr(kStandInMarker.size(), line_end == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : line_end - kStandInMarker.size())));
  if (role == "unzip") return ProgramKind::kUnzipStandIn;
  if (role == "menu converter") return ProgramKind::kMenuConverterStandIn;
  if (role == "program") {
    if (line_end != std::string_view::npos) text = std::string(content.substr(line_end + 1));
    return ProgramKind::kProgramStandIn;
  }
  return ProgramKind::kDosMachineCode;
}

}  // namespace telkaro::tools
