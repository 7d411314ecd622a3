// Placeholder until the console is built; replaced by its real sources.
#include "console/colors.h"
#include "console/edit_line.h"
#include "console/write_ansi.h"
#include "platform/console_io.h"

namespace telkaro {
int ScreenBackground = 1;
void UseColor(int foreground) { SetTextAttribute(static_cast<std::uint8_t>(ScreenBackground * 16 + foreground)); }
void WriteAnsi(std::string& text) { PutText(text); text.clear(); }
void SignalTone() {}
void HideCursor() {}
void ResetAnsiState() {}
std::string EditLine(std::string_view d, int, bool, bool& u, bool& dn) { u = dn = false; return std::string(d); }
}  // namespace telkaro
