// The pending DOS error: the first cause wins, and KeepPendingError sets it aside for a scope.
#include "platform/files/dos_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace telkaro {
namespace {

TEST(PendingError, FirstCauseWinsUntilRead) {
  ClearIoError();
  SetIoError(kDosOk);
  EXPECT_EQ(PendingIoError(), kDosOk);
  SetIoError(kDosPathNotFound);
  SetIoError(kDosAccessDenied);
  EXPECT_EQ(PendingIoError(), kDosPathNotFound);
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  EXPECT_EQ(IoResult(), kDosOk);
  SetIoError(kDosWriteFault);
  ClearIoError();
  EXPECT_EQ(IoResult(), kDosOk);
}

TEST(KeepPendingError, TheScopeSeesOnlyItsOwnErrors) {
  struct Case {
    int before;    // pending when the guard starts
    int raised;    // raised inside its scope
    bool cleared;  // the scope ends with ClearIoError()
    int after;     // pending after the guard
  };
  const std::vector<Case> cases = {
      {.before = kDosOk, .raised = kDosOk, .cleared = false, .after = kDosOk},
      {.before = kDosOk, .raised = kDosFileNotFound, .cleared = false, .after = kDosFileNotFound},
      {.before = kDosOk, .raised = kDosFileNotFound, .cleared = true, .after = kDosOk},
      {.before = kDosAccessDenied, .raised = kDosOk, .cleared = false, .after = kDosAccessDenied},
      {.before = kDosAccessDenied,
       .raised = kDosFileNotFound,
       .cleared = false,
       .after = kDosAccessDenied},
      {.before = kDosAccessDenied,
       .raised = kDosFileNotFound,
       .cleared = true,
       .after = kDosAccessDenied},
  };
  for (const Case& c : cases) {
    ClearIoError();
    SetIoError(c.before);
    {
      const KeepPendingError keep;
      EXPECT_EQ(PendingIoError(), kDosOk) << c.before;
      SetIoError(c.raised);
      EXPECT_EQ(PendingIoError(), c.raised) << c.before;
      if (c.cleared) ClearIoError();
    }
    EXPECT_EQ(IoResult(), c.after) << c.before << " " << c.raised << " " << c.cleared;
  }
}

TEST(KeepPendingError, PutsTheErrorBackWhenTheScopeIsLeftByAnException) {
  ClearIoError();
  SetIoError(kDosAccessDenied);
  try {
    const KeepPendingError keep;
    SetIoError(kDosFileNotFound);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(IoResult(), kDosAccessDenied);
}

}  // namespace
}  // namespace telkaro
