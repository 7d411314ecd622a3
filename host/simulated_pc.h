// What the simulated PC holds, as one record: each platform room's part, made when the PC
// starts and gone when it stops. The host start (host_platform.h) and the test fixture own
// one; the DOS-style free functions of each room reach their part as they would reach
// statics (through the record the part's owner puts in use).
//
//   files    the DOS file services (platform/files/file_services.h): the drives, the open
//            files, the searches, the listing cache, the pending error, the held write bytes
//   console  the console half (platform/terminal/host_console.h): the screen and where its
//            output goes, the keyboard, the terminal renderer and input mode, the fixed
//            clock, the ANSI interpreter's memory; the signal handlers that restore the
//            terminal are in while it is started
//   process  the process configuration (platform/process/process_state.h): start
//            parameters, start directory, COMSPEC
//
// Only the bytes the signal handlers read stay plain statics of their rooms (terminal.cpp,
// process.cpp), since a handler can reach no record.
#pragma once

#include <string>

#include "platform/files/file_services.h"
#include "platform/process/process_state.h"
#include "platform/terminal/host_console.h"

namespace telkaro {

struct HostConfig;

// The options of the PC's parts that the host command line does not set: the real run's
// defaults, tests change them.
struct PcOptions {
  FileServicesOptions files;
};

class SimulatedPc {
 public:
  explicit SimulatedPc(const PcOptions& options = {});
  // Final screen dump, terminal restored (the console goes first), then files closed.
  ~SimulatedPc();
  SimulatedPc(const SimulatedPc&) = delete;
  SimulatedPc& operator=(const SimulatedPc&) = delete;

  // Starts the parts on `config`: drives, console, keyboard, clock. Returns false with a
  // message when the platform cannot start (for example a terminal smaller than 80 x 25).
  bool Start(const HostConfig& config, std::string& error);

 private:
  FileServices files_;
  HostConsole console_;  // after files_: it starts on the drives and goes before them
  ProcessServices process_;
};

}  // namespace telkaro
