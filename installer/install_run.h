// InstallRun: the state of one installation run, created by the program for its run (and
// by each test for its own) and handed down to the phases.
//
// The phases take the parts they write as references and the parts they read as const
// references; the generators and the BBS data writers get only what they read, const.
// What lives shorter than the run stays with its user: the date texts are read from the
// clock by each writer at its fixed moment, the main-area table belongs to the building of
// the file base.
#pragma once

#include "rundata/install_settings.h"
#include "rundata/line_list.h"

namespace telkaro {

struct InstallRun {
  InstallSettings settings;
  LineTable lines;  // filled by the line dialogue (phase 6)
};

}  // namespace telkaro
