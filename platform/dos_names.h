// DOS file name rules: which 8.3 names DOS accepts, its upper-casing, and the matching of
// find masks with * and ? in the 11-character blank-padded form DOS compares.
//
// Names are code page 437 bytes. A valid name is 1-8 characters, optionally a dot and
// 1-3 more; none of them a control character or one of " * + , / : ; < = > ? [ \ ] |.
// "." and ".." are not names (path resolution handles them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

// True for a byte DOS allows inside a file name (wildcards are not allowed).
bool IsDosNameCharacter(std::uint8_t character);
// True when `name` is a valid 8.3 name (any letter case).
bool IsValidDosName(std::string_view name);
// A mask component: like a name, but * and ? allowed.
bool IsValidDosMask(std::string_view mask);
// True for a name DOS gives to a device: CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT3 and
// CLOCK$, in any letter case and with any extension. Such a name is never a file or a
// folder: the platform neither creates nor opens one, nor shows a host entry of that name.
bool IsDosDeviceName(std::string_view name);
bool HasWildcards(std::string_view mask);

// DOS upper-casing of a name: a-z, and the umlauts a/o/u-diaeresis of code page 437.
std::string UpcaseDosName(std::string_view name);

// The 11-character form of a name or mask: name part padded to 8, extension padded to 3;
// a * fills the rest of its part with ?. "." and ".." keep their dots in the name part.
std::string FcbForm(std::string_view name);
// True when the 11-character forms match: a ? in the mask matches any character, the
// blank padding included; everything else must be equal ignoring case.
bool FcbMatches(std::string_view fcb_mask, std::string_view fcb_name);

}  // namespace telkaro
