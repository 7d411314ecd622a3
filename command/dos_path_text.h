// The parts of a DOS path's text as the host tools take it apart before they hand a path
// to the platform: directory, name and extension. The name rules themselves (8.3 names,
// device names, masks, upper-casing) are the platform's, in platform/files/dos_names.h.
#pragma once

#include <string>
#include <string_view>

namespace telkaro::tools {

// "C:\BOX\MENU1.ME" -> "C:\BOX\", "A:X" -> "A:", "X" -> "".
std::string DirectoryPart(std::string_view path);
// The last component: "C:\BOX\MENU1.ME" -> "MENU1.ME".
std::string NamePart(std::string_view path);
// The extension of the last component without its dot, upper case; "" when none.
std::string ExtensionOf(std::string_view path);
// The path without the extension of its last component: "C:\A.B\MENU1.ME" -> "C:\A.B\MENU1".
std::string WithoutExtension(std::string_view path);

}  // namespace telkaro::tools
