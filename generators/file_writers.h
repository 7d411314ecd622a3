// The single-file writers behind WriteConfigFiles and WriteHookFiles. Each creates its
// file anew in the BBS directory (or a fixed subdirectory) and stops the run on an I/O
// error.
#pragma once

#include "rundata/install_settings.h"
#include "rundata/line_list.h"

namespace telkaro {

void WriteSerialConfig(const InstallSettings& settings, const LineTable& lines);  // SERIAL.CFG
void WriteBoxBatch(const InstallSettings& settings,
                   const LineTable& lines);                // BOX.BAT, the start batch of a line
void WriteGifBatch(const InstallSettings& settings);       // GIFGUCK.BAT
void WriteMenuBatch(const InstallSettings& settings);      // MENUES\MEN.BAT
void WriteTapeBatch(const InstallSettings& settings);      // TAPE.BAT
void WriteBoxConfig(const InstallSettings& settings);      // TAMOBBS.CFG
void WriteGameList(const InstallSettings& settings);       // TAMOGAME.CFG
void WriteNetCallConfig(const InstallSettings& settings);  // NETZCALL.CFG
void WriteFaxInitConfig(const InstallSettings& settings);  // FAXINIT.CFG
void WriteGiftConfig(const InstallSettings& settings);     // GESCHENK.CFG
void WriteNoLoginConfig(const InstallSettings& settings);  // NO_LOGIN.CFG

}  // namespace telkaro
