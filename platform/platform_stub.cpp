// Placeholder until the host platform is built; replaced by its real sources.
#include <cstdint>
#include <string_view>

#include "platform/console_io.h"

namespace telkaro {
void PutText(std::string_view) {}
void SetTextAttribute(std::uint8_t) {}
}  // namespace telkaro
