// The pending DOS error code of the run: the first failure since the last check, in the
// PendingError record in use. Its hook runs before the code is read or changed.
#include "platform/files/dos_error.h"

namespace telkaro {

namespace {

PendingError own_record;
PendingError* in_use = &own_record;

PendingError& Used() {
  if (in_use->before_use != nullptr) in_use->before_use();
  return *in_use;
}

}  // namespace

PendingError* UsePendingError(PendingError* record) {
  PendingError* const previous = in_use == &own_record ? nullptr : in_use;
  in_use = record == nullptr ? &own_record : record;
  return previous;
}

int IoResult() {
  PendingError& pending = Used();
  const int code = pending.code;
  pending.code = kDosOk;
  return code;
}

int PendingIoError() {
  return Used().code;
}

void SetIoError(int code) {
  PendingError& pending = Used();
  if (code != kDosOk && pending.code == kDosOk) pending.code = code;
}

void ClearIoError() {
  Used().code = kDosOk;
}

}  // namespace telkaro
