// How a note of the platform's own (which medium is in a drive) reads: in the terminal's
// title, or as a line of its own in a transcript (the installer's, a host tool's).
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

inline std::string PlatformNoteText(std::string_view note) {
  return "telkaro: " + std::string(note);
}

inline std::string PlatformNoteLine(std::string_view note) {
  return "[" + PlatformNoteText(note) + "]\n";
}

}  // namespace telkaro
