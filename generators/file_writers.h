// The single-file writers behind WriteConfigFiles and WriteHookFiles. Each creates its
// file anew in the BBS directory (or a fixed subdirectory) and stops the run on an I/O
// error.
#pragma once

namespace telkaro {

void WriteSerialConfig();   // SERIAL.CFG
void WriteBoxBatch();       // BOX.BAT, the start batch of a line
void WriteGifBatch();       // GIFGUCK.BAT
void WriteMenuBatch();      // MENUES\MEN.BAT
void WriteTapeBatch();      // TAPE.BAT
void WriteBoxConfig();      // TAMOBBS.CFG
void WriteGameList();       // TAMOGAME.CFG
void WriteNetCallConfig();  // NETZCALL.CFG
void WriteFaxInitConfig();  // FAXINIT.CFG
void WriteGiftConfig();     // GESCHENK.CFG
void WriteNoLoginConfig();  // NO_LOGIN.CFG

}  // namespace telkaro
