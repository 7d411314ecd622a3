// telkaro-mkdist SRC OUT [--archive QUVIX325.ZIP|QVX_LITE.ZIP | --diskettes |
// --diskette-images | --cd-image FILE]: builds the installation medium from a folder of
// files (see distribution/distribution.h). Exit status 0 done, 1 failed, 2 bad use.
#include <cstdio>
#include <string>
#include <system_error>

#include "distribution/distribution.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  telkaro::tools::DistributionRequest request;
  const std::string option = argc >= 4 ? argv[3] : "";
  const bool usage_ok = argc == 3 ||
                        (argc == 5 && (option == "--archive" || option == "--cd-image")) ||
                        (argc == 4 && (option == "--diskettes" || option == "--diskette-images"));
  if (!usage_ok) {
    std::fprintf(
        stderr,
        "usage: telkaro-mkdist SRC OUT [--archive QUVIX325.ZIP|QVX_LITE.ZIP | --diskettes |\n"
        "                               --diskette-images | --cd-image FILE]\n"
        "  writes QVX325_1.IDX-QVX325_4.IDX, INSTALL.BAT, FILE_ID.DIZ, DATEIEN.TXT,\n"
        "  B_INST.BAT and TELKARO.EXE into OUT (and the full archive on request);\n"
        "  with --diskettes into OUT/DISK1 (all but parts 2-4) and OUT/DISK2-DISK4\n"
        "  (one part each); with --diskette-images the same diskettes as 1.44 MB FAT12\n"
        "  images OUT/DISK1.IMG-DISK4.IMG (mtools); with --cd-image also an ISO 9660\n"
        "  image of OUT in FILE (xorriso)\n");
    return 2;
  }
  request.source = argv[1];
  request.out = argv[2];
  if (option == "--archive") request.full_archive = argv[4];
  request.diskettes = option == "--diskettes" || option == "--diskette-images";
  // The diskette images are made from folders laid out beside them, removed afterwards.
  const fs::path images = request.out;
  if (option == "--diskette-images") request.out = images / ".mkdist-diskettes";
  std::string problem = telkaro::tools::BuildDistribution(request);
  if (problem.empty() && option == "--diskette-images") {
    problem = telkaro::tools::WriteDisketteImages(request.out, images);
  }
  if (option == "--diskette-images") {
    std::error_code ignored;
    fs::remove_all(request.out, ignored);
  }
  if (problem.empty() && option == "--cd-image") {
    problem = telkaro::tools::WriteCdImage(request.out, argv[4]);
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "telkaro-mkdist: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
