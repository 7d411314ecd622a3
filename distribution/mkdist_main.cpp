// telkaro-mkdist SRC OUT [--archive QUVIX325.ZIP|QVX_LITE.ZIP | --diskettes]: builds the
// installation medium from a folder of files (see distribution/distribution.h). Exit status 0
// done, 1 failed, 2 bad use.
#include <cstdio>
#include <string>

#include "distribution/distribution.h"

int main(int argc, char** argv) {
  telkaro::tools::DistributionRequest request;
  const bool usage_ok = argc == 3 || (argc == 5 && std::string(argv[3]) == "--archive") ||
                        (argc == 4 && std::string(argv[3]) == "--diskettes");
  if (!usage_ok) {
    std::fprintf(
        stderr,
        "usage: telkaro-mkdist SRC OUT [--archive QUVIX325.ZIP|QVX_LITE.ZIP | --diskettes]\n"
        "  writes QVX325_1.IDX-QVX325_4.IDX, INSTALL.BAT, FILE_ID.DIZ, DATEIEN.TXT,\n"
        "  B_INST.BAT and TELKARO.EXE into OUT (and the full archive on request);\n"
        "  with --diskettes into OUT/DISK1 (all but parts 2-4) and OUT/DISK2-DISK4\n"
        "  (one part each)\n");
    return 2;
  }
  request.source = argv[1];
  request.out = argv[2];
  if (argc == 5) request.full_archive = argv[4];
  request.diskettes = argc == 4;
  std::string problem = telkaro::tools::BuildDistribution(request);
  if (!problem.empty()) {
    std::fprintf(stderr, "telkaro-mkdist: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
