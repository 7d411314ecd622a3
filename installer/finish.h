// Phases 7-13: the directory tree of the BBS and the placement of the unpacked extras,
// the configuration files, the start hints, the menus, the chess game, tidying up and the
// closing messages before the reboot.
#pragma once

#include <string>
#include <vector>

#include "rundata/install_settings.h"
#include "rundata/line_list.h"

namespace telkaro {

// The directories of the BBS tree below BoxPath, in creation order (no IBMDFUE in CD mode).
std::vector<std::string> BoxDirectories(bool cd_mode);

void CreateBoxTree(const InstallSettings& settings);                               // phase 7
void WriteConfiguration(const InstallSettings& settings, const LineTable& lines);  // phase 8
void ShowStartHints();                                                             // phase 9
void InstallMenus(const InstallSettings& settings);                                // phase 10
void InstallChessGame(const InstallSettings& settings);                            // phase 11
void TidyUp(const InstallSettings& settings);                                      // phase 12
[[noreturn]] void FinishAndReboot(const InstallSettings& settings);                // phase 13

}  // namespace telkaro
