// A preview whose child programs run under DOSBox: the archive parts are DOS programs, so
// DOSBox itself writes through the overlay's host folders. The drives stay as they were,
// and the preview ends and records as the real run on a twin demo PC does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "distribution/distribution.h"
#include "tests/dosbox/dosbox_pc.h"
#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

// The demo PC with DOS programs as the archive parts on A: (each writes PARTn.TXT).
void WithDosParts(const DemoPc& pc) {
  for (int n = 1; n <= 4; ++n) {
    const std::string part = std::to_string(n);
    ASSERT_EQ(tools::ScrambleFile(DosProgramPath("PART" + part + ".COM"),
                                  pc.Drive('A') / ("QVX325_" + part + ".IDX")),
              "");
  }
}

TEST(DosboxPreview, DosboxWritesThroughTheOverlayAndTheDrivesStayAsTheyWere) {
  if (const std::string why = DosboxSkipReason(); !why.empty()) GTEST_SKIP() << why;
  DemoPc preview_pc("diskette");
  DemoPc real_pc("diskette");
  WithDosParts(preview_pc);
  WithDosParts(real_pc);
  const fs::path record1 = preview_pc.root() / "changes";
  const fs::path record2 = real_pc.root() / "changes";
  const std::map<std::string, std::string> before = preview_pc.Snapshot();
  const ProcessResult preview =
      preview_pc.Install(DemoKeys("diskette"), {"--preview", "--changes", record1.string()},
                         {{"COMSPEC", TELKARO_DOSBOX_COMMAND}});
  const ProcessResult real = real_pc.Install(DemoKeys("diskette"), {"--changes", record2.string()},
                                             {{"COMSPEC", TELKARO_DOSBOX_COMMAND}});
  EXPECT_EQ(preview.exit_status, real.exit_status) << preview.err;
  EXPECT_EQ(preview_pc.ScreenDump(), real_pc.ScreenDump());
  EXPECT_EQ(preview_pc.Snapshot(), before);
  const std::string from = preview_pc.root().string();
  const std::string to = real_pc.root().string();
  const std::string record = ReadHostFile(record2);
  EXPECT_EQ(ComparableRecord(ReadHostFile(record1), from, to), ComparableRecord(record, from, to));
  EXPECT_NE(record.find("  " + (real_pc.Drive('C') / "BOX" / "PART1.TXT").string() + "\n"),
            std::string::npos)
      << record;
}

}  // namespace
}  // namespace telkaro::test
