// The plan of a preview: what a real run would create, change and delete on each writable
// drive, short enough to read on one screen, and the unified diff of AUTOEXEC.BAT.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "preview/drive_changes.h"

namespace telkaro {

// A unified diff (three lines of context) of two code page 437 texts, shown in UTF-8 with
// CR LF line ends taken as line ends; "" when they are equal.
std::string UnifiedDiff(std::string_view old_text, std::string_view new_text,
                        const std::string& old_label, const std::string& new_label);

struct AutoexecDiff {
  char letter = 'C';
  std::size_t medium = 0;  // of the drive's set of media, counted from 0
  std::size_t media = 1;
  std::string old_text;  // code page 437; empty when there was none
  std::string new_text;
  bool existed_before = false;
  bool exists_after = false;
  bool too_large = false;  // one of them too large to be read for a diff
};

// Per drive: new folders with the number and bytes of their files; more than a few new or
// deleted files in one folder as one line with their number and bytes, fewer one by one;
// changed files with their old and new size; renames. Then each AUTOEXEC.BAT diff whole.
// `how_it_ended` ("exit status 3", "ended by SIGTERM") heads it; `cut_short` says that a
// signal ended the run, so the plan holds what it did until then.
std::string PlanText(const std::vector<DriveChanges>& changes,
                     const std::vector<AutoexecDiff>& autoexec, bool preview,
                     const std::string& how_it_ended, bool cut_short);

}  // namespace telkaro
