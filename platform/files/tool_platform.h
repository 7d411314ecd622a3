// Start-up of the project's host tools that run as the installer's child programs
// (command/): the DOS file services on the drives the installer passes on, and nothing of
// the console, keyboard, clock or child processes, so that a tool links and loads only
// the file services.
#pragma once

#include <string>

#include "platform/files/file_services.h"

namespace telkaro {

// The drives from TELKARO_DRIVES and the current DOS directory from TELKARO_DOSDIR (or,
// unset, the DOS form of the current folder), `files` started on them, and a
// TELKARO_CLOCK checked; a Control-C ends the tool with 130 and a hang-up with 4, as they
// end the installer; the medium in each drive with a set is noted on standard output.
// False with a message for standard error when the platform cannot start (the tool exits
// 2). The tool's end is the end of `files`.
bool StartToolPlatform(FileServices& files, std::string& error);

}  // namespace telkaro
