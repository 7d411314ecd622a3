// The BBS data files the installation run writes: the protocol, level and time tables
// with the file base (and, in CD mode, the CD import), and the user file.
#pragma once

#include "rundata/install_settings.h"

namespace telkaro {

void WriteBaseTables(const InstallSettings& settings);
void WriteUserFile(const InstallSettings& settings);

}  // namespace telkaro
