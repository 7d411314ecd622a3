// The text-file generators: each writes its files into BoxPath from the settings (and the
// line table) it is given.
#pragma once

#include "rundata/install_settings.h"
#include "rundata/line_list.h"

namespace telkaro {

void WriteFaxBatch(const InstallSettings& settings);     // FAX.BAT
void WritePackBatches(const InstallSettings& settings);  // APACK.BAT, BPACK.BAT
void WriteHookFiles(
    const InstallSettings& settings);  // five batches, TAMOBBS.CFG, TAMOGAME.CFG, NETZCALL.CFG
void WriteConfigFiles(const InstallSettings& settings,
                      const LineTable& lines);  // SERIAL.CFG, BOX.BAT, FAXINIT.CFG, … NO_LOGIN.CFG
void WriteTossBatch(const InstallSettings& settings);    // ZT_TOSS.BAT, silent on failure
void PrepareMenus(const InstallSettings& settings);      // MENUES\MENU1.ME, MENU2.ME, MENU9.ME
void WriteChessConfig(const InstallSettings& settings);  // GAMES\VOVIDAV\VO-VIDAV.CFG

}  // namespace telkaro
