// The installer program: the host platform around one installation run.
#include "installer/installation_run.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  return telkaro::RunOnHost(argc, argv, telkaro::RunInstallation);
}
