// DOS file name rules: which 8.3 names DOS accepts, its upper-casing, and the matching of
// find masks with * and ? in the 11-character blank-padded form DOS compares. Every part
// of the program that checks, upper-cases or matches a DOS name uses these; none needs the
// host. The text of whole paths (drives, parts, "." and "..") is dos_path_text.h.
//
// Names are code page 437 bytes. A valid name is 1-8 characters, optionally a dot and
// 1-3 more; none of them a control character, a blank, DEL (7Fh) or one of
// " * + , / : ; < = > ? [ \ ] |. "." and ".." are not names (path resolution handles them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

// True for a byte DOS allows inside a file name (wildcards are not allowed).
bool IsDosNameCharacter(std::uint8_t character);
// True when `name` is a valid 8.3 name (any letter case).
bool IsValidDosName(std::string_view name);
// A mask component: like a name, but * and ? allowed, and the extension may be empty
// ("*." matches the names without one).
bool IsValidDosMask(std::string_view mask);
// True for a name DOS gives to a device: CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT3 and
// CLOCK$, in any letter case and with any extension. Such a name is never a file or a
// folder: the platform neither creates nor opens one, nor shows a host entry of that name.
bool IsDosDeviceName(std::string_view name);
// The one pass a folder listing makes over each name: when `name` is a valid 8.3 name
// and no device name, writes its upper-case form (UpcasedGerman) to `upper`, zero-padded
// to all 13 bytes, sets `as_written` to whether that form is `name` itself, and returns
// its length; otherwise returns 0 (`upper` and `as_written` then undefined).
std::size_t VisibleDosName(std::string_view name, char (&upper)[13], bool& as_written);
// The same for a NUL-terminated name whose bytes are all printable ASCII (the same in code
// page 437 and UTF-8), its end not sought beyond 13 bytes; kNotPrintableAscii when it holds
// a byte above 7Fh before answering (convert it then and ask VisibleDosName).
constexpr std::size_t kNotPrintableAscii = ~std::size_t{0};
std::size_t VisibleAsciiDosName(const char* name, char (&upper)[13], bool& as_written);
bool HasWildcards(std::string_view mask);

// DOS upper-casing of a name, a path or any text, as the German country setting makes
// it: a-z and the umlauts a/o/u-diaeresis of code page 437; everything else (sharp s
// included) stays.
void UpcaseGerman(std::string& text);
std::string UpcasedGerman(std::string_view text);  // a copy, upper-cased

// The 11-character form of a name or mask: name part padded to 8, extension padded to 3;
// a * fills the rest of its part with ?. "." and ".." keep their dots in the name part.
std::string FcbForm(std::string_view name);
// True when the 11-character forms match: a ? in the mask matches any character, the
// blank padding included; everything else must be equal ignoring case.
bool FcbMatches(std::string_view fcb_mask, std::string_view fcb_name);
// FcbMatches of the two names' FcbForm: "*.*" matches every name, "?" one character or
// the end of its part.
bool MatchesDosMask(std::string_view mask, std::string_view name);

}  // namespace telkaro
