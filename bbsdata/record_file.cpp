// Block writes of binary records with the full disk reported as a write fault.
#include "bbsdata/record_file.h"

namespace telkaro {

bool WriteBlock(FileHandle file, const void* bytes, std::size_t count) {
  if (file == kNoFile) return false;
  return WriteAllOrFault(file, bytes, count);
}

}  // namespace telkaro
