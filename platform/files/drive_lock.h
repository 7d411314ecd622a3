// One installer run at a time on a drive folder: a run holds a lock on the host folder of
// each writable drive for as long as it lives, so that a second run on the same folders
// cannot interleave its file work with the first one's.
#pragma once

#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro {

// Takes an exclusive lock (flock) on the folder of every writable drive, without waiting.
// False with a message naming the drive and the run that holds it when another process
// has one. A folder on which the host cannot lock at all is used unlocked. The locks end
// with the process (also when it is killed) and are not passed on to child programs.
bool LockDriveFolders(const std::vector<DriveMapping>& drives, std::string& error);

}  // namespace telkaro
