// What the simulated PC remembers, as one record: one part per platform room, each the
// record that its room's DOS-style free functions reach as they would reach statics. This
// header is the one place that shows them all:
//
//   files    FileServicesState (platform/files/file_services.h): the drives with their
//            current directories, the open files and the default open mode, the held write
//            bytes, the pending error, the searches and directory lookups, the listing
//            cache, the handles on the drive folders, and the file services' options
//   console  ConsoleState (platform/terminal/host_console.h): the screen and where its
//            output goes (transcript or terminal, the screen dump, the messages kept for
//            the end), the keyboard (key source, script position, decoder, recorder), the
//            terminal renderer and key mode, the fixed clock, and the ANSI interpreter's
//            memory (saved cursor, bold)
//   process  ProcessState (platform/process/process_state.h): the start parameters and
//            directory, COMSPEC, whether an unusable COMSPEC was named
//
// The host start (host_platform.h) and the test fixture own one. Made, its parts are the
// records in use, all empty; Start sets them up on a HostConfig (process, files, console);
// gone, they end in the reverse order (the console draws and dumps the screen a last time,
// restores the terminal and takes its signal handlers out; then the file services write the
// held bytes, close the files and end the searches), and a PC made again starts from
// nothing.
//
// Outside the record stay only: each room's record for use without an owner and the
// pointer to the record in use; what a signal handler reads, since a handler can reach no
// record (terminal.cpp: the restore sequences and their flags, the saved input mode, the
// actions the handlers replaced; process.cpp: the running child's group and the actions
// its watch replaced); what the kernel taught once (openat2 is missing); scratch buffers
// and memos that change no answer (the listing read buffers, the last DOS time packed, the
// own interpreter's path, the child's stack); and the drive folder locks, which the host
// start takes before the PC and which last as long as the process.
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

  // Starts the parts on `config`: start parameters and COMSPEC, drives, console, keyboard,
  // clock. Returns false with a message when the platform cannot start (for example a
  // terminal smaller than 80 x 25).
  bool Start(const HostConfig& config, std::string& error);

 private:
  // Made and started in this order, ended in the reverse: the console starts on the drives
  // and ends before them.
  ProcessServices process_;  // ProcessState
  FileServices files_;       // FileServicesState
  HostConsole console_;      // ConsoleState
};

}  // namespace telkaro
