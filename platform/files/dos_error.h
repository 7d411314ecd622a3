// The pending DOS error code.
//
// Every platform file operation that fails records a DOS error code here instead of
// throwing or returning a status object. The code stays pending until a check reads it:
// IoResult() returns it and clears it, exactly as the installer's callers expect from DOS.
// While an error is pending, a later failure does not replace it (the first cause wins).
//
// The code lives in a PendingError record that its owner (the file services' record,
// file_services.h) puts in use; the file services hook their held write bytes onto it, so
// that a full disk found when those are written is pending before anything reads or changes
// the code.
#pragma once

namespace telkaro {

enum DosErrorCode : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
  kDosInvalidDrive = 15,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,
  kDosSeekError = 25,
  kDosWriteFault = 29,  // also: disk full on a text write
  kDosReadFault = 30,
};

struct PendingError {
  int code = kDosOk;               // the first failure since the last check
  void (*before_use)() = nullptr;  // called before the code is read or changed
};
// The functions below use `record` from now on (nullptr: a record of their own); returns the
// record used before.
PendingError* UsePendingError(PendingError* record);

// Reads and clears the pending error; 0 when none is pending.
int IoResult();
// Reads without clearing.
int PendingIoError();
// Records an error unless one is pending already. A code of 0 is ignored.
void SetIoError(int code);
// Drops the pending error, for a failure the caller has handled or may ignore.
void ClearIoError();

// Sets the pending error aside for the guard's life, so that the operations in its scope
// see and report only their own errors. At its end the error set aside is pending again,
// ahead of one raised in the scope (the first cause wins); a scope whose own errors are no
// concern of the caller ends with ClearIoError().
class KeepPendingError {
 public:
  KeepPendingError() : kept_(IoResult()) {}
  ~KeepPendingError() {
    const int own = IoResult();
    SetIoError(kept_);
    SetIoError(own);
  }
  KeepPendingError(const KeepPendingError&) = delete;
  KeepPendingError& operator=(const KeepPendingError&) = delete;

 private:
  int kept_;
};

}  // namespace telkaro
