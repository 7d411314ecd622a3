// The BBS's telephone lines in DOSBox: each line whose COM port DOSBox has gets a DOSBox of
// its own (one PC per line, on the same drives) whose serial port is DOSBox's emulated Hayes
// modem, answering telnet callers on a TCP port: the base port for line 1, the base + 1 for
// line 2, and so on.
//
// DOSBox has COM1 to COM4 at their standard addresses (3F8, 2F8, 3E8, 2E8); the IRQ is the
// line's own. A line on another port or address, or with an IRQ a serial port cannot use,
// is left out with the reason. The modem listens on every interface of the host; DOSBox
// has no setting to bind it to one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telkaro::tools {

// A line as the installation configured it (its number and serial parameters).
struct DosboxLine {
  int number = 0;
  int com_port = 0;  // 0: none
  std::uint16_t io_base = 0;
  int irq = 0;
};

// A line DOSBox answers calls for.
struct ListeningLine {
  int number = 0;
  int com_port = 1;  // 1 to 4
  int irq = 0;
  int tcp_port = 0;
};

struct LinePlan {
  std::vector<ListeningLine> listening;
  std::vector<std::string> left_out;  // one text a line: "line 3 (COM5): ..."
};

// The default base port (--listen-port); 0 turns the serial ports off.
constexpr int kDefaultListenPort = 2323;

// The lines that answer calls with `base_port` (0: none; all left out silently).
LinePlan PlanListeningLines(const std::vector<DosboxLine>& lines, int base_port);

// The [serial] section of a line's DOSBox: `line`'s port as the modem
// ("serial2=modem listenport:2324 irq:3"); with `others_disabled` the other three ports
// disabled, else not named (they keep what the configuration before says).
std::string SerialSection(const ListeningLine& line, bool others_disabled);
// Every port disabled.
std::string SerialsDisabled();

// The settings of `configuration` (a DOSBox configuration's text) that a line's serial
// port replaces, one text each ("serial2=disabled (line 1)"), for the message.
std::vector<std::string> ReplacedSerialSettings(std::string_view configuration,
                                                const std::vector<ListeningLine>& lines);

// Whether the last command of the configuration's [autoexec] section is EXIT (DOSBox then
// closes before commands given after the section run).
bool AutoexecEndsWithExit(std::string_view configuration);

// Why TCP port `port` cannot be listened on by DOSBox, "" when it can (checked by binding
// it on every interface, as DOSBox does).
std::string PortUnavailable(int port);

}  // namespace telkaro::tools
