// The demo script ./run-demo as a newcomer meets it: its argument checked before anything
// is built or deleted, and an earlier demo PC kept until the new one is laid out.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::vector<std::string> arguments;
  bool built = false;  // TELKARO_DEMO_BIN names this build; otherwise the script would build
  std::string dist;    // "" this build's demo distribution, "empty" an empty folder
  int status = 0;
  std::string out_part;
  std::string err_part;
  bool old_pc_kept = true;  // the earlier demo PC's file is still there
};

TEST(RunDemo, ArgumentCheckedFirstAndTheOldDemoPcKeptUntilTheNewOneIsReady) {
  const Case cases[] = {
      {.arguments = {"--help"}, .out_part = "Usage: ./run-demo [diskette|diskettes|"},
      {.arguments = {"-h"}, .out_part = "  dosbox     the DOS demo distribution"},
      {.arguments = {"bogus"},
       .status = 2,
       .err_part = "run-demo: unknown kind \"bogus\" (diskette, diskettes, download, cd or "
                   "dosbox)\nTry ./run-demo --help.\n"},
      {.arguments = {"--preview"}, .status = 2, .err_part = "unknown kind \"--preview\""},
      {.arguments = {"cd", "download"}, .status = 2, .err_part = "one kind at most, not 2"},
      {.arguments = {"diskette"},
       .built = true,
       .dist = "empty",
       .status = 1,
       .err_part = "the demo PC could not be laid out; "},
      {.arguments = {},
       .built = true,
       .out_part = "The demo BBS is installed in ",
       .old_pc_kept = false},
  };
  for (const Case& c : cases) {
    std::string trace = "./run-demo";
    for (const std::string& argument : c.arguments) trace += " " + argument;
    SCOPED_TRACE(trace);
    // A scratch folder (the temporary root of a demo PC of the tests, removed at the end).
    const DemoPc scratch("diskette");
    const fs::path folder = scratch.root() / "run-demo";
    fs::create_directories(folder);
    // A cmake that says it ran: the script must not get to building.
    const fs::path stubs = folder / "stubs";
    fs::create_directories(stubs);
    WriteHostFile(stubs / "cmake", "#!/bin/sh\ntouch \"$0.ran\"\nexit 1\n");
    fs::permissions(stubs / "cmake", fs::perms::owner_all);
    const fs::path pc = folder / "demo-pc";
    fs::create_directories(pc / "c");
    WriteHostFile(pc / "c" / "MINE.TXT", "the user's own file\n");
    fs::create_directories(folder / "empty");
    WriteHostFile(folder / "keys", DemoKeys("diskette"));

    std::map<std::string, std::string> environment = {{"PATH", stubs.string() + ":/usr/bin:/bin"},
                                                      {"TELKARO_DEMO_PC", pc.string()},
                                                      {"TELKARO_NODELAY", "1"},
                                                      {"TELKARO_DEMO_BIN", ""},
                                                      {"TELKARO_DEMO_DIST", ""}};
    if (c.built) {
      environment["TELKARO_DEMO_BIN"] = TELKARO_BIN_DIR;
      environment["TELKARO_DEMO_DIST"] =
          c.dist == "empty" ? (folder / "empty").string() : TELKARO_DIST_DIR;
    }
    // The keys of a whole installation on standard input (the installer's key script).
    std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" <\"$KEYS\"", TELKARO_RUN_DEMO};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    environment["KEYS"] = (folder / "keys").string();
    const ProcessResult result = RunProcess("/bin/sh", arguments, environment, folder);

    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    EXPECT_NE(result.out.find(c.out_part), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err_part), std::string::npos) << result.err;
    if (c.err_part.empty()) {
      EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(fs::exists(stubs / "cmake.ran")) << "the script started a build";
    EXPECT_EQ(fs::exists(pc / "c" / "MINE.TXT"), c.old_pc_kept);
    if (!c.old_pc_kept) {
      EXPECT_TRUE(fs::exists(pc / "c" / "BOX" / "TAMOBBS.USR"));
    }
    // Nothing left beside the demo PC.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("demo-pc.")) << entry.path();
    }
  }
}

}  // namespace
}  // namespace telkaro::test
