// The colour convention of the installer: the one background of the run and the
// attribute every coloured output sets.
#include "console/colors.h"

#include <cstdint>

#include "platform/console_io.h"

namespace telkaro {

int ScreenBackground = 1;

void UseColor(int foreground) {
  SetTextAttribute(static_cast<std::uint8_t>(ScreenBackground * 16 + foreground));
}

}  // namespace telkaro
