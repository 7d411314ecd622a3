// Phases 7-13: the directory tree of the BBS and the placement of the unpacked extras,
// the configuration files, the start hints, the menus, the chess game, tidying up and the
// closing messages before the reboot.
#pragma once

#include <string>
#include <vector>

namespace telkaro {

// The directories of the BBS tree below BoxPath, in creation order (no IBMDFUE in CD mode).
std::vector<std::string> BoxDirectories(bool cd_mode);

void CreateBoxTree();                 // phase 7
void WriteConfiguration();            // phase 8
void ShowStartHints();                // phase 9
void InstallMenus();                  // phase 10
void InstallChessGame();              // phase 11
void TidyUp();                        // phase 12
[[noreturn]] void FinishAndReboot();  // phase 13

}  // namespace telkaro
