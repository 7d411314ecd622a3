// The BBS lines as DOSBox modems: which lines DOSBox can host on which TCP port, the serial
// settings of their DOSBoxes, the user's settings they replace, and the port check.
#include "dosbox/dosbox_lines.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace telkaro::tools {
namespace {

TEST(DosboxLines, HostedOnCom1ToCom4AtTheirAddressesOthersNamed) {
  const std::vector<DosboxLine> lines = {
      {1, 2, 0x2F8, 3},  {2, 1, 0x3F8, 4}, {3, 5, 0x3F8, 4},
      {4, 3, 0x2E8, 4},  // COM3 is at 3E8 in DOSBox
      {5, 4, 0x2E8, 11}, {6, 0, 0x3F8, 4}, {7, 1, 0x3F8, 0},
  };
  const LinePlan plan = PlanListeningLines(lines, 2323);
  ASSERT_EQ(plan.listening.size(), 3u);
  EXPECT_EQ(plan.listening[0].tcp_port, 2323);
  EXPECT_EQ(plan.listening[1].tcp_port, 2324);
  EXPECT_EQ(plan.listening[2].number, 5);
  EXPECT_EQ(plan.listening[2].tcp_port, 2327);
  EXPECT_EQ(plan.listening[2].irq, 11);
  EXPECT_EQ(plan.left_out, (std::vector<std::string>{
                               "line 3 (COM5) is left out: DOSBox has the serial ports COM1 to "
                               "COM4 only",
                               "line 4 (COM3) is left out: its I/O address 2E8 is not 3E8, the "
                               "only address DOSBox gives COM3",
                               "line 6 has no COM port (0), so it takes no calls",
                               "line 7 (COM1) is left out: its IRQ 0 is not one a serial port "
                               "can use (2 to 15)"}));

  // No ports at all with base 0; a base that pushes a line beyond 65535 leaves it out.
  EXPECT_TRUE(PlanListeningLines(lines, 0).listening.empty());
  EXPECT_TRUE(PlanListeningLines(lines, 0).left_out.empty());
  const LinePlan high = PlanListeningLines({{1, 1, 0x3F8, 4}, {2, 2, 0x2F8, 3}}, 65535);
  ASSERT_EQ(high.listening.size(), 1u);
  ASSERT_EQ(high.left_out.size(), 1u);
  EXPECT_NE(high.left_out[0].find("65536 is above 65535"), std::string::npos) << high.left_out[0];
}

TEST(DosboxLines, SerialSectionsAndTheUsersSettingsTheyReplace) {
  const ListeningLine line{2, 1, 4, 2324};
  EXPECT_EQ(SerialSection(line, true),
            "[serial]\nserial1=modem listenport:2324 irq:4\nserial2=disabled\n"
            "serial3=disabled\nserial4=disabled\n");
  EXPECT_EQ(SerialSection(line, false), "[serial]\nserial1=modem listenport:2324 irq:4\n");

  const std::string configuration =
      "[sdl]\nserial1=not this section\n[Serial]\n# serial2=commented\n  SERIAL1 = disabled\n"
      "serial3=nullmodem port:5000\n[autoexec]\nmount c /tmp\n";
  EXPECT_EQ(ReplacedSerialSettings(configuration, {line}),
            (std::vector<std::string>{"line 5: SERIAL1 = disabled (replaced by "
                                      "serial1=modem listenport:2324 irq:4 for line 2)"}));
  EXPECT_TRUE(ReplacedSerialSettings(configuration, {{1, 2, 3, 2323}}).empty());
}

TEST(DosboxLines, AutoexecThatEndsWithExit) {
  EXPECT_TRUE(AutoexecEndsWithExit("[autoexec]\nmount c /tmp\nexit\n"));
  EXPECT_TRUE(AutoexecEndsWithExit("[autoexec]\nmount c /tmp\n@EXIT  \n\n# done\n"));
  EXPECT_FALSE(AutoexecEndsWithExit("[autoexec]\nexit\nmount c /tmp\n"));
  EXPECT_FALSE(AutoexecEndsWithExit("[autoexec]\nexitcode.bat\n"));
  EXPECT_FALSE(AutoexecEndsWithExit("[cpu]\nexit\n"));
}

TEST(DosboxLines, APortSomeoneListensOnIsNamed) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int port = ntohs(address.sin_port);
  EXPECT_EQ(PortUnavailable(port), "another program listens on it");
  close(listener);
  EXPECT_EQ(PortUnavailable(port), "");
}

}  // namespace
}  // namespace telkaro::tools
