// Starting and stopping the DOS file services of the host platform. Internal to
// platform/ (and the test fixture).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro {

// Drives up, current drive and directory set from `start_directory` (DOS form), no open
// files, no searches, no pending error. False with a message when a folder is missing or
// the start directory does not exist.
bool StartFileServices(const std::vector<DriveMapping>& drives, std::string_view start_directory,
                       std::string& error);
// Closes every open file and ends every search. Safe to call more than once.
void StopFileServices();
// Forgets what the program knew of the host folders (listings, measured bytes): after a
// child program ran, or after a test changed the folders behind the program's back.
void ForgetHostState();
// Ends every directory search (dos_find.cpp).
void EndAllSearches();

}  // namespace telkaro
