// The colour convention of the installer: the attribute every coloured output sets.
#include "console/colors.h"

#include <cstdint>

#include "platform/terminal/console_io.h"

namespace telkaro {

void UseColor(int foreground) {
  SetTextAttribute(static_cast<std::uint8_t>(ScreenBackground * 16 + foreground));
}

}  // namespace telkaro
