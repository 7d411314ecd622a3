// Writing blocks of binary records. A DOS block write that does not fit on the drive
// writes what fits without an error; here a short write counts as the write fault it is,
// so that the next StopOnIoError sees a full disk.
#pragma once

#include <cstddef>

#include "platform/files/dos_files.h"

namespace telkaro {

// Writes `count` bytes (WriteAllOrFault: they may be held and written with the next blocks);
// records error 29 (write fault) and returns false when fewer fit. Does nothing for
// kNoFile (the failed create is already pending).
bool WriteBlock(FileHandle file, const void* bytes, std::size_t count);

}  // namespace telkaro
