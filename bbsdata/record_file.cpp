// Block writes of binary records with the full disk reported as a write fault.
#include "bbsdata/record_file.h"

#include "platform/dos_error.h"

namespace telkaro {

bool WriteBlock(FileHandle file, const void* bytes, std::size_t count) {
  if (file == kNoFile) return false;
  if (WriteFile(file, bytes, count) == count) return true;
  SetIoError(kDosWriteFault);
  return false;
}

}  // namespace telkaro
