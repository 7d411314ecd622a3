// Looking at the drives to propose the BBS drive, the RAM drive and the BBS hard disks.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

std::string ListLargeDrives();
std::string GuessRamDrive();
bool DriveWritable(int drive);  // 1 = A: … 26 = Z:
std::string ChooseBoxDrive(std::string_view proposed_path);

}  // namespace telkaro
