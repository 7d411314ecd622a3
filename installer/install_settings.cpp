#include "installer/install_settings.h"

namespace telkaro {

InstallSettings Settings;

void ResetSettings() {
  Settings = InstallSettings{};
}

}  // namespace telkaro
