// What the process functions (process.h) of the simulated PC hold, as one record: the
// start parameters and start directory that ParamCount and ParamStr answer with, COMSPEC
// (made absolute) for RunCommandInterpreter, and whether an unusable COMSPEC was named
// already. Internal to platform/process/ (and the PC that owns it).
//
// A ProcessServices owns one: made, it is the record in use (no parameters, no start
// directory, no COMSPEC); Start puts the host configuration's part in; gone, the record in
// use before it is back. Without an owner the functions use a record of their own.
//
// Only what the signal handlers read while a child runs (its process group, the actions
// they replaced) stays plain statics of process.cpp, since a handler can reach no record.
#pragma once

#include "platform/process/process_config.h"

namespace telkaro {

struct ProcessState {
  ProcessConfig config;                   // COMSPEC made absolute (process.cpp)
  bool comspec_refusal_reported = false;  // an unusable COMSPEC was named (once a run)
};

// The record in use.
ProcessState& TheProcess();

// Owns the process functions' record for its life (see above). Not copied nor moved: the
// functions point at it.
class ProcessServices {
 public:
  ProcessServices();
  ~ProcessServices();
  ProcessServices(const ProcessServices&) = delete;
  ProcessServices& operator=(const ProcessServices&) = delete;

  // Takes the start parameters, start directory and COMSPEC; a relative COMSPEC is made
  // absolute against the current folder (children start in other folders).
  void Start(const ProcessConfig& config);

 private:
  ProcessState state_;
  ProcessState* previous_;
};

}  // namespace telkaro
