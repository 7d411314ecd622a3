// The lines in DOSBox (see dosbox_lines.h).
#include "dosbox/dosbox_lines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dosbox/dosbox_conf.h"

namespace telkaro::tools {

namespace {

// DOSBox's serial ports and their fixed addresses.
constexpr int kDosboxComPorts = 4;
constexpr std::uint16_t kStandardAddress[kDosboxComPorts] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

std::string Setting(const ListeningLine& line) {
  return "serial" + std::to_string(line.com_port) +
         "=modem listenport:" + std::to_string(line.tcp_port) + " irq:" + std::to_string(line.irq);
}

}  // namespace

LinePlan PlanListeningLines(const std::vector<DosboxLine>& lines, int base_port) {
  LinePlan plan;
  if (base_port <= 0) return plan;
  for (const DosboxLine& line : lines) {
    const std::string name =
        "line " + std::to_string(line.number) + " (COM" + std::to_string(line.com_port) + ")";
    const int tcp_port = base_port + line.number - 1;
    if (line.com_port == 0) {
      plan.left_out.push_back("line " + std::to_string(line.number) +
                              " has no COM port (0), so it takes no calls");
    } else if (line.com_port > kDosboxComPorts) {
      plan.left_out.push_back(name + " is left out: DOSBox has the serial ports COM1 to COM4 only");
    } else if (line.io_base != kStandardAddress[line.com_port - 1]) {
      plan.left_out.push_back(name + " is left out: its I/O address " + Hex(line.io_base) +
                              " is not " + Hex(kStandardAddress[line.com_port - 1]) +
                              ", the only address DOSBox gives COM" +
                              std::to_string(line.com_port));
    } else if (line.irq < 2 || line.irq > 15) {
      plan.left_out.push_back(name + " is left out: its IRQ " + std::to_string(line.irq) +
                              " is not one a serial port can use (2 to 15)");
    } else if (tcp_port > 65535) {
      plan.left_out.push_back(name + " is left out: its TCP port " + std::to_string(tcp_port) +
                              " is above 65535 (--listen-port is too high)");
    } else {
      plan.listening.push_back({line.number, line.com_port, line.irq, tcp_port});
    }
  }
  return plan;
}

std::string SerialSection(const ListeningLine& line, bool others_disabled) {
  std::string text = "[serial]\n";
  for (int port = 1; port <= kDosboxComPorts; ++port) {
    if (port == line.com_port) {
      text += Setting(line) + "\n";
    } else if (others_disabled) {
      text += "serial" + std::to_string(port) + "=disabled\n";
    }
  }
  return text;
}

std::string SerialsDisabled() {
  std::string text = "[serial]\n";
  for (int port = 1; port <= kDosboxComPorts; ++port) {
    text += "serial" + std::to_string(port) + "=disabled\n";
  }
  return text;
}

std::vector<std::string> ReplacedSerialSettings(std::string_view configuration,
                                                const std::vector<ListeningLine>& lines) {
  std::vector<std::string> replaced;
  for (const auto& [number, text] : telkaro::DosboxConfSectionLines(configuration, "serial")) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = Lower(Trimmed(std::string_view(text).substr(0, equals)));
    for (const ListeningLine& line : lines) {
      if (name != "serial" + std::to_string(line.com_port)) continue;
      replaced.push_back("line " + std::to_string(number) + ": " + text + " (replaced by " +
                         Setting(line) + " for line " + std::to_string(line.number) + ")");
    }
  }
  return replaced;
}

bool AutoexecEndsWithExit(std::string_view configuration) {
  const auto lines = telkaro::DosboxConfSectionLines(configuration, "autoexec");
  if (lines.empty()) return false;
  std::string_view last = lines.back().second;
  if (last.starts_with('@')) last.remove_prefix(1);
  const std::string command = Lower(Trimmed(last.substr(0, last.find_first_of(" \t"))));
  return command == "exit" || command == "z:\\exit";
}

std::string PortUnavailable(int port) {
  const int socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return std::string("no socket to try it: ") + std::strerror(errno);
  // DOSBox's listening socket reuses an address whose connections are still closing.
  const int yes = 1;
  setsockopt(socket_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::string why;
  if (bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket_fd, 1) != 0) {
    why = errno == EADDRINUSE ? "another program listens on it"
          : errno == EACCES   ? "a port below 1024 needs administrator rights"
                              : std::strerror(errno);
  }
  close(socket_fd);
  return why;
}

}  // namespace telkaro::tools
