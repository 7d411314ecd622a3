// Runs one service operation on the host platform for the benchmark scripts, with the
// drives from TELKARO_DRIVES, started from a folder on one of them:
//   services_bench find NAME [NAME…]      FindOnDrives of each name in turn (the source
//                                         drive is A:), as the run's packer searches
//   services_bench copy SOURCE DEST       CopyFile without rename
//   services_bench descramble SOURCE DEST DescrambleCopy, keeping the source
// The paths are DOS paths. The scripts time the whole process.
#include <cstdio>
#include <string>

#include "host/host_platform.h"
#include "platform/process/process.h"
#include "services/descramble.h"
#include "services/file_utils.h"

namespace {

void RunOperation() {
  using namespace telkaro;
  const std::string operation = ParamStr(1);
  if (operation == "find" && ParamCount() >= 2) {
    for (int i = 2; i <= ParamCount(); ++i) {
      std::string found_dir;
      FindOnDrives("A:", ParamStr(i), found_dir);
    }
  } else if (operation == "copy" && ParamCount() == 3) {
    CopyFile(ParamStr(2), ParamStr(3), false);
  } else if (operation == "descramble" && ParamCount() == 3) {
    DescrambleCopy(ParamStr(2), ParamStr(3), false);
  } else {
    std::fprintf(stderr,
                 "usage: services_bench find NAME... | copy SRC DEST | descramble SRC DEST\n");
    EndRun(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return telkaro::RunOnHost(argc, argv, RunOperation);
}
