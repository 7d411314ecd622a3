// Phase 3: the machine's AUTOEXEC.BAT is rewritten so that the BBS environment variables
// and the packer directories are set at every start. The old file is kept as
// AUTOEXEC.ALT, a copy of the new one as AUTOEXEC.BOX, and AUTOEXEC.TXT (the lines every
// computer of the BBS needs) is written into the BBS directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rundata/install_settings.h"

namespace telkaro {

// Failed passes on one directory (for example a write-protected start-up drive) before
// the user is told and asked for the directory again.
inline constexpr int kMaxFailedAutoexecPasses = 3;

// What becomes of one line of the old file: the line to write, or nothing when it is
// dropped (a line of an earlier installation, a blank line). Sets `path_line_seen` when the
// line is kept as a PATH line (the update's flag, not cleared between its passes: a later
// pass writes no new PATH line once any pass met one).
std::optional<std::string> CarriedOverLine(const InstallSettings& settings, const std::string& line,
                                           bool& path_line_seen);

// The PATH line written when the old file had none.
std::string NewPathLine(const InstallSettings& settings);

void UpdateAutoexec(InstallSettings& settings);

}  // namespace telkaro
