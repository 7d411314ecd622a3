// The text-file generators: operations without arguments that read Settings and the
// line list and write their files into BoxPath.
#pragma once

namespace telkaro {

void WriteFaxBatch();     // FAX.BAT
void WritePackBatches();  // APACK.BAT, BPACK.BAT
void WriteHookFiles();    // five batches, TAMOBBS.CFG, TAMOGAME.CFG, NETZCALL.CFG
void WriteConfigFiles();  // SERIAL.CFG, BOX.BAT, FAXINIT.CFG, … NO_LOGIN.CFG
void WriteTossBatch();    // ZT_TOSS.BAT, silent on failure
void PrepareMenus();      // MENUES\MENU1.ME, MENU2.ME, MENU9.ME
void WriteChessConfig();  // GAMES\VOVIDAV\VO-VIDAV.CFG

}  // namespace telkaro
