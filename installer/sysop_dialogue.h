// Phases 4-6: the sysop's account and the name of the BBS (repeated until acceptable),
// the line count, the BBS hard disks, guests and new users; the first generators; the
// line list with default parameters and the serial and modem parameters of every line.
#pragma once

#include <string>
#include <string_view>

#include "rundata/install_settings.h"
#include "rundata/line_list.h"

namespace telkaro {

// User names the sysop may not take (compared upper-cased, for equality).
bool IsForbiddenUserName(std::string_view user_name);

// The line count answer as a number 1..99 (invalid or too small gives 1).
int ClampedLineCount(std::string_view answer);

// An answer that does not begin with N or n means yes.
bool AnswerMeansYes(std::string_view answer);

void AskSysopAccount(InstallSettings& settings);          // phase 4
void WriteFirstBatches(const InstallSettings& settings);  // phase 5
// Phase 6: fills `lines` with line 0 and LineCount lines, each asked in turn.
void AskLineParameters(const InstallSettings& settings, LineTable& lines);

}  // namespace telkaro
