// The host command line: options among the DOS start parameters, values, environment twins
// and refusals.
#include "platform/host_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace telkaro {
namespace {

struct Case {
  std::vector<const char*> arguments;  // after the program name
  std::vector<std::pair<const char*, const char*>> environment;
  HostOptionsResult result;
  std::vector<std::string> parameters;
  std::string dosbox_conf;
  std::string reboot;
  std::string message_part;  // of a refusal
};

class HostOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearEnvironment(); }
  void TearDown() override { ClearEnvironment(); }
  static void ClearEnvironment() {
    unsetenv("TELKARO_REBOOT");
    unsetenv("TELKARO_DOSBOX_CONF");
  }
};

TEST_F(HostOptionsTest, OptionsValuesAndTwins) {
  using R = HostOptionsResult;
  const Case cases[] = {
      {{"BATCH", "E:\\CD.TXT"}, {}, R::kRun, {"BATCH", "E:\\CD.TXT"}},
      {{}, {}, R::kRun, {}},
      {{"--reboot=dosbox", "BATCH"}, {}, R::kRun, {"BATCH"}, "", "dosbox"},
      {{"BATCH", "--reboot", "dosbox"}, {}, R::kRun, {"BATCH"}, "", "dosbox"},
      {{"--dosbox-conf", "my pc.conf", "BATCH"}, {}, R::kRun, {"BATCH"}, "my pc.conf"},
      {{"--dosbox-conf=a=b.conf", "BATCH"}, {}, R::kRun, {"BATCH"}, "a=b.conf"},
      {{"--", "--help", "BATCH"}, {}, R::kRun, {"--help", "BATCH"}},
      {{"-h", "/?"}, {}, R::kRun, {"-h", "/?"}},  // DOS parameters, not host options
      {{"--help", "BATCH"}, {}, R::kHelp, {"BATCH"}},
      {{"BATCH", "--version"}, {}, R::kVersion, {"BATCH"}},
      {{"BATCH"}, {{"TELKARO_REBOOT", "dosbox"}}, R::kRun, {"BATCH"}, "", "dosbox"},
      {{"BATCH"}, {{"TELKARO_DOSBOX_CONF", "/pc.conf"}}, R::kRun, {"BATCH"}, "/pc.conf"},
      {{"BATCH"}, {{"TELKARO_REBOOT", ""}}, R::kRun, {"BATCH"}},
      // The command line wins over its twin, even over a twin it would refuse.
      {{"--reboot=dosbox"}, {{"TELKARO_REBOOT", "bogus"}}, R::kRun, {}, "", "dosbox"},
      {{"--dosbox-conf", "b"}, {{"TELKARO_DOSBOX_CONF", "a"}}, R::kRun, {}, "b"},
      // Refusals name the option, the variable or the value.
      {{"--bogus", "BATCH"}, {}, R::kRefused, {}, "", "", "unknown option \"--bogus\""},
      {{"--Help"}, {}, R::kRefused, {}, "", "", "unknown option \"--Help\""},
      {{"--reb=dosbox"}, {}, R::kRefused, {}, "", "", "unknown option \"--reb=dosbox\""},
      {{"--help", "--bogus"}, {}, R::kRefused, {}, "", "", "unknown option"},
      {{"--reboot=windows"}, {}, R::kRefused, {}, "", "", "\"windows\" (known: dosbox)"},
      {{"--reboot"}, {}, R::kRefused, {}, "", "", "--reboot needs a value"},
      {{"--reboot="}, {}, R::kRefused, {}, "", "", "--reboot needs a value"},
      {{"--dosbox-conf"},
       {},
       R::kRefused,
       {},
       "",
       "",
       "--dosbox-conf needs a value: "
       "--dosbox-conf FILE"},
      {{"--version=2"}, {}, R::kRefused, {}, "", "", "--version takes no value"},
      {{"BATCH"},
       {{"TELKARO_REBOOT", "yes"}},
       R::kRefused,
       {},
       "",
       "",
       "environment variable TELKARO_REBOOT does not know \"yes\""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const char* argument : c.arguments) trace += std::string(argument) + " ";
    for (const auto& [name, value] : c.environment) trace += std::string(name) + "=" + value;
    SCOPED_TRACE(trace);
    ClearEnvironment();
    for (const auto& [name, value] : c.environment) setenv(name, value, 1);
    std::vector<const char*> argv{"telkaro"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    HostOptions options;
    std::string error;
    const HostOptionsResult result =
        ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    EXPECT_EQ(result, c.result) << error;
    if (result == R::kRefused) {
      EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
      EXPECT_TRUE(error.starts_with("telkaro: ")) << error;
      continue;
    }
    EXPECT_EQ(options.parameters, c.parameters);
    EXPECT_EQ(options.dosbox_conf, c.dosbox_conf);
    EXPECT_EQ(options.reboot, c.reboot);
  }
}

TEST_F(HostOptionsTest, UsageNamesEveryOptionVariableAndStatusWithinEightyColumns) {
  const std::string usage = HostUsage();
  for (const char* part : {"Usage: telkaro [OPTION...] BATCH [CdAreaList]",
                           "--dosbox-conf FILE",
                           "--reboot=dosbox",
                           "--help",
                           "--version",
                           "TELKARO_DOSBOX_CONF",
                           "TELKARO_REBOOT",
                           "TELKARO_DRIVES",
                           "TELKARO_KEYS",
                           "TELKARO_RECORD",
                           "TELKARO_SCREEN",
                           "TELKARO_CLOCK",
                           "TELKARO_NODELAY",
                           "TELKARO_GUEST_PASSWORD",
                           "COMSPEC",
                           "TELKARO_DOSBOX ",
                           "TELKARO_DOSBOX_TIMEOUT",
                           "--preview",
                           "--plan FILE",
                           "--changes FILE",
                           "TELKARO_PREVIEW ",
                           "TELKARO_PLAN",
                           "TELKARO_CHANGES",
                           "TELKARO_PREVIEW_OVERLAY",
                           "Exit status:",
                           "  3 ",
                           "  130 "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_TRUE(HostVersion().starts_with("telkaro "));
}

}  // namespace
}  // namespace telkaro
