// The host command line: options among the DOS start parameters, values, environment twins
// and refusals.
#include "host/host_options.h"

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
      {.arguments = {"BATCH", "E:\\CD.TXT"},
       .result = R::kRun,
       .parameters = {"BATCH", "E:\\CD.TXT"}},
      {.result = R::kRun},
      {.arguments = {"--reboot=dosbox", "BATCH"},
       .result = R::kRun,
       .parameters = {"BATCH"},
       .reboot = "dosbox"},
      {.arguments = {"BATCH", "--reboot", "dosbox"},
       .result = R::kRun,
       .parameters = {"BATCH"},
       .reboot = "dosbox"},
      {.arguments = {"--dosbox-conf", "my pc.conf", "BATCH"},
       .result = R::kRun,
       .parameters = {"BATCH"},
       .dosbox_conf = "my pc.conf"},
      {.arguments = {"--dosbox-conf=a=b.conf", "BATCH"},
       .result = R::kRun,
       .parameters = {"BATCH"},
       .dosbox_conf = "a=b.conf"},
      {.arguments = {"--", "--help", "BATCH"},
       .result = R::kRun,
       .parameters = {"--help", "BATCH"}},
      {.arguments = {"/?", "-help", "-hV", "-v", "-H"},
       .result = R::kRun,
       .parameters = {"/?", "-help", "-hV", "-v", "-H"}},  // DOS parameters, not host options
      {.arguments = {"--", "-h", "-V"}, .result = R::kRun, .parameters = {"-h", "-V"}},
      {.arguments = {"--help", "BATCH"}, .result = R::kHelp, .parameters = {"BATCH"}},
      {.arguments = {"BATCH", "-h"}, .result = R::kHelp, .parameters = {"BATCH"}},
      {.arguments = {"BATCH", "--version"}, .result = R::kVersion, .parameters = {"BATCH"}},
      {.arguments = {"-V", "BATCH"}, .result = R::kVersion, .parameters = {"BATCH"}},
      {.arguments = {"-h", "-V"}, .result = R::kHelp},
      {.arguments = {"BATCH"},
       .environment = {{"TELKARO_REBOOT", "dosbox"}},
       .result = R::kRun,
       .parameters = {"BATCH"},
       .reboot = "dosbox"},
      {.arguments = {"BATCH"},
       .environment = {{"TELKARO_DOSBOX_CONF", "/pc.conf"}},
       .result = R::kRun,
       .parameters = {"BATCH"},
       .dosbox_conf = "/pc.conf"},
      {.arguments = {"BATCH"},
       .environment = {{"TELKARO_REBOOT", ""}},
       .result = R::kRun,
       .parameters = {"BATCH"}},
      // The command line wins over its twin, even over a twin it would refuse.
      {.arguments = {"--reboot=dosbox"},
       .environment = {{"TELKARO_REBOOT", "bogus"}},
       .result = R::kRun,
       .reboot = "dosbox"},
      {.arguments = {"--dosbox-conf", "b"},
       .environment = {{"TELKARO_DOSBOX_CONF", "a"}},
       .result = R::kRun,
       .dosbox_conf = "b"},
      // Refusals name the option, the variable or the value.
      {.arguments = {"--bogus", "BATCH"},
       .result = R::kRefused,
       .message_part = "unknown option \"--bogus\""},
      {.arguments = {"--Help"}, .result = R::kRefused, .message_part = "unknown option \"--Help\""},
      {.arguments = {"--reb=dosbox"},
       .result = R::kRefused,
       .message_part = "unknown option \"--reb=dosbox\""},
      {.arguments = {"--help", "--bogus"}, .result = R::kRefused, .message_part = "unknown option"},
      {.arguments = {"--reboot=windows"},
       .result = R::kRefused,
       .message_part = "\"windows\" (known: dosbox)"},
      {.arguments = {"--reboot"}, .result = R::kRefused, .message_part = "--reboot needs a value"},
      {.arguments = {"--reboot="}, .result = R::kRefused, .message_part = "--reboot needs a value"},
      {.arguments = {"--dosbox-conf"},
       .result = R::kRefused,
       .message_part = "--dosbox-conf needs a value: "
                       "--dosbox-conf FILE"},
      {.arguments = {"--version=2"},
       .result = R::kRefused,
       .message_part = "--version takes no value"},
      {.arguments = {"BATCH"},
       .environment = {{"TELKARO_REBOOT", "yes"}},
       .result = R::kRefused,
       .message_part = "environment variable TELKARO_REBOOT does not know \"yes\""},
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
                           "-h, --help",
                           "-V, --version",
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
