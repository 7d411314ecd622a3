// Text rules for DOS names and paths as the host tools need them before they hand a path
// to the platform: 8.3 names, device names, masks with * and ?, and the directory part
// of a path. Names are code page 437 bytes. Device names are the platform's rule
// (IsDosDeviceName in platform/dos_names.h).
#pragma once

#include <string>
#include <string_view>

namespace telkaro::tools {

// Upper case as DOS makes it: a-z and the umlauts of code page 437.
std::string UpperDos(std::string_view text);

// A valid 8.3 name: 1-8 characters, optionally a dot and 1-3 more, none of them a blank,
// a control character, a wildcard or one of " + , / : ; < = > [ \ ] |.
bool IsDosName(std::string_view name);
bool HasWildcards(std::string_view text);

// DOS mask matching over 8.3 names, ignoring case: ? matches one character (or the end
// of its part), * the rest of its part (name or extension). "*.*" matches every name.
bool MatchesMask(std::string_view mask, std::string_view name);

// "C:\BOX\MENU1.ME" -> "C:\BOX\", "A:X" -> "A:", "X" -> "".
std::string DirectoryPart(std::string_view path);
// The last component: "C:\BOX\MENU1.ME" -> "MENU1.ME".
std::string NamePart(std::string_view path);
// The extension of the last component without its dot, upper case; "" when none.
std::string ExtensionOf(std::string_view path);
// The path without the extension of its last component: "C:\A.B\MENU1.ME" -> "C:\A.B\MENU1".
std::string WithoutExtension(std::string_view path);

}  // namespace telkaro::tools
