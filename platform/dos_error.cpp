// The pending DOS error code of the run: the first failure since the last check.
#include "platform/dos_error.h"

namespace telkaro {

namespace {
int pending_error = kDosOk;
}  // namespace

int IoResult() {
  const int code = pending_error;
  pending_error = kDosOk;
  return code;
}

int PendingIoError() {
  return pending_error;
}

void SetIoError(int code) {
  if (code != kDosOk && pending_error == kDosOk) pending_error = code;
}

void ClearIoError() {
  pending_error = kDosOk;
}

}  // namespace telkaro
