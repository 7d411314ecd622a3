// Recognising a program file by its content, as DOS does for .COM and .EXE files.
//
// The host cannot run DOS machine code. What it runs instead:
//   - a ZIP archive (it starts with a ZIP header): a self-extracting archive part;
//   - a stand-in: a small text file whose first line is the marker
//       TELKARO STAND-IN: <role>
//     with the role "unzip" (the unzip program), "menu converter" (VOVE) or "program"
//     (any other program of the demo distribution: running it shows its text); or the
//     same text behind the near jump (E9) of a stand-in that DOS can run, ending at a
//     zero byte.
// Anything else is refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/dos_files.h"

namespace telkaro::tools {

enum class ProgramKind {
  kSelfExtractingZip,
  kUnzipStandIn,
  kMenuConverterStandIn,
  kProgramStandIn,
  kDosMachineCode,  // an MZ executable or anything else: not runnable here
  kUnreadable,
};

constexpr std::string_view kStandInMarker = "TELKARO STAND-IN:";

// Looks at the start of the file. For a program stand-in, `text` receives the lines after
// the marker (what running it shows). For a ZIP archive, `archive` (when given) receives the
// file still open, so that the extraction need not open it again (the caller closes it);
// it is kNoFile otherwise.
ProgramKind RecogniseProgram(std::string_view dos_path, std::string& text,
                             FileHandle* archive = nullptr);

}  // namespace telkaro::tools
