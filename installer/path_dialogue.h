// Phase 1: the path and drive dialogue. Finds the packers, proposes and asks the BBS
// directory, checks its free space, asks the RAM-drive and packer paths, then creates the
// BBS directory and makes it the current directory.
#pragma once

#include <string>
#include <string_view>

#include "rundata/install_settings.h"

namespace telkaro {

// The maker's BBS telephone number of the packer warning; short enough that its line
// stays within 79 columns (a full row would wrap and add an empty one).
inline constexpr std::string_view kMakerBoxPhone = "0421/5550173";

// The least free space the BBS drive must have.
inline constexpr long long kMinBoxDriveFree = 5000000;

// The directory part of the program's own path without one trailing backslash
// (A:\TELKARO.EXE gives A:, C:\QUVIX\TELKARO.EXE gives C:\QUVIX).
std::string ProgramDirectory(std::string_view program_path);

void RunPathDialogue(InstallSettings& settings);

}  // namespace telkaro
