// Placeholder until the generators are built; replaced by their real sources.
#include "generators/generators.h"
#include "generators/line_list.h"

namespace telkaro {
LineListState LineList;
LineConfig CurrentLineConfig;
std::int16_t CurrentLine = 0;
std::string LineNoText, ComText, IrqText, BaudText, IoText;
void AddLine(LineConfig) {}
void SelectLine(std::int16_t) {}
void StoreLine() {}
void LineToText() {}
void ResetLineList() {}
void WriteFaxBatch() {}
void WritePackBatches() {}
void WriteHookFiles() {}
void WriteConfigFiles() {}
void WriteTossBatch() {}
void PrepareMenus() {}
void WriteChessConfig() {}
}  // namespace telkaro
