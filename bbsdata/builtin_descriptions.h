// The three-line descriptions of the archives the installation puts into the download
// area BoxPath\IBMDFUE (normal case of the file base only).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "rundata/install_settings.h"

namespace telkaro {

// UTF-8, like every program text; each description line holds at most 40 characters.
inline constexpr std::string_view kSupportPhone = "0711/5550123";
inline constexpr std::string_view kFossilAuthor = "Harald Brenneke";

using DescriptionLines = std::array<std::string, 3>;

// The description of an upper-cased file name, in code page 437; false when the name has
// none. The first row is the distribution archive the installation found (ArchiveName:
// QUVIX325.ZIP or QVX_LITE.ZIP).
bool BuiltinDescription(const InstallSettings& settings, std::string_view upper_name,
                        DescriptionLines& lines);

}  // namespace telkaro
