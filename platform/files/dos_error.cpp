// The pending DOS error code of the run: the first failure since the last check.
//
// Bytes that WriteAllOrFault holds are written before the error is read or changed, so that a
// full disk found when they are written is pending as it would be after a write at once.
#include "platform/files/dos_error.h"

#include "platform/files/dos_files.h"

namespace telkaro {

namespace {
int pending_error = kDosOk;
}  // namespace

int IoResult() {
  WriteHeldBytes();
  const int code = pending_error;
  pending_error = kDosOk;
  return code;
}

int PendingIoError() {
  WriteHeldBytes();
  return pending_error;
}

void SetIoError(int code) {
  WriteHeldBytes();
  if (code != kDosOk && pending_error == kDosOk) pending_error = code;
}

void ClearIoError() {
  WriteHeldBytes();
  pending_error = kDosOk;
}

}  // namespace telkaro
