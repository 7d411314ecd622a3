// The built-in description table of the download area.
#include "bbsdata/builtin_descriptions.h"

#include "platform/names/cp437.h"

namespace telkaro {

namespace {

// At 23 characters the result stays within the 40 of a description line.
std::string SupportLine() {
  return Cp437("- Support: ") + Cp437(kSupportPhone);
}

}  // namespace

// The comparison is exact, so a name in lower case finds nothing. On false, lines keeps its old
// content, so look at the result first; on true all three are replaced, an empty text clearing the
// third.
bool BuiltinDescription(const InstallSettings& settings, std::string_view upper_name,
                        DescriptionLines& lines) {
  if (upper_name == settings.ArchiveName) {
    // VersionText is appended unconverted and so must already be in code page 437.
    lines = {Cp437("QUVIX Mailboxprogramm v") + settings.VersionText,
             Cp437("Deutsches Mailboxprogramm"), SupportLine()};
  } else if (upper_name == "GSZ0202.ZIP") {
    lines = {Cp437("X-,Y-,Z-Modem von Omen Technologies"), Cp437("Version vom 02.02.94"), ""};
  } else if (upper_name == "X00-202.ZIP") {
    lines = {Cp437("X00 Fossil-Treiber Ver 2.02"), Cp437("von ") + Cp437(kFossilAuthor), ""};
  } else if (upper_name == "VO-VIDAV.ZIP") {
    lines = {Cp437("Multi-Node Online-Schach"), Cp437("braucht DORINFOx.DEF und Fossil"),
             Cp437("Online gegeneinander spielbar !")};
  } else if (upper_name == "RE-RIDOV.ARJ") {
    lines = {Cp437("Fido-Pointprogramm, mit EMSI/"), Cp437("IEMSI-Login, Shareware"),
             SupportLine()};
  } else {
    return false;
  }
  return true;
}

}  // namespace telkaro
