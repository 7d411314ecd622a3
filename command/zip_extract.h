// Extraction of ZIP archives into the current DOS directory, shared by the self-extracting
// archive parts and the unzip stand-in.
//
// Every member name is checked before anything is written: a name that is absolute
// ("/etc/x", "\X"), carries a drive or device ("C:\X", "NUL"), climbs with ".." or is not
// made of valid 8.3 components makes the whole archive refused, so a hostile archive
// writes nothing at all. Accepted names are DOS paths below the current directory,
// resolved by the platform; subdirectories are created as needed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dos_files.h"

namespace telkaro::tools {

struct ExtractRequest {
  std::string archive;                // DOS path of the archive
  std::vector<std::string> members;   // names or masks to extract; empty = every member
  bool overwrite = false;             // -o: replace existing files without asking
  FileHandle open_archive = kNoFile;  // the archive already open, or kNoFile; it is closed
};

// The DOS path (backslashes, upper case, relative to the current directory) a ZIP member
// name stands for, or "" with `reason` set when the name is refused. A trailing separator
// marks a directory entry; `is_directory` tells.
std::string SafeMemberPath(std::string_view zip_name, bool& is_directory, std::string& reason);

// Extracts; returns the exit status: 0 when every requested member was written, 1 when the
// archive was refused or anything failed (each failure is reported on standard error).
int ExtractZip(const ExtractRequest& request);

}  // namespace telkaro::tools
