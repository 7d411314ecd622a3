// The host command line: options before (or among) the DOS start parameters, each with its
// environment twin, and the usage text. DOS start parameters never begin with "--" and are
// never "-h" (--help) or "-V" (--version).
//
// Adding an option: a field in HostOptions and one row in the option table of
// host_options.cpp (name, value, environment twin, help line, field; a number field takes
// a decimal number of the row's range). Parsing, the
// environment twin, the usage text and the refusal of a bad value follow from the row.
#pragma once

#include <string>
#include <vector>

#include "dosbox/dosbox_lines.h"

namespace telkaro {

struct HostOptions {
  std::string dosbox_conf;  // --dosbox-conf FILE, TELKARO_DOSBOX_CONF
  std::string reboot;       // --reboot=dosbox, TELKARO_REBOOT ("" = the plain exit 3)
  bool preview = false;     // --preview, TELKARO_PREVIEW
  std::string plan;         // --plan FILE, TELKARO_PLAN
  std::string changes;      // --changes FILE, TELKARO_CHANGES
  std::string start;        // --start DOSPATH, TELKARO_START ("": the start folder)
  int listen_port = tools::kDefaultListenPort;  // --listen-port=N, TELKARO_LISTEN_PORT
  bool help = false;                            // --help
  bool version = false;                         // --version
  std::vector<std::string> parameters;          // the DOS start parameters 1..n, as given
};

enum class HostOptionsResult {
  kRun,      // start the installer with the options
  kHelp,     // print HostUsage() on standard output, exit 0 (2 when it cannot be written)
  kVersion,  // print HostVersion() on standard output, exit 0 (2 when it cannot be written)
  kRefused,  // print the error and HostUsage() on standard error, exit 2
};

// Reads argv[1..argc-1] and the environment twins (the command line wins over the
// environment). Every argument that begins with "--" is an option, and so are "-h" and
// "-V"; a lone "--" makes all later arguments DOS start parameters.
HostOptionsResult ParseHostOptions(int argc, const char* const* argv, HostOptions& options,
                                   std::string& error);

// The short usage: synopsis, every option, every environment variable, the exit statuses.
std::string HostUsage();
// One line: program name and version.
std::string HostVersion();

}  // namespace telkaro
