// Phase 2: the four scrambled archive parts of the distribution are descrambled into the
// BBS directory, run there as self-extracting programs and deleted; afterwards the unzip
// program they bring along must be there.
#pragma once

#include <string>
#include <string_view>

#include "rundata/install_settings.h"

namespace telkaro {

// Sets VersionText, ArchiveName and PartNames from the version.
void NamePackageFiles(InstallSettings& settings);

// The progress label: padded to 31 characters, then ": " (part names from column 34).
std::string ProgressLabel();

void UnpackPackage(InstallSettings& settings);

}  // namespace telkaro
