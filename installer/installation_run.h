// The installation run as a whole: start-up, the thirteen phases in their fixed order and
// the reboot that ends a successful run.
#pragma once

#include <string_view>

#include "installer/install_run.h"
#include "rundata/install_settings.h"

namespace telkaro {

// The maker's notice of the title bar and of the AUTOEXEC.BAT echo line (at most 29
// characters, so the title stays on row 1).
inline constexpr std::string_view kMakerNotice = "(c) Telkaro-Projekt 2026";

// The start parameter that INSTALL.BAT passes; the all-lower-case form is refused.
bool IsBatchParameter(std::string_view parameter);

// The start of the run: the default open mode, the guest password setting, the check of
// the start parameter, CD mode from the area list, the screen frame and the warnings.
// Ends the run (exit 0) when not started with BATCH.
void StartUp(InstallSettings& settings);

// The whole run on `run`: StartUp, phases 1-13, reboot. Never returns.
[[noreturn]] void RunInstallation(InstallRun& run);

}  // namespace telkaro
